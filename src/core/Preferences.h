#pragma once

#include "core/MediaTime.h"

// The user's preferences; a value record, always copied as a whole.
struct TPreferences {
    REFERENCE_TIME Precision = 1'000'000; // step of Previous and Next (0.1 s)
    bool StopOnMove = false;              // moving the trackbar pauses playback
    bool StopOnEnd = true;                // the end of the stream pauses playback; read when a file opens
    bool RememberPosition = true;         // the window's bounds are stored at close
    bool RestoreLayout = false;           // reset layout and geometry at this run's close; never stored

    friend bool operator==(const TPreferences &, const TPreferences &) = default;
};
