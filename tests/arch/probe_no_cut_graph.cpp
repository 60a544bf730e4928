// Must not compile: the cut graph is built and run only inside the cut library; the user interface has CutJob.
#include "cut/CutGraph.h"
