/*
 * Translates the caps of OGM audio streams into ordinary codec caps and wraps that translation in
 * a small GStreamer element. The CAPS event passes through sinkEvent, which asks
 * ogmAudioOutputCaps for the new caps and pushes them downstream; buffers go through chain
 * unchanged. The element keeps no state besides its two pads, so the caps event alone decides how
 * downstream reads the data.
 */
#include "playback/gst/OgmAudioUnwrap.h"

#include "core/OgmHeader.h"

#include <optional>

namespace {

// The audio stream header kept in the caps' first "streamheader" buffer.
std::optional<OgmStreamHeader> readOgmHeader(const GstStructure *in)
{
    const GValue *headers = gst_structure_get_value(in, "streamheader");
    if (!headers || !GST_VALUE_HOLDS_ARRAY(headers) || gst_value_array_get_size(headers) < 1)
        return std::nullopt;
    const GValue *first = gst_value_array_get_value(headers, 0);
    if (!GST_VALUE_HOLDS_BUFFER(first))
        return std::nullopt;
    // The buffer still belongs to the GValue, so it is mapped and unmapped here but not
    // unreferenced.
    GstBuffer *buffer = gst_value_get_buffer(first);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return std::nullopt;
    auto header = parseOgmStreamHeader(map.data, map.size);
    // Unmapping before the checks below leaves no return path with the buffer still mapped.
    gst_buffer_unmap(buffer, &map);
    if (!header || !header->hasFormat || header->streamType != "audio")
        return std::nullopt;
    return header;
}

// Only little-endian layouts are offered, and 8-bit samples are unsigned. A null result means that
// the width has no raw format here, and the stream is then refused.
const char *rawFormat(bool isFloat, int bitsPerSample)
{
    if (isFloat) {
        switch (bitsPerSample) {
        case 32: return "F32LE";
        case 64: return "F64LE";
        default: return nullptr;
        }
    }
    switch (bitsPerSample) {
    case 8: return "U8";
    case 16: return "S16LE";
    case 24: return "S24LE";
    case 32: return "S32LE";
    default: return nullptr;
    }
}

} // namespace

GstCaps *QuorvaneGst::ogmAudioOutputCaps(const GstStructure *in)
{
    if (!gst_structure_has_name(in, "audio/x-ogm-unknown"))
        return nullptr;
    const gchar *fourcc = gst_structure_get_string(in, "fourcc");
    if (!fourcc)
        return nullptr;
    // The tag arrives as hexadecimal text: "0055" becomes 0x55. Text that does not start with a
    // hex number gives 0, which ends in the default case.
    const unsigned tag = static_cast<unsigned>(g_ascii_strtoull(fourcc, nullptr, 16));

    switch (tag) {
    case 0x0055: // MPEG-1/2 layer III
        return gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, "layer", G_TYPE_INT, 3, nullptr);
    case 0x0050: // MPEG-1/2 layer I or II; the parser finds out which
        return gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, nullptr);
    case 0x2000:
        return gst_caps_new_empty_simple("audio/x-ac3");
    case 0x0001:
    case 0x0003: {
        // PCM carries no framing of its own: rate, channels and sample format come from the header.
        const auto fields = readOgmHeader(in);
        // The rate is taken from the caps, while channel count and sample width come from the
        // stream header; without all of them no caps are made.
        int rate = 0;
        if (!fields || !gst_structure_get_int(in, "rate", &rate) || rate <= 0
            || fields->channels <= 0 || fields->channels > 64)
            return nullptr;
        const char *format = rawFormat(tag == 0x0003, fields->bitsPerSample);
        if (!format)
            return nullptr;
        return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "layout", G_TYPE_STRING,
                                   "interleaved", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT,
                                   fields->channels, nullptr);
    }
    default:
        return nullptr;
    }
}

// The element: one sink pad, one source pad; caps are translated, buffers and other events pass.
extern "C" {

// GObject casts between an instance and its parent type, so the parent structure has to stay the
// first member.
struct QuorvaneOgmAudio {
    GstElement parent;
    GstPad *sinkPad;
    GstPad *srcPad;
};

struct QuorvaneOgmAudioClass {
    GstElementClass parentClass;
};

GType quorvane_ogm_audio_get_type(void);
}

// GLib's type macro casts its functions C-style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
G_DEFINE_TYPE(QuorvaneOgmAudio, quorvane_ogm_audio, GST_TYPE_ELEMENT)
#pragma GCC diagnostic pop

namespace {

// The tags listed here are those that ogmAudioOutputCaps has a case for; a new format needs an
// entry in both places.
GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-ogm-unknown, fourcc = (string) { 0001, 0003, 0050, 0055, 2000 }"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw; audio/mpeg, mpegversion = (int) 1; audio/x-ac3"));

QuorvaneOgmAudio *fromParent(GstObject *parent)
{
    return G_TYPE_CHECK_INSTANCE_CAST(parent, quorvane_ogm_audio_get_type(), QuorvaneOgmAudio);
}

// gst_pad_push takes over the buffer, so it must not be unreferenced here. Its flow result goes
// back upstream, which is how the demuxer learns of a flush, an end or an error.
GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer)
{
    return gst_pad_push(fromParent(parent)->srcPad, buffer);
}

gboolean sinkEvent(GstPad *pad, GstObject *parent, GstEvent *event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return gst_pad_event_default(pad, parent, event);

    // The parsed caps are borrowed from the event, so the event may be released only after they
    // have been translated.
    GstCaps *inCaps = nullptr;
    gst_event_parse_caps(event, &inCaps);
    GstCaps *outCaps = gst_caps_get_size(inCaps) > 0 ? QuorvaneGst::ogmAudioOutputCaps(gst_caps_get_structure(inCaps, 0))
                                                     : nullptr;
    gst_event_unref(event);
    // A false result rejects the caps, so a stream without a translation is not announced
    // downstream.
    if (!outCaps)
        return FALSE;
    // The new event holds its own reference to the caps and the push consumes the event, so just
    // the reference made here is left to drop.
    const gboolean ok = gst_pad_push_event(fromParent(parent)->srcPad, gst_event_new_caps(outCaps));
    gst_caps_unref(outCaps);
    return ok;
}

} // namespace

static void quorvane_ogm_audio_class_init(QuorvaneOgmAudioClass *klass)
{
    GstElementClass *elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "OGM audio unwrapper", "Codec/Parser/Audio",
                                          "Gives OGM PCM, MPEG audio and AC3 streams their codec caps",
                                          "Quorvane");
}

// Adding a pad hands its ownership to the element; the pointers kept in the instance are plain
// shortcuts for the functions above.
static void quorvane_ogm_audio_init(QuorvaneOgmAudio *self)
{
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, chain);
    gst_pad_set_event_function(self->sinkPad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);

    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
}

bool QuorvaneGst::registerOgmAudioElement()
{
    // The null plugin makes this a registration for the running process alone. The rank matters
    // because automatic plugging passes over elements ranked too low.
    return gst_element_register(nullptr, OgmAudioElementName, GST_RANK_PRIMARY, quorvane_ogm_audio_get_type());
}
