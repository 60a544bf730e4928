#error "Only the cut library (src/cut) uses the codec libraries; call it through its public headers."
