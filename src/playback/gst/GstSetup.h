#pragma once

namespace QuorvaneGst {

// Initializes GStreamer once per process and registers the program's own elements. Safe to call from
// any thread, any number of times.
void ensureInitialized();

} // namespace QuorvaneGst
