/*
 * Takes decoded pictures from an appsink on GStreamer's streaming thread and hands the newest one
 * to the UI thread. The signal handlers pull a sample, deliver copies its pixels, size and stream
 * time into a frame, and the frame replaces the stored one under the mutex. A posted event then
 * tells the receiver, and no second one follows until takeFrame clears the pending flag, so a slow
 * UI thread skips pictures instead of queueing them. Preroll pictures pass only at the start and
 * after a flush.
 */
#include "playback/VideoFrameSource.h"

#include "playback/gst/GstHandles.h"

#include <QCoreApplication>

#include <gst/gst.h>

#include <memory>
#include <utility>

using namespace QuorvaneGst;

namespace {

// Four bytes a pixel, in memory order, whatever the machine's endianness: QImage::Format_RGBX8888.
constexpr const char *SinkCaps = "video/x-raw,format=RGBx";
constexpr int BytesPerPixel = 4;
constexpr gint64 NsPerRefTime = 100;

using SamplePtr = std::unique_ptr<GstSample, MiniObjectUnref>;

} // namespace

// Run on the streaming thread.
struct VideoFrameSourceCallbacks {
    static GstFlowReturn newSample(GstElement *sink, gpointer self)
    {
        GstSample *raw = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &raw);
        SamplePtr sample(raw);
        if (sample)
            static_cast<VideoFrameSource *>(self)->deliver(sample.get());
        // The result is OK even when the picture could not be used, since an error returned here
        // would stop the stream.
        return GST_FLOW_OK;
    }
    static GstFlowReturn newPreroll(GstElement *sink, gpointer self)
    {
        auto *source = static_cast<VideoFrameSource *>(self);
        GstSample *raw = nullptr;
        g_signal_emit_by_name(sink, "pull-preroll", &raw);
        SamplePtr sample(raw);
        // The sample is tested first, so that a pull that gave nothing does not use up the flag.
        if (sample && source->wantPreroll())
            source->deliver(sample.get());
        return GST_FLOW_OK;
    }
    static GstPadProbeReturn flush(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        // The probe sees the start of a flush too, but pictures from the new position can come
        // only after its stop.
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
            static_cast<VideoFrameSource *>(self)->flushed();
        return GST_PAD_PROBE_OK;
    }
};

VideoFrameSource::VideoFrameSource()
{
    GstElement *sink = gst_element_factory_make("appsink", "quorvane-video");
    if (!sink)
        return;
    // Sinking the floating reference makes it our own, so the element outlives its use in the
    // pipeline until the destructor gives it up.
    m_sink = GST_ELEMENT(gst_object_ref_sink(sink));
    CapsPtr caps(gst_caps_from_string(SinkCaps));
    // Pictures are shown at their time (sync); one waiting is enough, since only the latest is shown.
    g_object_set(m_sink, "caps", caps.get(), "sync", TRUE, "max-buffers", 1u, "drop", TRUE, "emit-signals", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    g_signal_connect(m_sink, "new-sample", G_CALLBACK(&VideoFrameSourceCallbacks::newSample), this);
    g_signal_connect(m_sink, "new-preroll", G_CALLBACK(&VideoFrameSourceCallbacks::newPreroll), this);
    ObjectPtr<GstPad> pad(gst_element_get_static_pad(m_sink, "sink"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_FLUSH, &VideoFrameSourceCallbacks::flush, this, nullptr);
}

VideoFrameSource::~VideoFrameSource()
{
    if (!m_sink)
        return;
    // The graph has set its pipeline to NULL before: no streaming thread is left to call in.
    g_signal_handlers_disconnect_by_data(m_sink, this);
    gst_object_unref(m_sink);
}

bool VideoFrameSource::wantPreroll()
{
    std::lock_guard lock(m_mutex);
    // Reading and clearing in one step lets one preroll picture through per flush.
    return std::exchange(m_prerollWanted, false);
}

void VideoFrameSource::flushed()
{
    std::lock_guard lock(m_mutex);
    m_prerollWanted = true;
}

void VideoFrameSource::deliver(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer || !caps || gst_caps_get_size(caps) == 0)
        return;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    TVideoFrame frame;
    if (!gst_structure_get_int(s, "width", &frame.width) || !gst_structure_get_int(s, "height", &frame.height)
        || frame.width <= 0 || frame.height <= 0)
        return;
    int parN = 1;
    int parD = 1;
    if (gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) && parN > 0 && parD > 0)
        frame.pixelAspect = QSize(parN, parD);
    // The sink offers no video meta, so the pictures come in the default layout: rows without padding
    // (a row of RGBx is a multiple of four bytes already).
    frame.stride = frame.width * BytesPerPixel;
    // The product is formed in gsize so that large pictures do not overflow int; 1920 x 1080 gives
    // a stride of 7680 and 8,294,400 bytes.
    const gsize needed = gsize(frame.stride) * gsize(frame.height);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    // The bytes are copied because the mapping ends below; a buffer that is too short leaves the
    // frame empty, and it is dropped.
    if (map.size >= needed)
        frame.pixels = QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(needed));
    gst_buffer_unmap(buffer, &map);
    if (frame.pixels.isEmpty())
        return;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstSegment *segment = gst_sample_get_segment(sample);
    if (GST_CLOCK_TIME_IS_VALID(pts) && segment && segment->format == GST_FORMAT_TIME) {
        // Stream time is the position in the file, which the raw timestamp need not be after a
        // seek. For example, 2,000,000,000 ns is stored as 20,000,000.
        const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        if (GST_CLOCK_TIME_IS_VALID(streamTime))
            frame.time = REFERENCE_TIME(streamTime / NsPerRefTime);
    }

    // The lock is taken after the pixels are copied, so the UI thread does not wait for that copy.
    std::lock_guard lock(m_mutex);
    frame.serial = ++m_serial;
    m_frame = std::move(frame);
    postNoticeLocked();
}

void VideoFrameSource::postNoticeLocked()
{
    if (!m_receiver || m_noticePending || m_frame.isNull())
        return;
    m_noticePending = true;
    QCoreApplication::postEvent(m_receiver, new QEvent(m_type));
}

void VideoFrameSource::setKind(Kind kind)
{
    std::lock_guard lock(m_mutex);
    m_kind = kind;
}

IPlaybackVideo::Kind VideoFrameSource::kind() const
{
    std::lock_guard lock(m_mutex);
    return m_kind;
}

QSize VideoFrameSource::displaySize() const
{
    std::lock_guard lock(m_mutex);
    return m_frame.displaySize();
}

void VideoFrameSource::setFrameReceiver(QObject *receiver, QEvent::Type type)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    m_type = type;
    // A notice sent to the previous receiver does not count for the new one, which is told at once
    // of a picture already stored.
    m_noticePending = false;
    postNoticeLocked();
}

TVideoFrame VideoFrameSource::takeFrame()
{
    std::lock_guard lock(m_mutex);
    // Cleared under the same lock that reads the frame, so a picture arriving later posts a new
    // notice. The frame stays stored, and displaySize still answers from it.
    m_noticePending = false;
    return m_frame;
}
