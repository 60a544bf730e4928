#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

#include <gst/gst.h>

namespace QuorvaneGst {

// Decodes the sound of a file, or a range of it, into interleaved 32-bit float frames on a pipeline of its own:
// filesrc -> parsebin -> decodebin -> audioconvert -> appsink, so that every codec the player plays is read. Only the first audio
// stream is decoded; other streams are not decoded at all (dropped at their pads), so a video file costs little
// more than its sound. Runs on the calling thread (GStreamer's streaming threads decode behind it); every wait is
// short and watches `cancel`, so a cancelled decoder returns within milliseconds. The destructor takes the
// pipeline to NULL, which joins its streaming threads.
class AudioRangeDecoder {
public:
    enum class Result {
        Ok,
        Cancelled,
        NoAudio, // the file plays, but holds no sound
        Failed,  // not a file GStreamer can play, or broken beyond reading
    };

    AudioRangeDecoder(const QString &fileName, const std::atomic<bool> *cancel);
    ~AudioRangeDecoder();
    AudioRangeDecoder(const AudioRangeDecoder &) = delete;
    AudioRangeDecoder &operator=(const AudioRangeDecoder &) = delete;

    // Builds the pipeline and prerolls it; then sampleRate, channels and duration are known.
    Result open(int timeoutMs);
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Length of the file in nanoseconds, -1 when the pipeline cannot tell.
    gint64 durationNs() const { return m_durationNs; }
    // GStreamer's text for the last failure (diagnostics only).
    const QString &failure() const { return m_failure; }
    // The class ("Codec/Decoder/Audio", "Codec/Demuxer", ...) of every element in the pipeline now, for tests:
    // a stream that is not drawn must get neither a decoder nor a parser.
    QStringList elementClasses() const;

    // Restricts decoding to [startNs, stopNs) of stream time (stopNs -1: to the end), exact to the sample
    // where the demuxer allows. Call after open, before run.
    bool seek(gint64 startNs, gint64 stopNs);

    // Decodes until the end of the stream or range, until `consume` returns false, or until cancelled.
    // consume(frames, count, firstFrame): firstFrame is the stream-time frame number of the first frame.
    // `consume` runs on GStreamer's streaming thread, one call at a time, never after run() has returned:
    // handing every buffer over to another thread would cost as much as decoding it.
    using Consumer = std::function<bool(const float *, qint64, qint64)>;
    Result run(const Consumer &consume);

private:
    static GstFlowReturn onNewSample(GstElement *sink, gpointer self);
    GstFlowReturn handleSample(GstSample *sample);
    static void onPadAdded(GstElement *bin, GstPad *pad, gpointer self);
    bool plugDecoder(GstPad *pad);
    static void onDecodedPad(GstElement *bin, GstPad *pad, gpointer self);
    static void onNoMorePads(GstElement *bin, gpointer self);
    static gboolean onAutoplugContinue(GstElement *bin, GstPad *pad, GstCaps *caps, gpointer self);
    // Takes bus messages until `until` says stop; false on an error message or a cancel.
    Result pollBus(int timeoutMs, const std::function<bool(GstMessage *)> &until);
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    const std::atomic<bool> *m_cancel;
    QString m_fileName;
    GstElement *m_pipeline = nullptr; // owned
    GstElement *m_convert = nullptr;  // owned by the pipeline
    GstElement *m_sink = nullptr;     // owned by the pipeline
    std::atomic<bool> m_audioLinked = false;
    std::atomic<bool> m_noMorePads = false;
    std::atomic<bool> m_undecodableAudio = false;
    std::atomic<int> m_droppedPads = 0;  // streams not decoded
    std::atomic<int> m_droppedEnded = 0; // of those, the ones that reached their end
    int m_rate = 0;
    int m_channels = 0;
    gint64 m_durationNs = -1;
    qint64 m_nextFrame = -1;
    QString m_failure;

    std::mutex m_consumeMutex; // held while the consumer runs; guards the two below
    const Consumer *m_consumer = nullptr;
    bool m_consumerDone = false;
};

} // namespace QuorvaneGst
