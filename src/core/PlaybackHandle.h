#pragma once

#include "core/GraphEvents.h"
#include "core/MediaTime.h"

// The control half of the playback graph that the editing core sees.
class IPlaybackGraph {
public:
    virtual ~IPlaybackGraph() = default;
    // The graph's state, waiting at most timeoutMs for a transition to settle.
    virtual FILTER_STATE GetState(int timeoutMs) = 0;
};

// The seeking half of the playback graph that the editing core sees.
class IPlaybackSeeking {
public:
    virtual ~IPlaybackSeeking() = default;
    // Absolute seek of the current position; the stop position is left alone; the result is ignored.
    virtual void SetPositions(REFERENCE_TIME current) = 0;
    virtual REFERENCE_TIME GetCurrentPosition() = 0;
    virtual REFERENCE_TIME GetDuration() = 0;
};
