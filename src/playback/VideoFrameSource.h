#pragma once

#include "core/PlaybackHandle.h"

#include <QEvent>
#include <QSize>

#include <mutex>

class QObject;
typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

// The video sink that brings the pictures into the program's window: an appsink that takes RGBx pictures
// (playbin converts and scales into it) and keeps the latest one for the UI thread. The streaming thread
// copies each picture into the slot under the mutex and posts one notice; the UI thread takes the picture.
// While the graph is paused nothing arrives but the preroll picture of each seek, so nothing runs.
class VideoFrameSource final : public IPlaybackVideo {
public:
    VideoFrameSource();
    ~VideoFrameSource() override;

    VideoFrameSource(const VideoFrameSource &) = delete;
    VideoFrameSource &operator=(const VideoFrameSource &) = delete;

    // The appsink for playbin's video-sink (the source keeps a reference); null when it cannot be made.
    GstElement *sink() const { return m_sink; }

    // Set by the graph once the file is rendered.
    void setKind(Kind kind);

    Kind kind() const override;
    QSize displaySize() const override;
    void setFrameReceiver(QObject *receiver, QEvent::Type type) override;
    TVideoFrame takeFrame() override;

private:
    friend struct VideoFrameSourceCallbacks; // GStreamer's callbacks, in the source file
    bool wantPreroll(); // takes the flag below
    void flushed();
    void deliver(GstSample *sample); // on the streaming thread
    void postNoticeLocked();

    GstElement *m_sink = nullptr; // a reference of our own

    mutable std::mutex m_mutex; // guards everything below
    Kind m_kind = Kind::None;
    TVideoFrame m_frame;
    quint64 m_serial = 0;
    QObject *m_receiver = nullptr;
    QEvent::Type m_type = QEvent::None;
    bool m_noticePending = false; // a notice is posted and its picture not taken yet
    // The next preroll picture is the one at the position: the first, and the first after each flushing seek.
    // A pause while playing prerolls the picture that comes next, before its time, which is not shown.
    bool m_prerollWanted = true;
};
