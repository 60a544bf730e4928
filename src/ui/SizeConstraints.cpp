/*
 * Lets callers set a window's size and limits including its frame, while QWidget takes them
 * without it. Limits are stored as client sizes, with 0 for no limit, and converted with the
 * current frame on each call. The frame may not be known until the window manager has put it on,
 * so a size set while the window is hidden is also remembered, and the event filter applies it
 * again once the frame's size changes. The same filter can move the window into view when it is
 * next shown.
 */
#include "ui/SizeConstraints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// 0 means no limit and must stay 0: a client limit of 400 with a frame of 30 gives 430, but no
// limit doesn't become 30.
int toOuter(int client, int frame)
{
    return client > 0 ? client + frame : 0;
}
// A limit smaller than the frame becomes 1, not 0, which would read as no limit: 20 with a frame
// of 30 gives 1.
int toClient(int outer, int frame)
{
    return outer > 0 ? std::max(1, outer - frame) : 0;
}
} // namespace

SizeConstraints::SizeConstraints(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_frame(frameExtra())
{
    window->installEventFilter(this);
}

// The difference is zero while the window has no frame yet; a negative one is raised to zero.
QSize SizeConstraints::frameExtra() const
{
    const QSize extra = m_window->frameGeometry().size() - m_window->size();
    return extra.expandedTo(QSize(0, 0));
}

int SizeConstraints::minHeight() const { return toOuter(m_minH, frameExtra().height()); }
int SizeConstraints::maxHeight() const { return toOuter(m_maxH, frameExtra().height()); }
int SizeConstraints::minWidth() const { return toOuter(m_minW, frameExtra().width()); }
int SizeConstraints::maxWidth() const { return toOuter(m_maxW, frameExtra().width()); }

void SizeConstraints::setMinHeight(int outer)
{
    outer = std::max(0, outer);
    // The newest limit wins: with a maximum of 500, a minimum of 600 raises the maximum to 600 as
    // well. That keeps the minimum from exceeding the maximum. The other three setters follow the
    // same rule.
    if (maxHeight() > 0 && outer > maxHeight())
        m_maxH = toClient(outer, frameExtra().height());
    m_minH = toClient(outer, frameExtra().height());
    apply();
}

void SizeConstraints::setMaxHeight(int outer)
{
    outer = std::max(0, outer);
    // 0 lifts the maximum and so must not pull the minimum down with it.
    if (outer > 0 && outer < minHeight())
        m_minH = toClient(outer, frameExtra().height());
    m_maxH = toClient(outer, frameExtra().height());
    apply();
}

void SizeConstraints::setMinWidth(int outer)
{
    outer = std::max(0, outer);
    if (maxWidth() > 0 && outer > maxWidth())
        m_maxW = toClient(outer, frameExtra().width());
    m_minW = toClient(outer, frameExtra().width());
    apply();
}

void SizeConstraints::setMaxWidth(int outer)
{
    outer = std::max(0, outer);
    if (outer > 0 && outer < minWidth())
        m_minW = toClient(outer, frameExtra().width());
    m_maxW = toClient(outer, frameExtra().width());
    apply();
}

void SizeConstraints::apply()
{
    // Remembered so that the event filter can tell when the frame has changed since.
    m_frame = frameExtra();
    m_window->setMinimumSize(m_minW, m_minH);
    // QWIDGETSIZE_MAX is Qt's value for an unlimited size, so this also lifts a maximum set
    // earlier.
    m_window->setMaximumSize(m_maxW > 0 ? m_maxW : QWIDGETSIZE_MAX, m_maxH > 0 ? m_maxH : QWIDGETSIZE_MAX);
}

QRect SizeConstraints::outerBounds() const
{
    return m_window->frameGeometry();
}

void SizeConstraints::setTop(int top)
{
    m_window->move(m_window->x(), top); // QWidget positions the frame's corner
}

void SizeConstraints::setLeft(int left)
{
    m_window->move(left, m_window->y());
}

void SizeConstraints::setOuterWidth(int width)
{
    // Keeps the outer width for resizeToPending: the resize below may be working with a frame that
    // is still zero.
    if (!m_window->isVisible())
        m_pendingWidth = width;
    m_window->resize(std::max(1, width - frameExtra().width()), m_window->height());
}

void SizeConstraints::setOuterHeight(int height)
{
    if (!m_window->isVisible())
        m_pendingHeight = height;
    m_window->resize(m_window->width(), std::max(1, height - frameExtra().height()));
}

// Returns the rectangle unchanged when it is wholly in view or no screen is given. Otherwise it is
// cut to the size of one screen and shifted inside it. With a single screen 1920 wide starting at
// 0, a window 400 wide at 1800 moves to 1520.
QRect SizeConstraints::placeOnScreens(const QRect &outer, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return outer;
    QRegion visible;
    for (const QRect &screen : screens)
        visible += screen;
    if (QRegion(outer).subtracted(visible).isEmpty())
        return outer; // wholly in view, across screens too
    // Most overlap first; without any, the smallest gap between the rectangles.
    auto gap = [&](const QRect &screen) {
        // Zero where the two overlap in this direction, otherwise the distance between their
        // edges. 64-bit numbers keep the squares below from overflowing.
        const qint64 dx = std::max<qint64>({0, qint64(screen.left()) - outer.right(), qint64(outer.left()) - screen.right()});
        const qint64 dy = std::max<qint64>({0, qint64(screen.top()) - outer.bottom(), qint64(outer.top()) - screen.bottom()});
        return dx * dx + dy * dy;
    };
    auto overlap = [&](const QRect &screen) {
        const QRect common = screen.intersected(outer);
        return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    };
    QRect best = screens.first();
    for (const QRect &screen : screens) {
        const qint64 a = overlap(screen), b = overlap(best);
        // The gap counts only when neither screen overlaps the window; on an equal overlap the
        // earlier screen in the list stays.
        if (a > b || (a == b && a == 0 && gap(screen) < gap(best)))
            best = screen;
    }
    // The size is cut first, so that the upper bound of each clamp below can't fall under its
    // lower bound.
    QRect placed(outer.topLeft(), QSize(std::clamp(outer.width(), 1, best.width()), std::clamp(outer.height(), 1, best.height())));
    placed.moveLeft(std::clamp(placed.left(), best.left(), best.left() + best.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), best.top(), best.top() + best.height() - placed.height()));
    return placed;
}

// Applies an outer size set while hidden, now that the frame is known: 800 wide with a frame of 16
// gives a client width of 784. A direction without a pending size keeps its present one.
void SizeConstraints::resizeToPending()
{
    const QSize frame = frameExtra();
    const int width = m_pendingWidth > 0 ? m_pendingWidth - frame.width() : m_window->width();
    const int height = m_pendingHeight > 0 ? m_pendingHeight - frame.height() : m_window->height();
    // Cleared before the resize, whose event comes back through the filter, so that the size is
    // applied once.
    m_pendingWidth = m_pendingHeight = 0;
    m_window->resize(std::max(1, width), std::max(1, height));
}

void SizeConstraints::keepOnScreensAtShow()
{
    m_keepOnScreens = true;
}

bool SizeConstraints::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && m_keepOnScreens) {
        // Works for one show only; a later show leaves the window where the user put it unless
        // keepOnScreensAtShow is called again.
        m_keepOnScreens = false;
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        // The available area leaves out taskbars and the like. Only the position is taken over
        // from the result, not a reduced size, so a window larger than the screen has its top left
        // corner in view.
        const QRect bounds = outerBounds();
        const QRect seen = placeOnScreens(bounds, screens);
        if (seen.topLeft() != bounds.topLeft())
            m_window->move(seen.topLeft());
    }
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The window manager has framed the window: keep the client limits, fit a size set before.
        if (frameExtra() != m_frame) {
            // Updated before the resize for the same reason: the event it causes then finds the
            // frame unchanged.
            m_frame = frameExtra();
            if (m_pendingWidth > 0 || m_pendingHeight > 0)
                resizeToPending();
        }
    }
    // The base class returns false, so the window still handles each of these events itself.
    return QObject::eventFilter(watched, event);
}
