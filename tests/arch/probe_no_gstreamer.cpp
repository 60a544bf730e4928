// Must not compile: the user interface does not use GStreamer.
#include <gst/gst.h>
