/*
 * Draws and drives a horizontal slider with labelled ticks below its channel and a selection
 * marked along it. A change of range, width, font or style leads to updateTickSpacing, whose
 * result is kept as the slider's tick interval, where paintEvent reads it. Painting and mouse
 * input share one geometry, taken from the style's groove and handle rectangles: pixelOf turns a
 * position into the x of the handle's centre, valueAt turns an x back into a position. Value
 * changes reach the owner through positionChanged and OnChange.
 */
#include "ui/TrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <limits>

namespace {
constexpr int Second = 1000; // positions
constexpr int Minute = 60 * Second;
constexpr int Hour = 60 * Minute;
constexpr int Day = 24 * Hour;
// Ascending order matters: tickSpacing returns the first entry that fits, which is then the
// finest.
constexpr int Steps[] = {
    10, 20, 50, 100, 200, 500,
    Second, 2 * Second, 5 * Second, 10 * Second, 15 * Second, 30 * Second,
    Minute, 2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
    Hour, 2 * Hour, 3 * Hour, 6 * Hour, 12 * Hour, Day,
};
// Room between two labels, in pixels.
constexpr int LabelGap = 12;
} // namespace

TTrackBar::TTrackBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 0);
    setSingleStep(Second);
    setPageStep(10 * Second);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(0);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::positionChanged);
}

// Ticks lie step * spanPixels / length pixels apart; fits compares the products in 64 bits, so
// nothing is lost to division. For length 60000, 600 pixels and minPixels 50, step * 600 must
// reach 3000000, so 5000 (5 s) is chosen.
int TTrackBar::tickSpacing(int length, int spanPixels, int minPixels)
{
    if (length <= 0)
        return 0;
    const auto fits = [&](qint64 step) { return step * qMax(spanPixels, 1) >= qint64(qMax(minPixels, 1)) * length; };
    for (const int step : Steps) {
        if (fits(step))
            return step;
    }
    // Doubling stops once the step reaches the length, fitting or not, as at most one tick follows
    // the first by then. The step is 64-bit and capped on return because 32 days of positions
    // exceed an int.
    qint64 step = 2 * qint64(Day);
    while (!fits(step) && step < length)
        step *= 2;
    return int(qMin<qint64>(step, std::numeric_limits<int>::max()));
}

// Position 1250 with spacing 50 and length 5000 gives two decimals, part 250 / 10 = 25 and the
// label 1.25. Position 65500 with spacing 500 and length 90000 gives one decimal and 1:05.5.
QString TTrackBar::tickLabel(int position, int spacing, int length)
{
    const int decimals = spacing >= Second ? 0 : spacing >= 100 ? 1 : 2;
    QString fraction;
    if (decimals > 0) {
        const int part = (position % Second) / (decimals == 1 ? 100 : 10);
        fraction = QLatin1Char('.') + QString::number(part).rightJustified(decimals, QLatin1Char('0'));
    }
    const int seconds = position / Second;
    if (length < Minute && decimals > 0)
        return QString::number(seconds) + fraction;
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString minSec = two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60) + fraction;
    if (length >= Hour)
        return QString::number(seconds / 3600) + QLatin1Char(':') + minSec;
    return QString::number(seconds / 60) + minSec.mid(2);
}

int TTrackBar::span() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    return qMax(groove.width() - handle.width(), 0);
}

// pointSizeF() is -1 for a font whose size was set in pixels, so the pixel size is scaled in that
// case.
QFont TTrackBar::labelFont() const
{
    QFont small = font();
    if (small.pointSizeF() > 0)
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    else
        small.setPixelSize(qMax(8, small.pixelSize() * 4 / 5));
    return small;
}

void TTrackBar::updateTickSpacing()
{
    // The widest label is the one of the last tick, or one with more digits a step before it.
    const QFontMetrics metrics(labelFont());
    const int length = maximum() - minimum();
    int spacing = 0;
    // Label width and spacing depend on each other, as a finer spacing can add decimals. The loop
    // starts from 1 pixel, measures the labels of the spacing found and asks again with the widest
    // plus the gap, until a spacing has room for its own labels. minPixels grows with every
    // further pass, so the loop ends.
    for (int minPixels = 1; minPixels < 10'000;) {
        spacing = tickSpacing(length, span(), minPixels);
        // An empty range has spacing 0 and must leave before the division by spacing below.
        if (spacing == 0)
            break;
        int widest = 0;
        for (int v = length / spacing * spacing, n = 0; v >= 0 && n < 3; v -= spacing, ++n)
            widest = qMax(widest, metrics.horizontalAdvance(tickLabel(v, spacing, length)));
        if (widest + LabelGap <= minPixels)
            break;
        minPixels = widest + LabelGap;
    }
    if (spacing != tickInterval()) {
        setTickInterval(spacing);
        update();
    }
}

void TTrackBar::resizeEvent(QResizeEvent *event)
{
    QSlider::resizeEvent(event);
    updateTickSpacing();
}

void TTrackBar::changeEvent(QEvent *event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateTickSpacing();
}

void TTrackBar::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change == SliderRangeChange)
        updateTickSpacing();
}

void TTrackBar::mousePressEvent(QMouseEvent *event)
{
    // Styles page toward the pointer on a click beside the handle: the handle goes to the point instead,
    // and a drag goes on from there.
    if (event->button() == Qt::LeftButton && maximum() > minimum() && isEnabled()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // Fills opt anew on each call, because the handle's rectangle has moved by the time of the
        // second call.
        const auto onHandle = [&] {
            initStyleOption(&opt);
            return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this)
                .contains(event->position().toPoint());
        };
        if (!onHandle()) {
            setSliderPosition(valueAt(event->position().toPoint().x()));
            // A press above or below the handle still misses it after the move, and the base class
            // would then page, so the press ends here. With the handle under the pointer, the base
            // class takes the press and starts the drag.
            if (!onHandle()) {
                event->accept();
                return;
            }
        }
    }
    QSlider::mousePressEvent(event);
}

void TTrackBar::positionChanged()
{
    if (OnChange)
        OnChange();
}

// With OnChange empty during setValue, positionChanged finds nothing to call, while valueChanged
// is still emitted for other connections. The explicit nullptr is needed because a moved-from
// std::function is left in an unspecified state.
void TTrackBar::SetTrackPositionSilently(int position)
{
    const std::function<void()> handler = std::move(OnChange);
    OnChange = nullptr;
    setValue(position);
    OnChange = handler;
}

// Stored as given, even outside the range; paintEvent clamps it when drawing. While the start is
// not below the end, no selection is drawn.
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

// With a groove 210 pixels wide at x 0 and a handle of 10, the handle's centre travels 200 pixels:
// value 250 of 0 to 1000 lies 50 along, at x 5 + 50 = 55.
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

// Inverse of pixelOf: in the example there, x 55 gives offset 50 and value 250. An x beyond either
// end of the travel gives the value at that end.
int TTrackBar::valueAt(int x) const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = qMax(groove.width() - handle.width(), 0);
    const int offset = qBound(0, x - (groove.x() + handle.width() / 2), span);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, opt.upsideDown);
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
        const QFont small = labelFont();
        const QFontMetrics metrics(small);
        // The labels sit under their ticks; the first tick (the start, 0) needs none.
        const int labelTop = top + 4;
        const int baseline = qMin(height() - 1 - metrics.descent(), labelTop + metrics.ascent());
        const int length = maximum() - minimum();
        // v is 64-bit because adding the interval to a position near the largest int would
        // overflow.
        for (qint64 v = minimum(); v <= maximum(); v += tickInterval()) {
            const int x = pixelOf(int(v));
            painter.drawLine(x, top, x, top + 3);
            if (v == minimum())
                continue;
            const QString label = tickLabel(int(v - minimum()), tickInterval(), length);
            const int w = metrics.horizontalAdvance(label);
            painter.setFont(small);
            painter.drawText(qBound(0, x - w / 2, width() - w), baseline, label);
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

    // Restricts the style to the handle, so that its own groove and ticks do not cover those drawn
    // above. Drawn last, the handle lies over the channel and the selection.
    opt.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
