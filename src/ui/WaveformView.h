#pragma once

#include "core/MediaTime.h"
#include "core/Waveform.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTimer;
class WaveformSource;

// The sound of the open file above the trackbar: per pixel column the minimum and maximum (and, darker, the
// RMS) of the samples it covers, of the channels mixed or of each channel in its own lane, drawn as the
// background computation delivers it. Over it: the selection, its start and end marks, the key frame an
// excerpt of a video really starts at, and the played position.
//
// The view shows a range of the file: the whole file, or less after zooming (around the position, down to
// one sample a pixel; beyond the overview's resolution from a fresh decode of the range shown). A zoomed view
// follows the position: when the position leaves the range, the range moves to it. The wheel scrolls, Ctrl with
// the wheel zooms.
//
// A click or a drag seeks (OnSeek); a drag that starts near a mark moves that mark, which OnMarkMoved receives
// once, when the button is released. The setters repaint only on a change, so that an idle refresh that feeds
// them costs nothing once the waveform is complete.
class TWaveformView : public QWidget {
    Q_OBJECT
public:
    explicit TWaveformView(QWidget *parent = nullptr);
    ~TWaveformView() override;

    // Where every view's source keeps its cache: by default the user's cache folder. Tests point it at their
    // temporary folder; it applies from the next open().
    static void setCacheFolderOverride(const QString &folder);
    static QString cacheFolder();

    WaveformSource &source() const { return *m_source; }

    // Starts the computation of `fileName` (`duration` as the player reports it) and shows the whole file.
    void open(const QString &fileName, REFERENCE_TIME duration);
    // Stops the computation (its threads have ended when it returns) and empties the view.
    void close();
    bool isOpen() const { return m_duration > 0 || !m_fileName.isEmpty(); }

    // What is drawn over the sound.
    void setPosition(REFERENCE_TIME t);
    void setMarks(REFERENCE_TIME selStart, REFERENCE_TIME selEnd);
    // The key frame where an excerpt of the selection really starts, when it is not the start mark.
    void setExcerptStart(std::optional<REFERENCE_TIME> t);
    // The tooltip over the selection: what Save As will write.
    void setExcerptText(const QString &text);
    REFERENCE_TIME position() const { return m_position; }
    std::optional<REFERENCE_TIME> excerptStart() const { return m_excerptStart; }
    QString excerptText() const { return m_excerptText; }

    // The segment list: each range as a band along the top with its borders, the chosen one (`current`, -1:
    // none) stronger. The silences a search has found, shaded over the sound until they are applied or dropped.
    using Ranges = std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>>;
    void setSegments(const Ranges &segments, int current);
    void setSilences(const Ranges &silences);
    const Ranges &segments() const { return m_segments; }
    int currentSegment() const { return m_currentSegment; }
    const Ranges &silences() const { return m_silences; }
    static constexpr int SegmentBandHeight = 5;

    // One lane for the channels mixed, or one per channel.
    void setEachChannel(bool each);
    bool eachChannel() const { return m_eachChannel; }

    // The range shown, [viewStart, viewEnd).
    REFERENCE_TIME viewStart() const { return m_viewStart; }
    REFERENCE_TIME viewEnd() const { return m_viewStart + m_viewSpan; }
    REFERENCE_TIME viewSpan() const { return m_viewSpan; }
    REFERENCE_TIME duration() const { return m_duration; }
    // The narrowest range: one sample a pixel.
    REFERENCE_TIME minimumSpan() const;
    static constexpr double ZoomStep = 2.0;
    bool canZoomIn() const { return m_duration > 0 && m_viewSpan > minimumSpan(); }
    bool canZoomOut() const { return m_duration > 0 && m_viewSpan < m_duration; }
    // Zoom by `factor` (above 1: in) around the position: it keeps its column when it is in view, else the
    // range is centred on it.
    void zoomBy(double factor);
    void zoomIn() { zoomBy(ZoomStep); }
    void zoomOut() { zoomBy(1 / ZoomStep); }
    void showWholeFile();
    // Moves the range by `delta` (clamped to the file).
    void scrollBy(REFERENCE_TIME delta);

    // The column of time t (may lie outside the widget) and the time at the left edge of column x.
    int columnOf(REFERENCE_TIME t) const;
    REFERENCE_TIME timeAt(int x) const;

    // A press this close (in pixels) to a mark drags the mark.
    static constexpr int MarkGrabPixels = 4;

    // The colours, for whoever reads a picture of the view.
    static QColor waveColor();
    static QColor rmsColor();
    static QColor startMarkColor();
    static QColor endMarkColor();
    static QColor positionColor();
    static QColor keyFrameColor();
    static QColor segmentColor(bool current);
    static QColor silenceColor();

    // The window's side of the mouse.
    std::function<void(REFERENCE_TIME t)> OnSeek;
    enum class Mark { Start, End };
    std::function<void(Mark mark, REFERENCE_TIME t)> OnMarkMoved;
    // The context menu's zoom and channel entries run these (the window's commands).
    std::function<void(QWidget *menuParent, const QPoint &globalPos)> OnContextMenu;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The range shown has changed (zoom, scroll, follow, open, close).
    void viewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Drag { None, Seek, Start, End };

    void setView(REFERENCE_TIME start, REFERENCE_TIME span);
    void followPosition();
    void sourceUpdated();
    void refreshColumns();
    void scheduleDetail();
    void requestDetail();
    std::optional<Mark> markNear(int x) const;
    REFERENCE_TIME clampToFile(REFERENCE_TIME t) const;
    void updateColumn(REFERENCE_TIME t);
    void drawMark(class QPainter &painter, REFERENCE_TIME t, const QColor &color, bool dashed) const;

    WaveformSource *m_source = nullptr;
    QString m_fileName;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_viewStart = 0;
    REFERENCE_TIME m_viewSpan = 0;
    REFERENCE_TIME m_position = 0;
    REFERENCE_TIME m_selStart = 0;
    REFERENCE_TIME m_selEnd = 0;
    std::optional<REFERENCE_TIME> m_excerptStart;
    QString m_excerptText;
    Ranges m_segments;
    int m_currentSegment = -1;
    Ranges m_silences;
    bool m_eachChannel = false;

    Drag m_drag = Drag::None;
    REFERENCE_TIME m_dragTime = 0; // where the mark being dragged is now

    // The columns of the range shown, per lane drawn; rebuilt when the range, the size or the data change.
    std::vector<std::vector<Waveform::Column>> m_columns;
    bool m_columnsValid = false;
    // The detail decode asked for: its range and the span shown when it was asked.
    REFERENCE_TIME m_detailFrom = 0;
    REFERENCE_TIME m_detailTo = 0;
    REFERENCE_TIME m_detailSpan = 0;
    QTimer *m_detailTimer = nullptr;
};
