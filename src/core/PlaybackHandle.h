#pragma once

#include "core/GraphEvents.h"
#include "core/HResult.h"
#include "core/MediaTime.h"

#include <QByteArray>
#include <QEvent>
#include <QSize>
#include <QString>

#include <algorithm>
#include <memory>

class QObject;
class IPlaybackSeeking;
class IPlaybackVideo;

// The playback graph of one file, as the editing core and the playback commands see it. Created empty;
// RenderFile builds the whole chain for a file. Releasing the last reference ends playback and frees
// everything; no event is posted after that. All calls on the UI thread.
class IPlaybackGraph {
public:
    virtual ~IPlaybackGraph() = default;

    // The same graph's seeking interface, sharing its ownership; null when it has none.
    virtual std::shared_ptr<IPlaybackSeeking> QuerySeeking() = 0;
    // The pictures of the file's video, sharing the graph's ownership; null for a graph that hands none to
    // the program (then a video, if any, goes to a sink of the graph's own).
    virtual std::shared_ptr<IPlaybackVideo> QueryVideo() { return nullptr; }

    // Builds the playback chain for a file and leaves the graph paused at 0. A failure code means that the
    // file was refused; then renderFailureReason says why and the graph stays stopped (Pause and Run fail).
    // Every success code is a success, also VFW_S_PARTIAL_RENDER (some stream has no decoder).
    virtual HResult RenderFile(const QString &fileName) = 0;
    // Why the last RenderFile refused the file, in the words of the system or of the media framework
    // (one or more lines, no full stop added); empty when it gave no reason or did not refuse.
    virtual QString renderFailureReason() const = 0;

    virtual HResult Pause() = 0;
    virtual HResult Run() = 0;
    // The graph's state; while a transition is under way, waits at most timeoutMs and reports its target.
    virtual FILTER_STATE GetState(int timeoutMs) = 0;

    // From now on, posts one GraphNotifyEvent of `type` to `receiver` per queued event; a null receiver
    // stops the posting. The receiver must outlive the graph or be unregistered first.
    virtual HResult SetNotifyWindow(QObject *receiver, QEvent::Type type, qintptr instanceData) = 0;
    // Takes the oldest queued event, waiting at most timeoutMs for one; E_ABORT when there is none.
    virtual HResult GetEvent(long *code, qintptr *param1, qintptr *param2, int timeoutMs) = 0;
    virtual HResult FreeEventParams(long code, qintptr param1, qintptr param2) = 0;
};

// The seeking half of the playback graph that the editing core sees.
class IPlaybackSeeking {
public:
    virtual ~IPlaybackSeeking() = default;
    // Absolute seek of the current position; the stop position is left alone, unless `current` lies beyond
    // it: then playback runs to the end of the file again. The result is ignored.
    virtual void SetPositions(REFERENCE_TIME current) = 0;
    // Absolute seek of the current and the stop position: playing, the graph ends its stream (EC_COMPLETE)
    // on reaching `stop`, exactly there. NoStopPosition lets it run to the end of the file. The result is
    // ignored.
    static constexpr REFERENCE_TIME NoStopPosition = -1;
    virtual void SetPositionsAndStop(REFERENCE_TIME current, REFERENCE_TIME stop) = 0;
    virtual REFERENCE_TIME GetCurrentPosition() = 0;
    virtual REFERENCE_TIME GetDuration() = 0;
};

// One decoded picture: `height` rows of `width` pixels, `stride` bytes apart, 4 bytes a pixel in the order
// red, green, blue, unused (QImage::Format_RGBX8888). A null frame has no pixels.
struct TVideoFrame {
    QByteArray pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    QSize pixelAspect{1, 1};  // width : height of one pixel
    REFERENCE_TIME time = -1; // the frame's start in the file's time; -1 unknown
    quint64 serial = 0;       // counts the frames the graph has delivered, from 1

    bool isNull() const { return pixels.isEmpty(); }
    // The picture's size as it is meant to be seen: its width corrected by the pixel aspect.
    QSize displaySize() const
    {
        if (width <= 0 || height <= 0)
            return {};
        if (pixelAspect.width() <= 0 || pixelAspect.height() <= 0)
            return {width, height};
        const qint64 shown = (qint64(width) * pixelAspect.width() + pixelAspect.height() / 2) / pixelAspect.height();
        return {int(std::max<qint64>(1, shown)), height};
    }
};

// The video half of a playback graph: the latest picture, kept for the program, and a notice when a new one
// arrives. GStreamer's threads deliver pictures; the program takes them on the UI thread.
class IPlaybackVideo {
public:
    enum class Kind {
        None,      // the file has no video stream
        Frames,    // its pictures arrive here
        NoDecoder, // it has a video stream but no decoder is installed for it
    };
    virtual ~IPlaybackVideo() = default;

    // Known once the file is rendered.
    virtual Kind kind() const = 0;
    // The picture's display size (pixel aspect applied) once the first picture is decoded; empty before.
    virtual QSize displaySize() const = 0;
    // From now on, posts one QEvent of `type` to `receiver` when a picture arrives that has not been taken
    // yet (at once when one is waiting); no further notice until takeFrame. A null receiver stops the notices.
    // The receiver must outlive the graph or be unregistered first.
    virtual void setFrameReceiver(QObject *receiver, QEvent::Type type) = 0;
    // The latest picture (null when none has come yet); allows the next notice.
    virtual TVideoFrame takeFrame() = 0;
};
