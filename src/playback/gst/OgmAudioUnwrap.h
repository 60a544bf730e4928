#pragma once

#include <gst/gst.h>

// "quorvaneogmaudio": GStreamer's Ogg demuxer hands out the audio streams of Ogg Media files that hold
// PCM, MPEG audio or AC3 as "audio/x-ogm-unknown", which no decoder takes, so such files play without
// sound (with video) or not at all (audio only). The demuxer has already stripped the OGM packet
// headers, so the payload is the plain codec data: this element only gives it the caps that the
// parsers and decoders understand (audio/x-raw, audio/mpeg, audio/x-ac3), taken from the stream header.
// It is a parser by class, so decodebin plugs it by itself once it is registered.
namespace QuorvaneGst {

constexpr const char *OgmAudioElementName = "quorvaneogmaudio";

// Registers the element with the process's registry (no plugin file). Call once after gst_init.
bool registerOgmAudioElement();

// The caps of the codec data inside an "audio/x-ogm-unknown" stream described by `in`, or null when
// the stream's format is not one of those listed above. The caller owns the result.
GstCaps *ogmAudioOutputCaps(const GstStructure *in);

} // namespace QuorvaneGst
