#error "Only the playback library (src/playback) uses GStreamer; call it through its public headers."
