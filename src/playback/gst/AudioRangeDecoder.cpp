#include "playback/gst/AudioRangeDecoder.h"

#include "core/FileNames.h"
#include "playback/gst/GstHandles.h"
#include "playback/gst/GstSetup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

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
    if (!isRegularFile(m_fileName)) {
        m_failure = QStringLiteral("no such file");
        return Result::Failed;
    }

    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    // parsebin rather than decodebin: decodebin puts a queue (and a thread) between the demuxer and each
    // decoder, and the hand-over of every packet costs a third of the decoding time. Here the whole chain
    // runs on the demuxer's thread, and only the sound gets a decoder.
    GstElement *file = gst_element_factory_make("filesrc", nullptr);
    GstElement *parse = gst_element_factory_make("parsebin", nullptr);
    m_convert = gst_element_factory_make("audioconvert", nullptr);
    m_sink = gst_element_factory_make("appsink", nullptr);
    if (!file || !parse || !m_convert || !m_sink) {
        for (GstElement *e : {file, parse, m_convert, m_sink})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        m_convert = m_sink = nullptr;
        m_failure = QStringLiteral("GStreamer elements missing");
        return Result::Failed;
    }
    CapsPtr caps(gst_caps_from_string(SinkCaps));
    // The sink never waits for a clock; each buffer is handed to the consumer on the streaming thread.
    g_object_set(m_sink, "caps", caps.get(), "sync", FALSE, "max-buffers", 1u, "drop", FALSE, "emit-signals", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    g_object_set(file, "location", fileNameBytes(m_fileName).constData(), nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), file, parse, m_convert, m_sink, nullptr);
    if (!gst_element_link(file, parse) || !gst_element_link(m_convert, m_sink)) {
        m_failure = QStringLiteral("cannot link the pipeline");
        return Result::Failed;
    }
    g_signal_connect(parse, "autoplug-continue", G_CALLBACK(&AudioRangeDecoder::onAutoplugContinue), this);
    g_signal_connect(parse, "pad-added", G_CALLBACK(&AudioRangeDecoder::onPadAdded), this);
    g_signal_connect(parse, "no-more-pads", G_CALLBACK(&AudioRangeDecoder::onNoMorePads), this);
    g_signal_connect(m_sink, "new-sample", G_CALLBACK(&AudioRangeDecoder::onNewSample), this);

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
        // Every stream is out (or has ended) and none is sound: the sink would wait for ever.
        if (!m_audioLinked && (m_noMorePads || (m_droppedPads > 0 && m_droppedEnded == m_droppedPads))) {
            noAudio = true;
            return true;
        }
        return false;
    });
    if (prerolled != Result::Ok)
        return prerolled;
    if (noAudio) {
        if (!m_undecodableAudio)
            return Result::NoAudio;
        m_failure = QStringLiteral("no decoder for the sound");
        return Result::Failed;
    }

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

QStringList AudioRangeDecoder::elementClasses() const
{
    QStringList classes;
    if (!m_pipeline)
        return classes;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(m_pipeline));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            if (GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item))))
                classes.append(QString::fromUtf8(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)));
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            classes.clear();
            gst_iterator_resync(it);
            break;
        default: more = false; break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return classes;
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
    {
        std::lock_guard lock(m_consumeMutex);
        m_consumer = &consume;
        m_consumerDone = false;
    }
    g_object_set(m_sink, "emit-signals", TRUE, nullptr);
    Result result = Result::Ok;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        result = Result::Failed;
    ObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline));
    while (result == Result::Ok) {
        if (cancelled()) {
            result = Result::Cancelled;
            break;
        }
        {
            std::lock_guard lock(m_consumeMutex);
            if (m_consumerDone)
                break;
        }
        MessagePtr message(gst_bus_timed_pop(bus.get(), PollInterval));
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            m_failure = messageText(message.get());
            result = Result::Failed;
            break;
        }
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
            break;
        // The sound may end before a stream that is not decoded: then only the sink says so.
        gboolean eos = FALSE;
        g_object_get(m_sink, "eos", &eos, nullptr);
        if (eos)
            break;
    }
    std::lock_guard lock(m_consumeMutex);
    m_consumer = nullptr;
    m_consumerDone = true;
    return result;
}

GstFlowReturn AudioRangeDecoder::onNewSample(GstElement *sink, gpointer self)
{
    GstSample *rawSample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &rawSample);
    std::unique_ptr<GstSample, MiniObjectUnref> sample(rawSample);
    if (!sample)
        return GST_FLOW_EOS;
    return static_cast<AudioRangeDecoder *>(self)->handleSample(sample.get());
}

// Runs on the streaming thread.
GstFlowReturn AudioRangeDecoder::handleSample(GstSample *sample)
{
    std::lock_guard lock(m_consumeMutex);
    if (!m_consumer || m_consumerDone || cancelled())
        return GST_FLOW_EOS;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const GstSegment *segment = gst_sample_get_segment(sample);
    const GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer || !caps || gst_caps_get_size(caps) == 0)
        return GST_FLOW_OK;
    int rate = 0, channels = 0;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    // A chained file whose later part has another format: that part is left out rather than misdrawn.
    if (!gst_structure_get_int(s, "rate", &rate) || !gst_structure_get_int(s, "channels", &channels)
        || rate != m_rate || channels != m_channels)
        return GST_FLOW_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_OK;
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
    const bool more = (*m_consumer)(reinterpret_cast<const float *>(map.data), frames, frame);
    gst_buffer_unmap(buffer, &map);
    m_nextFrame = frame + frames;
    if (more)
        return GST_FLOW_OK;
    m_consumerDone = true;
    return GST_FLOW_EOS;
}

gboolean AudioRangeDecoder::onAutoplugContinue(GstElement *, GstPad *, GstCaps *caps, gpointer)
{
    // Sound is decoded; a container is opened; anything else (video, text) is exposed undecoded.
    return capsNameStartsWith(caps, "audio/") || isContainer(caps);
}

// A decodebin for one parsed elementary stream: it plugs the decoder the player would use, and adds no queue
// (it queues only behind demuxers), so the chain stays on the demuxer's thread. False when it cannot be linked.
bool AudioRangeDecoder::plugDecoder(GstPad *pad)
{
    GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
    if (!decoder)
        return false;
    CapsPtr raw(gst_caps_from_string("audio/x-raw"));
    g_object_set(decoder, "caps", raw.get(), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&AudioRangeDecoder::onDecodedPad), this);
    gst_bin_add(GST_BIN(m_pipeline), decoder);
    ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(decoder, "sink"));
    if (gst_element_sync_state_with_parent(decoder) && gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK)
        return true;
    gst_element_set_state(decoder, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), decoder);
    return false;
}

void AudioRangeDecoder::onDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *self = static_cast<AudioRangeDecoder *>(data);
    ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(self->m_convert, "sink"));
    if (!gst_pad_is_linked(sinkPad.get()) && gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK)
        return;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
}

void AudioRangeDecoder::onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    auto *self = static_cast<AudioRangeDecoder *>(data);
    CapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (capsNameStartsWith(caps.get(), "audio/") && !self->m_audioLinked.exchange(true)) {
        if (capsNameStartsWith(caps.get(), "audio/x-raw")) {
            ObjectPtr<GstPad> sinkPad(gst_element_get_static_pad(self->m_convert, "sink"));
            if (gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK)
                return;
        } else if (self->plugDecoder(pad)) {
            return;
        }
        self->m_audioLinked = false;
        self->m_undecodableAudio = true;
    }
    // Streams that are not drawn are dropped at the pad. Not a sink: on this single thread a sink would hold
    // the demuxer in PAUSED before the sound could preroll; not unlinked: a demuxer may stop on not-linked.
    ++self->m_droppedPads;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                      [](GstPad *, GstPadProbeInfo *info, gpointer me) {
                          if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                              ++static_cast<AudioRangeDecoder *>(me)->m_droppedEnded;
                          return GST_PAD_PROBE_OK;
                      },
                      self, nullptr);
}

void AudioRangeDecoder::onNoMorePads(GstElement *, gpointer data)
{
    static_cast<AudioRangeDecoder *>(data)->m_noMorePads = true;
}

} // namespace QuorvaneGst
