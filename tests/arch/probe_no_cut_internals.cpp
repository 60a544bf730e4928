// Must not compile: the cut's filters are internal to the cut library.
#include "cut/filters/OggSplitter.h"
