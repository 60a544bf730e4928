#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// The main window's size constraints: MinHeight, MaxHeight, MinWidth and MaxWidth of its outer size
// (frame included), 0 meaning no limit. Setting one keeps its pair consistent: a new maximum above 0
// and below the minimum lowers the minimum to it, a new minimum above a non-zero maximum raises the
// maximum to it.
//
// Qt limits the client area and the window manager draws the frame, whose size is known only once
// the window is mapped. The limits are therefore kept as client sizes, and read and set as client
// size plus the frame known at that moment; an outer size set before the frame is known is applied
// again, frame subtracted, when it becomes known, so a stored size does not grow run after run.
class SizeConstraints : public QObject {
    Q_OBJECT
public:
    explicit SizeConstraints(QWidget *window);

    int minHeight() const;
    int maxHeight() const;
    int minWidth() const;
    int maxWidth() const;
    void setMinHeight(int outer);
    void setMaxHeight(int outer);
    void setMinWidth(int outer);
    void setMaxWidth(int outer);

    // The window's outer bounds in screen coordinates, and setters that pass through the limits.
    QRect outerBounds() const;
    void setTop(int top);
    void setLeft(int left);
    void setOuterWidth(int width);
    void setOuterHeight(int height);

    // Where stored outer bounds go so that the window can be seen: bounds wholly on the screens stay;
    // others go onto the screen that holds most of them, or else the nearest one, no larger than that
    // screen's available area and moved inside it. No screens: the bounds as they are.
    static QRect placeOnScreens(const QRect &outer, const QList<QRect> &screens);
    // At the window's next show, with the size its layout really gives it, moves it onto the screens again
    // (a stored place was checked with the stored size, which the limits may have made larger).
    void keepOnScreensAtShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize frameExtra() const; // outer size minus client size
    void apply();
    void resizeToPending();

    QWidget *m_window;
    QSize m_frame;  // frame size the limits were last applied with
    bool m_keepOnScreens = false;
    int m_minH = 0; // client sizes; 0 means no limit
    int m_maxH = 0;
    int m_minW = 0;
    int m_maxW = 0;
    int m_pendingWidth = 0;  // outer sizes set before the frame was known
    int m_pendingHeight = 0;
};
