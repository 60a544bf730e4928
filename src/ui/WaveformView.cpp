/*
 * Shows the sound of one file over a movable time range, together with its selection, silences,
 * segments and position. WaveformSource delivers the data: its signals mark the cached columns
 * stale, and the next paint fetches one column per pixel. Zooming, scrolling and following go
 * through setView, which keeps the range inside the file and starts a timer; when it runs out,
 * requestDetail asks for finer data if the overview is too coarse. Mouse input reports to the
 * owner through OnSeek and OnMarkMoved.
 */
#include "ui/WaveformView.h"

#include "core/WaveformCache.h"
#include "playback/WaveformSource.h"
#include "ui/ViewArea.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using Waveform::Column;
using Waveform::Coverage;

namespace {
QString &cacheFolderOverride()
{
    static QString folder;
    return folder;
}

// A detail decode is asked for once the range has rested this long, so that a run of wheel steps costs one.
constexpr int DetailDelayMs = 150;
// A detail covers this many ranges shown around the one shown, so that a short scroll needs no new decode.
constexpr int DetailSpans = 3;
// A following view puts the position this far into the range it moves to.
constexpr double FollowLead = 0.1;

// The product is formed in 128 bits, as a time multiplied by a pixel count can exceed 64. A zero
// denominator gives 0.
REFERENCE_TIME scaled(REFERENCE_TIME t, qint64 numerator, qint64 denominator)
{
    return denominator ? REFERENCE_TIME(__int128(t) * numerator / denominator) : 0;
}
} // namespace

TWaveformView::TWaveformView(QWidget *parent)
    : QWidget(parent)
    , m_source(new WaveformSource(this))
    , m_detailTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("WaveformView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_detailTimer->setSingleShot(true);
    m_detailTimer->setInterval(DetailDelayMs);
    connect(m_detailTimer, &QTimer::timeout, this, &TWaveformView::requestDetail);
    connect(m_source, &WaveformSource::updated, this, &TWaveformView::sourceUpdated);
    connect(m_source, &WaveformSource::finished, this, &TWaveformView::sourceUpdated);
    // Before the format is known requestDetail returns without asking, so it is scheduled again
    // here.
    connect(m_source, &WaveformSource::formatKnown, this, [this] {
        sourceUpdated();
        scheduleDetail();
    });
}

TWaveformView::~TWaveformView()
{
    m_source->stop();
}

void TWaveformView::setCacheFolderOverride(const QString &folder)
{
    cacheFolderOverride() = folder;
}

QString TWaveformView::cacheFolder()
{
    return cacheFolderOverride().isEmpty() ? Waveform::defaultCacheFolder() : cacheFolderOverride();
}

// close() leaves an empty range, so that setView sees a change and schedules the detail.
// m_duration has to be set before setView, which clamps to it; a negative duration counts as 0.
void TWaveformView::open(const QString &fileName, REFERENCE_TIME duration)
{
    close();
    m_fileName = fileName;
    m_duration = std::max<REFERENCE_TIME>(duration, 0);
    m_source->setCacheFolder(cacheFolder());
    m_source->start(fileName);
    setView(0, m_duration);
    update();
}

// m_duration is zeroed before setView(0, 0), so that the range clamps to nothing and
// scheduleDetail leaves the timer stopped. The each-channel choice is kept for the next file.
void TWaveformView::close()
{
    m_detailTimer->stop();
    m_source->stop();
    m_fileName.clear();
    m_duration = 0;
    m_position = m_selStart = m_selEnd = 0;
    m_excerptStart.reset();
    m_excerptText.clear();
    m_segments.clear();
    m_currentSegment = -1;
    m_silences.clear();
    m_drag = Drag::None;
    m_detailFrom = m_detailTo = m_detailSpan = 0;
    setView(0, 0);
    update();
}

QSize TWaveformView::sizeHint() const
{
    // The height of the view area's place for it, also when a picture takes the rest.
    return {200, TViewArea::DefaultWaveformHeight};
}

QSize TWaveformView::minimumSizeHint() const
{
    return {40, 32};
}

// --- what is drawn over the sound -------------------------------------------------------------------------

void TWaveformView::setPosition(REFERENCE_TIME t)
{
    if (t == m_position)
        return;
    // Two narrow strips are repainted instead of the whole view. The old one has to be requested
    // before m_position changes, or its line would stay on screen.
    updateColumn(m_position);
    m_position = t;
    updateColumn(m_position);
    followPosition();
}

void TWaveformView::setMarks(REFERENCE_TIME selStart, REFERENCE_TIME selEnd)
{
    if (selStart == m_selStart && selEnd == m_selEnd)
        return;
    m_selStart = selStart;
    m_selEnd = selEnd;
    update();
}

void TWaveformView::setExcerptStart(std::optional<REFERENCE_TIME> t)
{
    if (t == m_excerptStart)
        return;
    m_excerptStart = t;
    update();
}

// Needs no repaint: the text appears in the tool tip, which reads it when asked for.
void TWaveformView::setExcerptText(const QString &text)
{
    m_excerptText = text;
}

void TWaveformView::setSegments(const Ranges &segments, int current)
{
    if (segments == m_segments && current == m_currentSegment)
        return;
    m_segments = segments;
    m_currentSegment = current;
    update();
}

void TWaveformView::setSilences(const Ranges &silences)
{
    if (silences == m_silences)
        return;
    m_silences = silences;
    update();
}

void TWaveformView::setEachChannel(bool each)
{
    if (each == m_eachChannel)
        return;
    m_eachChannel = each;
    m_columnsValid = false;
    update();
}

void TWaveformView::updateColumn(REFERENCE_TIME t)
{
    const int x = columnOf(t);
    if (x >= -2 && x <= width() + 2)
        update(QRect(x - 2, 0, 5, height()));
}

// --- the range shown --------------------------------------------------------------------------------------

REFERENCE_TIME TWaveformView::minimumSpan() const
{
    // One sample per pixel is the closest zoom: at 48000 samples a second, 800 pixels span at
    // least 800 samples. 48000 also serves until the rate is known. A shorter file is its own
    // minimum, which keeps the clamp bounds in zoomBy in order.
    const int rate = m_source->info().sampleRate > 0 ? m_source->info().sampleRate : 48000;
    const REFERENCE_TIME oneSample = std::max<REFERENCE_TIME>(1, MediaTime::Second / rate);
    return std::min(m_duration, oneSample * std::max(width(), 1));
}

REFERENCE_TIME TWaveformView::clampToFile(REFERENCE_TIME t) const
{
    return std::clamp<REFERENCE_TIME>(t, 0, m_duration);
}

// The span is settled first because the latest possible start depends on it: in a file of 1000,
// start 900 with span 300 becomes start 700. An unchanged range returns early, without restarting
// the timer or emitting viewChanged.
void TWaveformView::setView(REFERENCE_TIME start, REFERENCE_TIME span)
{
    span = std::clamp<REFERENCE_TIME>(span, std::min(minimumSpan(), m_duration), m_duration);
    start = std::clamp<REFERENCE_TIME>(start, 0, m_duration - span);
    if (start == m_viewStart && span == m_viewSpan)
        return;
    m_viewStart = start;
    m_viewSpan = span;
    m_columnsValid = false;
    scheduleDetail();
    update();
    emit viewChanged();
}

void TWaveformView::zoomBy(double factor)
{
    if (m_duration <= 0 || factor <= 0)
        return;
    // A factor above 1 narrows the range. With 0 to 1000 shown, the position at 250 and factor 2,
    // the span becomes 500, the share is 0.25 and the range starts at 250 - 125 = 125.
    const REFERENCE_TIME span = std::clamp<REFERENCE_TIME>(REFERENCE_TIME(std::llround(double(m_viewSpan) / factor)),
                                                           minimumSpan(), m_duration);
    const REFERENCE_TIME around = clampToFile(m_position);
    // The position keeps its place in the range when it is in view.
    double share = 0.5;
    if (m_viewSpan > 0 && around >= m_viewStart && around <= viewEnd())
        share = double(around - m_viewStart) / double(m_viewSpan);
    setView(around - REFERENCE_TIME(std::llround(share * double(span))), span);
}

void TWaveformView::showWholeFile()
{
    setView(0, m_duration);
}

void TWaveformView::scrollBy(REFERENCE_TIME delta)
{
    setView(m_viewStart + delta, m_viewSpan);
}

void TWaveformView::followPosition()
{
    // A drag holds the range still, as the times under the pointer would otherwise shift.
    if (m_drag != Drag::None || m_viewSpan >= m_duration)
        return;
    const REFERENCE_TIME t = clampToFile(m_position);
    // The end is exclusive, so a position reaching viewEnd() moves the range on. With a span of
    // 1000 and the position at 5000, the new start is 4900.
    if (t >= m_viewStart && t < viewEnd())
        return;
    setView(t - REFERENCE_TIME(FollowLead * double(m_viewSpan)), m_viewSpan);
}

int TWaveformView::columnOf(REFERENCE_TIME t) const
{
    if (m_viewSpan <= 0)
        return 0;
    const __int128 offset = __int128(t - m_viewStart) * width();
    // Floor, also left of the range.
    __int128 x = offset / m_viewSpan;
    // Division truncates toward zero, which would put a time just left of the range in column 0.
    // With start 100, span 1000 and 500 pixels, time 99 gives offset -500 and quotient 0,
    // corrected to -1.
    if (offset < 0 && offset % m_viewSpan != 0)
        --x;
    return int(std::clamp<__int128>(x, -1'000'000, 1'000'000));
}

// Gives the time at the left edge of column x. An x outside the widget gives a time outside the
// range, which the mouse handlers clamp.
REFERENCE_TIME TWaveformView::timeAt(int x) const
{
    return m_viewStart + scaled(m_viewSpan, x, std::max(width(), 1));
}

// --- data -------------------------------------------------------------------------------------------------

void TWaveformView::sourceUpdated()
{
    m_columnsValid = false;
    update();
}

void TWaveformView::refreshColumns()
{
    // Set before the early return, so that an empty result also counts as current and is not
    // fetched again until something marks it stale.
    m_columnsValid = true;
    m_columns.clear();
    const WaveformSource::Info info = m_source->info();
    if (m_viewSpan <= 0 || info.lanes <= 0 || width() <= 0)
        return;
    if (m_eachChannel && info.channels > 1) {
        for (int lane = 0; lane < info.channels; ++lane)
            m_columns.push_back(m_source->columns(m_viewStart, viewEnd(), width(), lane));
    } else {
        m_columns.push_back(m_source->columns(m_viewStart, viewEnd(), width(), info.mixedLane));
    }
}

void TWaveformView::scheduleDetail()
{
    // start() on a running timer begins the wait anew, so the request goes out after the last
    // change.
    if (m_duration > 0)
        m_detailTimer->start();
}

void TWaveformView::requestDetail()
{
    const WaveformSource::Info info = m_source->info();
    if (info.bucketDuration <= 0 || m_viewSpan <= 0 || width() <= 0)
        return;
    // Finer than the overview: each column narrower than one of its buckets.
    const bool fine = scaled(info.bucketDuration, width(), 1) > m_viewSpan;
    // With buckets of 10 and 800 pixels the overview is enough down to a span of 8000. When it is
    // enough again, the detail is dropped and the columns are fetched anew.
    if (!fine) {
        if (m_detailSpan) {
            m_source->cancelDetail();
            m_detailFrom = m_detailTo = m_detailSpan = 0;
            sourceUpdated();
        }
        return;
    }
    // The last detail still serves if it contains the range and was requested at a similar zoom:
    // one requested at span 900 serves spans from 600 to 1350.
    const bool covered = m_detailSpan > 0 && m_viewStart >= m_detailFrom && viewEnd() <= m_detailTo
                         && m_viewSpan * 3 / 2 >= m_detailSpan && m_viewSpan <= m_detailSpan * 3 / 2;
    if (covered)
        return;
    const REFERENCE_TIME length = std::min<REFERENCE_TIME>(m_viewSpan * DetailSpans, WaveformSource::MaxDetailDuration);
    // Centres the detail on the range: with 4000 to 5000 shown, a length of 3000 starts at 3000
    // and ends at 6000. Near the start of the file the surplus goes to the right.
    const REFERENCE_TIME from = clampToFile(m_viewStart - (length - m_viewSpan) / 2);
    const REFERENCE_TIME to = std::min(m_duration, from + length);
    // One detail column per pixel at the present zoom: 800 pixels for a span of 1000 make 2400 for
    // a length of 3000.
    const int count = int(std::min<qint64>(qint64(width()) * (to - from) / std::max<REFERENCE_TIME>(m_viewSpan, 1), 1 << 20));
    if (m_source->requestDetail(from, std::max(to, viewEnd()), std::max(count, 1))) {
        m_detailFrom = m_source->detailStart();
        m_detailTo = m_source->detailEnd();
        m_detailSpan = m_viewSpan;
    }
}

// --- painting ---------------------------------------------------------------------------------------------

QColor TWaveformView::waveColor() { return {0x2b, 0x6c, 0xb0}; }
QColor TWaveformView::rmsColor() { return {0x16, 0x3f, 0x6e}; }
QColor TWaveformView::startMarkColor() { return {0x1f, 0x9d, 0x3a}; }
QColor TWaveformView::endMarkColor() { return {0xc8, 0x2a, 0x2a}; }
QColor TWaveformView::positionColor() { return {0x10, 0x10, 0x10}; }
QColor TWaveformView::keyFrameColor() { return {0xe0, 0x8a, 0x00}; }
QColor TWaveformView::segmentColor(bool current) { return current ? QColor(0x1f, 0x9e, 0x4a) : QColor(0x7c, 0xc4, 0x8f); }
QColor TWaveformView::silenceColor() { return {0x80, 0x80, 0x80, 90}; }

void TWaveformView::drawMark(QPainter &painter, REFERENCE_TIME t, const QColor &color, bool dashed) const
{
    const int x = columnOf(t);
    if (x < 0 || x >= width())
        return;
    QPen pen(color, 1);
    if (dashed)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(x, 0, x, height() - 1);
}

// Layers go from bottom to top: background, selection, silences, sound, segments, marks, note. The
// background has to be filled here because WA_OpaquePaintEvent stops Qt from erasing it
// beforehand.
void TWaveformView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    if (m_duration <= 0 && m_fileName.isEmpty())
        return;

    // The selection under the sound, so that the sound keeps its colour.
    const REFERENCE_TIME selStart = m_drag == Drag::Start ? m_dragTime : m_selStart;
    // While a mark is dragged its provisional time is drawn; m_selStart and m_selEnd keep their
    // values.
    const REFERENCE_TIME selEnd = m_drag == Drag::End ? m_dragTime : m_selEnd;
    if (selStart < selEnd) {
        const int x0 = std::max(columnOf(selStart), 0);
        const int x1 = std::min(columnOf(selEnd), width());
        QColor shade = pal.color(QPalette::Highlight);
        shade.setAlpha(50);
        if (x1 >= x0)
            painter.fillRect(QRect(x0, 0, x1 - x0 + 1, height()), shade);
    }

    // Silences found but not yet applied: shaded, the sound still visible through them.
    for (const auto &[from, to] : m_silences) {
        const int x0 = std::max(columnOf(from), 0);
        const int x1 = std::min(columnOf(to), width());
        if (x1 >= x0)
            painter.fillRect(QRect(x0, 0, x1 - x0 + 1, height()), silenceColor());
    }

    if (!m_columnsValid)
        refreshColumns();
    bool anyData = false;
    const int lanes = int(m_columns.size());
    const int laneHeight = lanes > 0 ? height() / lanes : height();
    const QRect dirty = event->rect();
    for (int lane = 0; lane < lanes; ++lane) {
        const std::vector<Column> &columns = m_columns[size_t(lane)];
        const int top = lane * laneHeight;
        const int mid = top + laneHeight / 2;
        const double half = std::max(1, laneHeight / 2 - 1);
        // Maps a sample to a y around the lane's middle, with values beyond -1 and 1 clamped. In a
        // first lane 140 high, half is 69, so 1 lands on y 1 and -1 on y 139.
        auto yOf = [&](float v) { return mid - int(std::lround(double(std::clamp(v, -1.0f, 1.0f)) * half)); };
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(0, mid, width() - 1, mid);
        for (int x = std::max(0, dirty.left()); x <= std::min(int(columns.size()) - 1, dirty.right()); ++x) {
            const Column &c = columns[size_t(x)];
            if (!c.hasData())
                continue;
            anyData = true;
            // Zoomed in to single samples a column holds one value: the trace joins it to the column before.
            float lo = c.min, hi = c.max;
            // If the column before holds 0.2 and this one 0.5, lo drops to 0.2 and the line closes
            // the gap. Where the two already overlap, neither bound changes.
            if (x > 0 && columns[size_t(x - 1)].hasData()) {
                const Column &before = columns[size_t(x - 1)];
                lo = std::min(lo, before.max);
                hi = std::max(hi, before.min);
            }
            painter.setPen(waveColor());
            painter.drawLine(x, yOf(hi), x, yOf(lo));
            // Held within the column's peaks so that the darker bar does not stick out of the
            // wave: max 0.3, min -0.1 and rms 0.2 draw 0.1. A column wholly on one side of zero
            // gets no bar.
            const float rms = std::min({c.rms, c.max, -c.min});
            if (rms > 0) {
                painter.setPen(rmsColor());
                painter.drawLine(x, yOf(rms), x, yOf(-rms));
            }
        }
        if (lane > 0) {
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawLine(0, top, width() - 1, top);
        }
    }

    // The segments along the top, each with a border at both ends, so that two that touch stay apart.
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const auto &[from, to] = m_segments[i];
        const int x0 = columnOf(from);
        const int x1 = columnOf(to);
        if (x1 < 0 || x0 > width())
            continue;
        const QColor color = segmentColor(int(i) == m_currentSegment);
        // A segment narrower than a pixel still gets one, so it does not vanish when zoomed out.
        painter.fillRect(QRect(x0, 0, std::max(1, x1 - x0), SegmentBandHeight), color);
        painter.setPen(color);
        painter.drawLine(x0, 0, x0, height() - 1);
        painter.drawLine(x1, 0, x1, SegmentBandHeight * 2);
    }

    // At the same time as the start mark the dashed line would be painted over, so it is skipped.
    if (m_excerptStart && *m_excerptStart != selStart)
        drawMark(painter, *m_excerptStart, keyFrameColor(), true);
    drawMark(painter, selStart, startMarkColor(), false);
    drawMark(painter, selEnd, endMarkColor(), false);
    drawMark(painter, clampToFile(m_position), positionColor(), false);

    // The engine's note: over an empty view in its middle, else in a corner.
    if (const QString note = m_source->note(); !note.isEmpty()) {
        painter.setPen(pal.color(QPalette::PlaceholderText));
        const QRect area = rect().adjusted(4, 2, -4, -2);
        painter.drawText(area, anyData ? (Qt::AlignLeft | Qt::AlignTop) : Qt::AlignCenter, note);
    }
}

void TWaveformView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_columnsValid = false;
    // One sample a pixel stays the limit.
    if (m_duration > 0 && m_viewSpan < minimumSpan())
        setView(m_viewStart, minimumSpan());
    // A new width changes how much time a column covers, so the detail may have to change even
    // when the range does not.
    scheduleDetail();
}

// --- the mouse --------------------------------------------------------------------------------------------

std::optional<TWaveformView::Mark> TWaveformView::markNear(int x) const
{
    if (m_duration <= 0)
        return std::nullopt;
    // Distances are measured in pixels, so the grab area does not depend on the zoom.
    const int ds = std::abs(columnOf(m_selStart) - x);
    const int de = std::abs(columnOf(m_selEnd) - x);
    if (std::min(ds, de) > MarkGrabPixels)
        return std::nullopt;
    // Both marks on the same spot: the side of the press chooses, so that either can be pulled away.
    if (ds == de)
        return x < columnOf(m_selStart) ? Mark::Start : (x > columnOf(m_selStart) ? Mark::End : Mark::Start);
    return ds < de ? Mark::Start : Mark::End;
}

void TWaveformView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_duration <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = int(event->position().x());
    const REFERENCE_TIME t = clampToFile(timeAt(x));
    // A mark takes precedence over seeking. The drag starts from the mark's stored time rather
    // than the pointer's, so a press without movement leaves the mark where it was.
    if (const auto mark = markNear(x)) {
        m_drag = *mark == Mark::Start ? Drag::Start : Drag::End;
        m_dragTime = *mark == Mark::Start ? m_selStart : m_selEnd;
        update();
        return;
    }
    // Set before OnSeek, so that a setPosition call from the handler finds the drag and does not
    // scroll the range.
    m_drag = Drag::Seek;
    if (OnSeek)
        OnSeek(t);
}

void TWaveformView::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    if (m_drag == Drag::None) {
        setCursor(markNear(x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // Dragging past an edge stops at the end of the range shown; x equal to width() gives
    // viewEnd().
    const REFERENCE_TIME t = clampToFile(timeAt(std::clamp(x, 0, width())));
    if (m_drag == Drag::Seek) {
        if (OnSeek)
            OnSeek(t);
        return;
    }
    if (t != m_dragTime) {
        m_dragTime = t;
        update();
    }
}

void TWaveformView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The drag ends before the handler runs, so that anything the handler triggers here sees the
    // stored marks and a range free to move.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    update();
    if ((drag == Drag::Start || drag == Drag::End) && OnMarkMoved) {
        const REFERENCE_TIME before = drag == Drag::Start ? m_selStart : m_selEnd;
        if (m_dragTime != before)
            OnMarkMoved(drag == Drag::Start ? Mark::Start : Mark::End, m_dragTime);
    }
    // Catches up with a position that left the range while the drag held it still.
    followPosition();
}

void TWaveformView::wheelEvent(QWheelEvent *event)
{
    if (m_duration <= 0) {
        event->ignore();
        return;
    }
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 is one notch in Qt's units, so finer wheel steps zoom by a fraction of ZoomStep: 60
        // gives its square root.
        const int steps = angle.y() != 0 ? angle.y() : angle.x();
        if (steps != 0)
            zoomBy(std::pow(ZoomStep, double(steps) / 120.0));
    } else {
        // Down or right moves on in the file; one notch is an eighth of the range.
        const int steps = angle.x() != 0 ? -angle.x() : -angle.y();
        // One notch down gives steps 120: with a span of 960 the range moves by 960 * 120 / 960 =
        // 120.
        scrollBy(scaled(m_viewSpan, steps, 120 * 8));
    }
    event->accept();
}

void TWaveformView::contextMenuEvent(QContextMenuEvent *event)
{
    if (OnContextMenu)
        OnContextMenu(this, event->globalPos());
}

bool TWaveformView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const REFERENCE_TIME t = timeAt(help->pos().x());
        // The tip belongs to the selection, its end excluded. Elsewhere, or without a text, a tip
        // still showing is hidden, and the event counts as handled either way.
        if (!m_excerptText.isEmpty() && m_selStart < m_selEnd && t >= m_selStart && t < m_selEnd)
            QToolTip::showText(help->globalPos(), m_excerptText, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
