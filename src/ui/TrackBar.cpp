#include "TrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TTrackBar::TTrackBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 0);
    setSingleStep(1);
    setPageStep(10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(60);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::positionChanged);
}

void TTrackBar::positionChanged()
{
    if (OnChange)
        OnChange();
}

void TTrackBar::SetTrackPositionSilently(int position)
{
    const std::function<void()> handler = std::move(OnChange);
    OnChange = nullptr;
    setValue(position);
    OnChange = handler;
}

void TTrackBar::setSelStart(int position)
{
    if (m_selStart == position)
        return;
    m_selStart = position;
    update();
}

void TTrackBar::setSelEnd(int position)
{
    if (m_selEnd == position)
        return;
    m_selEnd = position;
    update();
}

QSize TTrackBar::sizeHint() const
{
    QSize size = QSlider::sizeHint();
    size.setHeight(qMax(size.height() + 8, 40));
    return size;
}

QSize TTrackBar::minimumSizeHint() const
{
    QSize size = QSlider::minimumSizeHint();
    size.setHeight(qMax(size.height() + 8, 40));
    return size;
}

int TTrackBar::pixelOf(int value) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    return groove.x() + handle.width() / 2
           + QStyle::sliderPositionFromValue(minimum(), maximum(), value, qMax(span, 0), opt.upsideDown);
}

void TTrackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);

    // Groove and ticks first, then the selection over the groove, then the handle on top.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);

    const int lo = qBound(minimum(), qMin(m_selStart, m_selEnd), maximum());
    const int hi = qBound(minimum(), qMax(m_selStart, m_selEnd), maximum());
    if (maximum() > minimum() && m_selStart < m_selEnd) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const int x0 = pixelOf(lo);
        const int x1 = pixelOf(hi);
        const int h = qMax(4, groove.height() / 2 + 1);
        const QRect band(x0, groove.center().y() - h / 2 + 1, qMax(1, x1 - x0), h);
        QColor fill = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
        painter.fillRect(band, fill);
        // Small marks at both ends of the selection, above the track, as a trackbar shows them.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::WindowText));
        const int top = groove.top() - 2;
        const QPolygon startMark({QPoint(x0, top), QPoint(x0 + 4, top - 4), QPoint(x0, top - 4)});
        const QPolygon endMark({QPoint(x1, top), QPoint(x1 - 4, top - 4), QPoint(x1, top - 4)});
        painter.drawPolygon(startMark);
        painter.drawPolygon(endMark);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    opt.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
