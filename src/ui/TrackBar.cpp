#include "ui/TrackBar.h"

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
    const bool enabled = isEnabled();

    // The channel, the selection and the tick marks are drawn here: styles fill the groove up to the
    // handle, which would read as a selection, and put the ticks at the widget's bottom edge, far
    // below the channel of a trackbar this tall.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    // The channel spans the handle's travel, also while the range is empty.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (tickPosition() == QSlider::TicksBelow && tickInterval() > 0) {
        painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const int top = handle.bottom() + 3;
        for (qint64 v = minimum(); v <= maximum(); v += tickInterval()) {
            const int x = pixelOf(int(v));
            painter.drawLine(x, top, x, top + 3);
        }
    }
    const int left = groove.x() + handle.width() / 2;
    const int right = groove.x() + groove.width() - handle.width() + handle.width() / 2;
    const int channelHeight = 6;
    const QRect channel(left - 2, groove.center().y() - channelHeight / 2 + 1, right - left + 4, channelHeight);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base));
    painter.drawRect(channel.adjusted(0, 0, -1, -1));

    if (maximum() > minimum() && m_selStart < m_selEnd) {
        const int lo = qBound(minimum(), m_selStart, maximum());
        const int hi = qBound(minimum(), m_selEnd, maximum());
        const int x0 = pixelOf(lo);
        const int x1 = pixelOf(hi);
        const QColor fill = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
        painter.fillRect(QRect(x0, channel.top() + 1, qMax(1, x1 - x0 + 1), channel.height() - 2), fill);
        // Small marks above the channel at both ends of the selection.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const int top = channel.top() - 2;
        painter.drawPolygon(QPolygon({QPoint(x0, top), QPoint(x0 + 4, top - 4), QPoint(x0, top - 4)}));
        painter.drawPolygon(QPolygon({QPoint(x1 + 1, top), QPoint(x1 - 3, top - 4), QPoint(x1 + 1, top - 4)}));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    opt.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
