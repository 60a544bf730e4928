/*
 * Starts GStreamer before it registers the OGM element, and makes concurrent callers wait for
 * both.
 */
#include "playback/gst/GstSetup.h"

#include "playback/gst/OgmAudioUnwrap.h"

#include <gst/gst.h>

#include <mutex>

void QuorvaneGst::ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        registerOgmAudioElement();
    });
}
