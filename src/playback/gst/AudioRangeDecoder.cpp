#include "playback/gst/AudioRangeDecoder.h"

#include "playback/gst/GstHandles.h"
#include "playback/gst/GstSetup.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstring>
#include <memory>

namespace QuorvaneGst {

namespace {

// How long one wait may block before the cancel flag is looked at again.
constexpr GstClockTime PollInterval = 10 * GST_MSECOND;

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
constexpr const char *SinkCaps = "audio/x-raw,format=F32LE,layout=interleaved";
#else
constexpr const char *SinkCaps = "audio/x-raw,format=F32BE,layout=interleaved";
#endif

bool capsNameStartsWith(const GstCaps *caps, const char *prefix)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return false;
    const gchar *name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    return name && g_str_has_prefix(name, prefix);
}

// True when some demuxer takes these caps: a container, whose streams still have to be found.
bool isContainer(GstCaps *caps)
{
    GList *demuxers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
    GList *matching = gst_element_factory_list_filter(demuxers, caps, GST_PAD_SINK, FALSE);
    const bool found = matching != nullptr;
    gst_plugin_feature_list_free(matching);
    gst_plugin_feature_list_free(demuxers);
    return found;
}

QString messageText(GstMessage *message)
{
    GError *rawError = nullptr;
    gchar *rawDebug = nullptr;
    gst_message_parse_error(message, &rawError, &rawDebug);
    ErrorPtr error(rawError);
    CharPtr debug(rawDebug);
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace

AudioRangeDecoder::AudioRangeDecoder(const QString &fileName, const std::atomic<bool> *cancel)
    : m_cancel(cancel)
    , m_fileName(fileName)
{
    ensureInitialized();
}

AudioRangeDecoder::~AudioRangeDecoder()
{
    if (!m_pipeline)
        return;
    // Going to NULL joins the streaming threads; only then may the pipeline go.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
}

AudioRangeDecoder::Result AudioRangeDecoder::pollBus(int timeoutMs, const std::function<bool(GstMessage *)> &until)
{
    ObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline));
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (cancelled())
            return Result::Cancelled;
        MessagePtr message(gst_bus_timed_pop(bus.get(), PollInterval));
        if (message) {
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
                m_failure = messageText(message.get());
                return Result::Failed;
            }
            if (until(message.get()))
                return Result::Ok;
        } else if (until(nullptr)) {
            return Result::Ok;
        }
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) {
            m_failure = QStringLiteral("timed out");
            return Result::Failed;
        }
    }
}

AudioRangeDecoder::Result AudioRangeDecoder::open(int timeoutMs)
{
    if (m_pipeline)
        return Result::Failed;
    GError *rawError = nullptr;
    CharPtr uri(gst_filename_to_uri(QFile::encodeName(m_fileName).constData(), &rawError));
    ErrorPtr error(rawError);
    if (!uri || !QFile::exists(m_fileName)) {
        m_failure = QStringLiteral("no such file");
        return Result::Failed;
    }

    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    GstElement *source = gst_element_factory_make("uridecodebin", nullptr);
    m_convert = gst_element_factory_make("audioconvert", nullptr);
    m_sink = gst_element_factory_make("appsink", nullptr);
    if (!source || !m_convert || !m_sink) {
        for (GstElement *e : {source, m_convert, m_sink})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        m_convert = m_sink = nullptr;
        m_failure = QStringLiteral("GStreamer elements missing");
        return Result::Failed;
    }
    CapsPtr caps(gst_caps_from_string(SinkCaps));
    // The sink never waits for a clock, and holds only a few buffers so that the decoder waits for us.
    g_object_set(m_sink, "caps", caps.get(), "sync", FALSE, "max-buffers", 16u, "drop", FALSE, "emit-signals", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    g_object_set(source, "uri", uri.get(), nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), source, m_convert, m_sink, nullptr);
    if (!gst_element_link(m_convert, m_sink)) {
        m_failure = QStringLiteral("cannot link audioconvert");
        return Result::Failed;
    }
    g_signal_connect(source, "autoplug-continue", G_CALLBACK(&AudioRangeDecoder::onAutoplugContinue), this);
    g_signal_connect(source, "pad-added", G_CALLBACK(&AudioRangeDecoder::onPadAdded), this);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(&AudioRangeDecoder::onNoMorePads), this);

    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The error message on the bus says why.
        pollBus(0, [](GstMessage *) { return true; });
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("cannot start");
        return Result::Failed;
    }
    bool noAudio = false;
    const Result prerolled = pollBus(timeoutMs, [&](GstMessage *message) {
        if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE
            && GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline))
            return true;
        // Every stream is out and none is sound: the sink would wait for ever.
        if (m_noMorePads && !m_audioLinked) {
            noAudio = true;
            return true;
        }
        return false;
    });
    if (prerolled != Result::Ok)
        return prerolled;
    if (noAudio)
        return Result::NoAudio;

    ObjectPtr<GstPad> pad(gst_element_get_static_pad(m_sink, "sink"));
    CapsPtr current(gst_pad_get_current_caps(pad.get()));
    if (!current || gst_caps_get_size(current.get()) == 0) {
        m_failure = QStringLiteral("no audio format");
        return Result::Failed;
    }
    const GstStructure *s = gst_caps_get_structure(current.get(), 0);
    if (!gst_structure_get_int(s, "rate", &m_rate) || !gst_structure_get_int(s, "channels", &m_channels)
        || m_rate <= 0 || m_channels <= 0) {
        m_failure = QStringLiteral("no audio format");
        return Result::Failed;
    }
    gint64 duration = -1;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        m_durationNs = duration;
    return Result::Ok;
}

bool AudioRangeDecoder::seek(gint64 startNs, gint64 stopNs)
{
    if (!m_pipeline)
        return false;
    m_nextFrame = -1;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    return gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, std::max<gint64>(startNs, 0),
                            stopNs >= 0 ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                            stopNs >= 0 ? stopNs : gint64(GST_CLOCK_TIME_NONE));
}

AudioRangeDecoder::Result AudioRangeDecoder::run(const Consumer &consume)
{
    if (!m_pipeline || m_rate <= 0)
        return Result::Failed;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return Result::Failed;
    ObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline));
    int sinceBusCheck = 0;
    for (;;) {
        if (cancelled())
            return Result::Cancelled;
        GstSample *rawSample = nullptr;
        g_signal_emit_by_name(m_sink, "try-pull-sample", PollInterval, &rawSample);
        std::unique_ptr<GstSample, MiniObjectUnref> sample(rawSample);
        if (!sample || ++sinceBusCheck >= 64) {
            sinceBusCheck = 0;
            // Drains the bus, which nothing else reads; an error ends the decode.
            while (MessagePtr message{gst_bus_pop(bus.get())}) {
                if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
                    m_failure = messageText(message.get());
                    return Result::Failed;
                }
            }
        }
        if (!sample) {
            gboolean eos = FALSE;
            g_object_get(m_sink, "eos", &eos, nullptr);
            if (eos)
                return Result::Ok;
            continue;
        }

        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        const GstSegment *segment = gst_sample_get_segment(sample.get());
        const GstCaps *caps = gst_sample_get_caps(sample.get());
        if (!buffer || !caps || gst_caps_get_size(caps) == 0)
            continue;
        int rate = 0, channels = 0;
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        // A chained file whose later part has another format: that part is left out rather than misdrawn.
        if (!gst_structure_get_int(s, "rate", &rate) || !gst_structure_get_int(s, "channels", &channels)
            || rate != m_rate || channels != m_channels)
            continue;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            continue;
        const qint64 frames = qint64(map.size / (sizeof(float) * size_t(channels)));
        qint64 frame = m_nextFrame;
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts) && segment) {
            const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
            if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
                const auto atPts = qint64(std::llround(double(streamTime) * m_rate / double(GST_SECOND)));
                // Timestamps are rounded to nanoseconds: a frame or two of jitter is not a gap. Beyond that the
                // timestamp wins, as it does for the player: a file whose granules claim more time than its
                // samples fill (ogmmerge's MP3 at 22.05 kHz) shows its sound where it plays, with holes between.
                if (m_nextFrame < 0 || GST_BUFFER_IS_DISCONT(buffer) || std::llabs(atPts - m_nextFrame) > 2)
                    frame = atPts;
            }
        }
        if (frame < 0)
            frame = 0;
        // The buffer's memory is aligned for floats (GStreamer's default allocator).
        const bool more = consume(reinterpret_cast<const float *>(map.data), frames, frame);
        gst_buffer_unmap(buffer, &map);
        m_nextFrame = frame + frames;
        if (!more)
            return Result::Ok;
    }
}

gboolean AudioRangeDecoder::onAutoplugContinue(GstElement *, GstPad *, GstCaps *caps, gpointer)
{
    // Sound is decoded; a container is opened; anything else (video, text) is exposed undecoded.
    return capsNameStartsWith(caps, "audio/") || isContainer(caps);
}

void AudioRangeDecoder::onPadAdded(GstElement *bin, GstPad *pad, gpointer data)
{
    auto *self = static_cast<AudioRangeDecoder *>(data);
    CapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (capsNameStartsWith(caps.get(), "audio/x-raw") && !self->m_audioLinked.exchange(true)) {
        ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(self->m_convert, "sink"));
        if (gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK)
            return;
        self->m_audioLinked = false;
    }
    // Streams that are not drawn still have to flow, or the demuxer would stop for want of a consumer.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(bin));
    if (!pipeline) {
        gst_object_unref(gst_object_ref_sink(sink));
        return;
    }
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
    gst_pad_link(pad, sinkPad.get());
    gst_object_unref(pipeline);
}

void AudioRangeDecoder::onNoMorePads(GstElement *, gpointer data)
{
    static_cast<AudioRangeDecoder *>(data)->m_noMorePads = true;
}

} // namespace QuorvaneGst
