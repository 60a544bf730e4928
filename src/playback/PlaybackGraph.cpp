#include "playback/PlaybackGraph.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "playback/gst/GstHandles.h"
#include "playback/gst/GstSetup.h"
#include "playback/VideoFrameSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QtDebug>

#include <gst/gst.h>

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

using namespace QuorvaneGst;

namespace {

// A file that prerolls in neither time is treated as unplayable, so that a bad file never freezes the window.
constexpr int RenderTimeoutMs = 15000;
// A seek of a local file completes in milliseconds; the bound only guards against a stuck pipeline.
constexpr int SeekTimeoutMs = 2000;

constexpr gint64 NsPerRefTime = 100;

FILTER_STATE toFilterState(GstState state)
{
    switch (state) {
    case GST_STATE_PLAYING: return State_Running;
    case GST_STATE_PAUSED: return State_Paused;
    default: return State_Stopped;
    }
}

} // namespace

std::shared_ptr<PlaybackGraph> PlaybackGraph::create(HResult *result)
{
    ensureInitialized();
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        if (result)
            *result = REGDB_E_CLASSNOTREG;
        return nullptr;
    }
    if (result)
        *result = S_OK;
    return std::shared_ptr<PlaybackGraph>(new PlaybackGraph(playbin));
}

PlaybackGraph::PlaybackGraph(GstElement *pipeline)
    : m_pipeline(GST_ELEMENT(gst_object_ref_sink(pipeline)))
    , m_video(std::make_unique<VideoFrameSource>())
{
    GstElement *audio = sinkFromEnvironment("QUORVANE_AUDIO_SINK", "autoaudiosink");
    if (!audio)
        audio = gst_element_factory_make("autoaudiosink", nullptr);
    if (audio)
        g_object_set(m_pipeline, "audio-sink", audio, nullptr);
    // The pictures go into the window; a sink of its own would open a window beside it.
    GstElement *video = sinkFromEnvironment("QUORVANE_VIDEO_SINK", "the window");
    if (video)
        m_video.reset();
    else if (m_video->sink())
        video = m_video->sink();
    else
        video = gst_element_factory_make("autovideosink", nullptr);
    if (video)
        g_object_set(m_pipeline, "video-sink", video, nullptr);

    ObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline));
    gst_bus_set_sync_handler(bus.get(), reinterpret_cast<GstBusSyncHandler>(&PlaybackGraph::onBusMessage), this,
                             nullptr);
}

PlaybackGraph::~PlaybackGraph()
{
    m_events.setReceiver(nullptr, QEvent::None, 0);
    if (m_video)
        m_video->setFrameReceiver(nullptr, QEvent::None);
    // Going to NULL joins every streaming thread; only then can the bus handler go.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    ObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_object_unref(m_pipeline);
}

GstElement *PlaybackGraph::sinkFromEnvironment(const char *envName, const char *fallbackName)
{
    const QByteArray description = qgetenv(envName);
    if (description.isEmpty())
        return nullptr;
    GError *rawError = nullptr;
    GstElement *sink = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
    ErrorPtr error(rawError);
    if (!sink)
        qWarning("%s: cannot use \"%s\" (%s); using %s", envName, description.constData(),
                 error ? error->message : "?", fallbackName);
    return sink;
}

int PlaybackGraph::onBusMessage(GstBus *, GstMessage *message, void *self)
{
    static_cast<PlaybackGraph *>(self)->handleBusMessage(message);
    // Nobody pops the bus: every message is handled here and dropped.
    return GST_BUS_DROP;
}

// Runs on GStreamer's threads.
void PlaybackGraph::handleBusMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        m_events.push({EC_COMPLETE, 0, 0});
        break;
    case GST_MESSAGE_ERROR: {
        GError *rawError = nullptr;
        gst_message_parse_error(message, &rawError, nullptr);
        ErrorPtr error(rawError);
        std::lock_guard lock(m_mutex);
        ++m_errorCount;
        // The first error of a refused file names the cause; those after it are its consequences.
        if (m_renderState != RenderState::Rendered && m_renderFailureReason.isEmpty() && error)
            m_renderFailureReason = QString::fromUtf8(error->message);
        if (m_renderState == RenderState::Rendered)
            m_events.push({EC_ERRORABORT, static_cast<qintptr>(static_cast<std::int32_t>(E_FAIL.code())), 0});
        m_changed.notify_all();
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            std::lock_guard lock(m_mutex);
            ++m_asyncDoneCount;
            m_changed.notify_all();
        }
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "missing-plugin")) {
            // The detail of a missing decoder is the caps of the stream it would decode.
            GstCaps *rawCaps = nullptr;
            const gchar *type = gst_structure_get_string(s, "type");
            if (type && g_str_equal(type, "decoder"))
                gst_structure_get(s, "detail", GST_TYPE_CAPS, &rawCaps, nullptr);
            CapsPtr caps(rawCaps);
            const bool video = caps && gst_caps_get_size(caps.get()) > 0
                && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "video/");
            std::lock_guard lock(m_mutex);
            m_missingDecoder = true;
            m_missingVideoDecoder = m_missingVideoDecoder || video;
        }
        break;
    }
    default:
        break;
    }
}

PlaybackGraph::Progress PlaybackGraph::progress()
{
    std::lock_guard lock(m_mutex);
    return {m_asyncDoneCount, m_errorCount};
}

bool PlaybackGraph::waitForAsyncDone(Progress seen, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_asyncDoneCount != seen.asyncDone || m_errorCount != seen.errors; });
    return m_asyncDoneCount != seen.asyncDone && m_errorCount == seen.errors;
}

HResult PlaybackGraph::RenderFile(const QString &fileName)
{
    if (m_renderState != RenderState::Empty)
        return E_FAIL;
    m_renderState = RenderState::Failed;

    // GStreamer would report a file it cannot read only as "Resource not found." or "Could not open
    // resource for reading.": the system says why.
    // Non-blocking, so that a FIFO does not hang the window here.
    const int fd = ::open(fileNameBytes(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString reason = qt_error_string(errno);
        std::lock_guard lock(m_mutex);
        m_renderFailureReason = reason;
        return VFW_E_CANNOT_RENDER;
    }
    ::close(fd);
    GError *rawError = nullptr;
    CharPtr uri(gst_filename_to_uri(fileNameBytes(fileName).constData(), &rawError));
    ErrorPtr error(rawError);
    if (!uri) {
        std::lock_guard lock(m_mutex);
        m_renderFailureReason = error ? QString::fromUtf8(error->message) : QString();
        return VFW_E_CANNOT_RENDER;
    }
    g_object_set(m_pipeline, "uri", uri.get(), nullptr);

    const Progress seen = progress();
    const GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    bool prerolled = change == GST_STATE_CHANGE_SUCCESS
        || (change == GST_STATE_CHANGE_ASYNC && waitForAsyncDone(seen, RenderTimeoutMs));
    // An element may fail after the pipeline has prerolled (a stream that turns out undecodable).
    if (progress().errors != seen.errors)
        prerolled = false;
    if (!prerolled) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        return VFW_E_CANNOT_RENDER;
    }

    m_renderState = RenderState::Rendered;
    gint64 durationNs = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &durationNs) && durationNs > 0)
        m_duration = durationNs / NsPerRefTime;

    // playbin answers under its own lock, which a streaming thread may hold while it posts to the bus.
    const bool video = videoStreamCount() > 0;
    std::lock_guard lock(m_mutex);
    if (m_video) {
        if (video)
            m_video->setKind(IPlaybackVideo::Kind::Frames);
        else if (m_missingVideoDecoder)
            m_video->setKind(IPlaybackVideo::Kind::NoDecoder);
    }
    return m_missingDecoder ? VFW_S_PARTIAL_RENDER : S_OK;
}

std::shared_ptr<IPlaybackSeeking> PlaybackGraph::QuerySeeking() { return shared_from_this(); }

std::shared_ptr<IPlaybackVideo> PlaybackGraph::QueryVideo()
{
    if (!m_video)
        return nullptr;
    return std::shared_ptr<IPlaybackVideo>(shared_from_this(), m_video.get());
}

QString PlaybackGraph::renderFailureReason() const
{
    std::lock_guard lock(m_mutex);
    return m_renderState == RenderState::Rendered ? QString() : m_renderFailureReason;
}

HResult PlaybackGraph::Pause()
{
    if (m_renderState != RenderState::Rendered)
        return E_FAIL;
    return gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                                                          : S_OK;
}

HResult PlaybackGraph::Run()
{
    if (m_renderState != RenderState::Rendered)
        return E_FAIL;
    return gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL
                                                                                           : S_OK;
}

FILTER_STATE PlaybackGraph::GetState(int timeoutMs)
{
    if (m_renderState != RenderState::Rendered)
        return State_Stopped;
    GstState current = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn result =
        gst_element_get_state(m_pipeline, &current, &pending, GstClockTime(std::max(timeoutMs, 0)) * GST_MSECOND);
    if (result == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING)
        return toFilterState(pending);
    return toFilterState(current);
}

void PlaybackGraph::SetPositions(REFERENCE_TIME current)
{
    // GStreamer refuses a segment that starts after its stop.
    if (m_stop != NoStopPosition && current > m_stop)
        seek(current, true, NoStopPosition);
    else
        seek(current, false, NoStopPosition);
}

void PlaybackGraph::SetPositionsAndStop(REFERENCE_TIME current, REFERENCE_TIME stop)
{
    if (stop != NoStopPosition)
        stop = std::max(stop, std::max<REFERENCE_TIME>(current, 0));
    seek(current, true, stop);
}

void PlaybackGraph::seek(REFERENCE_TIME current, bool setStop, REFERENCE_TIME stop)
{
    if (m_renderState != RenderState::Rendered)
        return;
    current = std::max<REFERENCE_TIME>(current, 0);
    const Progress seen = progress();
    // A key-unit seek lands on an Ogg page boundary before the target, so a small step forward would
    // never move: the seek is exact.
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const GstSeekType stopType = setStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE;
    const gint64 stopNs = setStop && stop != NoStopPosition ? stop * NsPerRefTime : gint64(GST_CLOCK_TIME_NONE);
    if (!gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, current * NsPerRefTime,
                          stopType, stopNs))
        return;
    if (setStop)
        m_stop = stop;
    // Until the flushing seek has prerolled again the position query fails or answers the old position.
    if (waitForAsyncDone(seen, SeekTimeoutMs))
        m_lastPosition = current;
}

REFERENCE_TIME PlaybackGraph::GetCurrentPosition()
{
    if (m_renderState != RenderState::Rendered)
        return m_lastPosition;
    gint64 positionNs = 0;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &positionNs) && positionNs >= 0)
        m_lastPosition = positionNs / NsPerRefTime;
    // The sink's clock can run a fraction of a millisecond past the last sample before the end of the
    // stream arrives; the position never lies beyond the end of the media.
    const REFERENCE_TIME duration = GetDuration();
    if (duration > 0 && m_lastPosition > duration)
        m_lastPosition = duration;
    return m_lastPosition;
}

REFERENCE_TIME PlaybackGraph::GetDuration()
{
    if (m_renderState == RenderState::Rendered && m_duration <= 0) {
        gint64 durationNs = 0;
        if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &durationNs) && durationNs > 0)
            m_duration = durationNs / NsPerRefTime;
    }
    return m_duration;
}

HResult PlaybackGraph::SetNotifyWindow(QObject *receiver, QEvent::Type type, qintptr instanceData)
{
    m_events.setReceiver(receiver, type, instanceData);
    return S_OK;
}

HResult PlaybackGraph::GetEvent(long *code, qintptr *param1, qintptr *param2, int timeoutMs)
{
    const auto event = m_events.take(timeoutMs);
    if (!event)
        return E_ABORT;
    *code = event->code;
    *param1 = event->param1;
    *param2 = event->param2;
    return S_OK;
}

HResult PlaybackGraph::FreeEventParams(long, qintptr, qintptr)
{
    // Event parameters are plain numbers: nothing to free.
    return S_OK;
}

int PlaybackGraph::audioStreamCount() const
{
    gint count = 0;
    g_object_get(m_pipeline, "n-audio", &count, nullptr);
    return count;
}

int PlaybackGraph::videoStreamCount() const
{
    gint count = 0;
    g_object_get(m_pipeline, "n-video", &count, nullptr);
    return count;
}
