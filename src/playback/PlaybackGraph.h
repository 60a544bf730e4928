#pragma once

#include "core/GraphEvents.h"
#include "core/HResult.h"
#include "core/PlaybackHandle.h"

#include <QEvent>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QObject;
class VideoFrameSource;
typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

// The playback graph of one file, over GStreamer's playbin. Created empty; RenderFile builds the whole
// chain for a file and prerolls it. The last reference's release stops playback, joins GStreamer's
// threads and frees everything; no event is posted after that.
//
// The reason for a refused file is the system's text when the file cannot be read, else the message of
// the first GStreamer error posted while the file was being rendered (e.g. "Could not determine type of
// stream."); a file that neither prerolls nor fails in time has none.
//
// Sinks: the environment variables QUORVANE_AUDIO_SINK and QUORVANE_VIDEO_SINK, when set, hold a
// GStreamer bin description (e.g. "fakesink sync=true") used instead of autoaudiosink and of the program's
// own video sink, which hands the pictures to the window (QueryVideo) instead of opening a window of its own.
//
// All methods are called on the UI thread; GStreamer's threads reach the object only through the event
// queue (guarded by a mutex) and the preroll and seek completion signals.
class PlaybackGraph final : public IPlaybackGraph,
                            public IPlaybackSeeking,
                            public std::enable_shared_from_this<PlaybackGraph> {
public:
    // An empty graph, or null with *result set when it cannot be created.
    static std::shared_ptr<PlaybackGraph> create(HResult *result = nullptr);
    ~PlaybackGraph() override;

    PlaybackGraph(const PlaybackGraph &) = delete;
    PlaybackGraph &operator=(const PlaybackGraph &) = delete;

    std::shared_ptr<IPlaybackSeeking> QuerySeeking() override;
    std::shared_ptr<IPlaybackVideo> QueryVideo() override;

    // Builds the playback chain for a local file and prerolls it (the graph ends paused at 0). Fails with
    // VFW_E_CANNOT_RENDER, within a bounded wait, for a file that is missing, empty, not a playable format or
    // too damaged to start; VFW_S_PARTIAL_RENDER when some stream has no decoder but the rest plays. A graph whose
    // render failed stays stopped: Pause and Run fail and seeks do nothing.
    HResult RenderFile(const QString &fileName) override;
    QString renderFailureReason() const override;

    HResult Pause() override;
    HResult Run() override;

    // The graph's state; while a transition is under way, waits at most timeoutMs and reports its target.
    FILTER_STATE GetState(int timeoutMs) override;

    // Seeks exactly to `current` (100-ns units), leaving the stop position alone (a `current` beyond it
    // clears it: the pipeline cannot start after its stop), and waits (bounded) until the pipeline has taken
    // the new position, so that GetCurrentPosition reads that position.
    void SetPositions(REFERENCE_TIME current) override;
    // The same with a new stop position: the pipeline's segment ends there, so playing reaches the end of
    // the stream (EC_COMPLETE) at `stop`, clipped to the sample. NoStopPosition plays to the end of the file.
    void SetPositionsAndStop(REFERENCE_TIME current, REFERENCE_TIME stop) override;
    // The current position; the last known one while the pipeline cannot answer.
    REFERENCE_TIME GetCurrentPosition() override;
    // The file's length, known once RenderFile succeeded; 0 before.
    REFERENCE_TIME GetDuration() override;

    // From now on, posts one GraphNotifyEvent of `type` to `receiver` per queued event. A null
    // receiver stops the posting. The receiver must outlive the graph or be unregistered first.
    HResult SetNotifyWindow(QObject *receiver, QEvent::Type type, qintptr instanceData) override;
    // Takes the oldest queued event, waiting at most timeoutMs for one; E_ABORT when there is none.
    HResult GetEvent(long *code, qintptr *param1, qintptr *param2, int timeoutMs) override;
    HResult FreeEventParams(long code, qintptr param1, qintptr param2) override;

    // Diagnostics: the number of audio and video streams that reach the sinks, and the pipeline itself.
    int audioStreamCount() const;
    int videoStreamCount() const;
    GstElement *pipeline() const { return m_pipeline; }

private:
    enum class RenderState {
        Empty,    // no file given yet
        Rendered, // prerolled; plays, pauses, seeks
        Failed,   // the file was refused; the pipeline stays in NULL
    };

    explicit PlaybackGraph(GstElement *pipeline);
    static int onBusMessage(GstBus *bus, GstMessage *message, void *self);
    void handleBusMessage(GstMessage *message);
    struct Progress {
        std::uint64_t asyncDone;
        std::uint64_t errors;
    };
    Progress progress();
    // Waits until the pipeline completes a state change or seek begun after `seen`; false on an error or
    // when the time runs out.
    bool waitForAsyncDone(Progress seen, int timeoutMs);
    // The sink that the environment variable describes; null when it is unset or unusable.
    static GstElement *sinkFromEnvironment(const char *envName, const char *fallbackName);
    void seek(REFERENCE_TIME current, bool setStop, REFERENCE_TIME stop);

    GstElement *m_pipeline = nullptr; // owned
    std::unique_ptr<VideoFrameSource> m_video;
    std::atomic<RenderState> m_renderState = RenderState::Empty; // written on the UI thread only
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_lastPosition = 0;
    REFERENCE_TIME m_stop = NoStopPosition; // the stop position of the last seek that set one

    GraphEventQueue m_events;
    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::uint64_t m_asyncDoneCount = 0;
    std::uint64_t m_errorCount = 0;
    bool m_missingDecoder = false;
    bool m_missingVideoDecoder = false;
    QString m_renderFailureReason;
};
