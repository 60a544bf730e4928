// Must not compile: the GStreamer graph is internal to the playback library.
#include "playback/PlaybackGraph.h"
