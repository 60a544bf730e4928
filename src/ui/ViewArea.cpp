/*
 * Stacks the video view, the waveform's place and an optional segment panel in one column without
 * gaps. Showing or hiding the video, or replacing the waveform widget, ends in updateStretch,
 * which decides which of the two takes the spare height.
 */
#include "ui/ViewArea.h"

#include "ui/VideoView.h"

#include <QVBoxLayout>

namespace {
// The waveform's place until its view is there: asks for its default height and grows with the window.
class WaveformPlace : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {0, TViewArea::DefaultWaveformHeight}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};
} // namespace

TViewArea::TViewArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ViewArea"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_video = new TVideoView(this);
    m_video->hide();
    m_column->addWidget(m_video);
    m_waveform = new WaveformPlace(this);
    m_waveform->setObjectName(QStringLiteral("WaveformView"));
    m_waveform->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_column->addWidget(m_waveform);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    updateStretch();
}

void TViewArea::setVideoShown(bool shown)
{
    m_video->setVisible(shown);
    updateStretch();
}

// isHidden() tells the view's own state; isVisible() would also be false while the window itself
// is not shown.
bool TViewArea::isVideoShown() const { return !m_video->isHidden(); }

void TViewArea::setWaveformView(QWidget *view)
{
    if (!view || view == m_waveform)
        return;
    view->setParent(this);
    // replaceWidget hands back the layout item of the old widget, which the caller must delete;
    // the widget itself goes separately on the next line. Pointers got earlier from waveformView()
    // are invalid after that.
    delete m_column->replaceWidget(m_waveform, view);
    delete m_waveform;
    m_waveform = view;
    m_waveform->show();
    updateStretch();
}

void TViewArea::setSegmentPanel(QWidget *panel)
{
    if (!panel || panel == m_segments)
        return;
    // Deleting the old panel also takes it out of the column; with none set, it does nothing.
    delete m_segments;
    m_segments = panel;
    panel->setParent(this);
    panel->hide();
    m_column->addWidget(panel);
}

void TViewArea::setSegmentPanelShown(bool shown)
{
    if (m_segments && m_segments->isHidden() == shown)
        m_segments->setVisible(shown);
}

bool TViewArea::isSegmentPanelShown() const
{
    return m_segments && !m_segments->isHidden();
}

void TViewArea::updateStretch()
{
    // With stretch 0 beside a picture of stretch 1, the waveform stays at its hinted height.
    const bool video = isVideoShown();
    m_column->setStretchFactor(m_video, video ? 1 : 0);
    m_column->setStretchFactor(m_waveform, video ? 0 : 1);
}
