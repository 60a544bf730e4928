// Must not compile: the user interface does not use libogg.
#include <ogg/ogg.h>
