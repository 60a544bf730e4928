#pragma once

// The sound of a file as peaks: for each bucket of a fixed number of sample frames, the minimum, maximum and
// RMS of every channel and of their mix. The overview of a whole file is one such store at a coarse resolution
// (a few hundred buckets a second, fewer for very long files, so that it stays small); a short range can be
// held at any finer resolution, down to one frame a bucket. Reducing a store to pixel columns reads only the
// store. QtCore only; no locking (the owner guards a store that threads fill).

#include "core/MediaTime.h"

#include <QtGlobal>

#include <vector>

namespace Waveform {

// One bucket of one lane. Amplitudes are samples scaled by 32767 and clamped, so -32767 .. 32767 is -1 .. 1;
// min > max marks a bucket that holds no data yet.
struct Peak {
    qint16 min = 1;
    qint16 max = 0;
    quint16 rms = 0;

    bool known() const { return min <= max; }
};

// What a column is made of.
enum class Coverage : quint8 {
    Outside, // past the end of the file (or before its start)
    Unknown, // inside the file, but none of its buckets has arrived yet
    Partial, // some of its buckets have arrived; the values describe those
    Known,   // all of its buckets have arrived
};

// One pixel column, amplitudes in -1 .. 1 (rms 0 .. 1).
struct Column {
    float min = 0;
    float max = 0;
    float rms = 0;
    Coverage coverage = Coverage::Outside;

    bool hasData() const { return coverage == Coverage::Partial || coverage == Coverage::Known; }
};

// The resolution of a store.
struct Layout {
    int sampleRate = 0;
    int channels = 0;
    qint64 framesPerBucket = 0;
    qint64 firstFrame = 0;  // frame at which bucket 0 starts (0 for an overview)
    qint64 bucketCount = 0; // buckets the store holds room for

    bool valid() const { return sampleRate > 0 && channels > 0 && framesPerBucket > 0 && bucketCount >= 0; }
    // Lanes of the store: one per channel, then the mix; a mono file has its one channel only.
    int lanes() const { return channels > 1 ? channels + 1 : 1; }
    int mixedLane() const { return channels > 1 ? channels : 0; }
    qint64 bytes() const { return bucketCount * lanes() * qint64(sizeof(Peak)); }
};

// An overview's buckets a second when memory allows.
inline constexpr int OverviewBucketsPerSecond = 400;
// Ceiling of an overview's peak memory, whatever the file's length.
inline constexpr qint64 OverviewMaxBytes = 16 * 1024 * 1024;

// The overview layout of a file of `totalFrames` frames (-1 or 0: not known; the store then starts empty and
// grows): OverviewBucketsPerSecond where the peaks fit in OverviewMaxBytes, fewer otherwise.
Layout overviewLayout(int sampleRate, int channels, qint64 totalFrames);

// A layout of `firstFrame` .. `firstFrame + frames` with at least `minBuckets` buckets where the range allows it
// (down to one frame a bucket), at most maxBuckets.
Layout rangeLayout(int sampleRate, int channels, qint64 firstFrame, qint64 frames, qint64 minBuckets,
                   qint64 maxBuckets);

// Frames <-> 100-ns units; frames round down, so that a time falls in the frame that plays at it.
qint64 framesAt(REFERENCE_TIME t, int sampleRate);
REFERENCE_TIME timeOfFrame(qint64 frame, int sampleRate);

// Finished buckets on their way into a store: bucket indices[i] has the lanes at peaks[i * lanes ...].
struct Batch {
    std::vector<qint64> indices;
    std::vector<Peak> peaks;

    bool empty() const { return indices.empty(); }
};

class Peaks {
public:
    Peaks() = default;
    explicit Peaks(const Layout &layout);

    const Layout &layout() const { return m_layout; }
    bool isEmpty() const { return !m_layout.valid(); }

    // Makes room for `count` buckets (never shrinks); new buckets are unknown.
    void reserveBuckets(qint64 count);
    // Stores bucket `index` (all lanes, `lanes()` values); grows the store when index is past its end.
    void setBucket(qint64 index, const Peak *lanes);
    void apply(const Batch &batch);
    const Peak &peak(qint64 index, int lane) const { return m_peaks[size_t(index * m_lanes + lane)]; }
    bool isKnown(qint64 index) const { return peak(index, 0).known(); }
    qint64 knownBuckets() const { return m_known; }

    // The raw bucket data, `bucketCount * lanes` values, bucket after bucket (for the cache file).
    const std::vector<Peak> &data() const { return m_peaks; }
    // Replaces the whole content; false (store unchanged) when the sizes do not match the layout.
    bool assign(const Layout &layout, std::vector<Peak> data);

    // Columns for [t0, t1) (100-ns units) in `count` equal columns of lane `lane`. A column takes every
    // bucket that overlaps it; a column narrower than a bucket takes the one bucket at its start, so that a
    // zoomed view shows each bucket over several columns. Frames before firstFrame or past `endFrame` (the
    // file's end; -1 = the store's end) are Outside.
    std::vector<Column> columns(REFERENCE_TIME t0, REFERENCE_TIME t1, int count, int lane,
                                qint64 endFrame = -1) const;

private:
    Layout m_layout;
    int m_lanes = 0;
    std::vector<Peak> m_peaks;
    qint64 m_known = 0;
};

// Turns decoded audio (interleaved float frames, -1 .. 1) into buckets of a layout, for the buckets
// [firstBucket, endBucket) only; frames outside are dropped, so that ranges decoded separately meet without
// overlap. Finished buckets wait in pending() until taken.
class Accumulator {
public:
    Accumulator(const Layout &layout, qint64 firstBucket, qint64 endBucket);

    // `frames` frames whose first is frame `firstFrame` of the file.
    void add(const float *interleaved, qint64 frames, qint64 firstFrame);
    // Closes the bucket under way (if it holds data): called at the end of the range or of the stream.
    void finish();
    // True once a frame at or past the range's end has been seen.
    bool reachedEnd() const { return m_reachedEnd; }

    qint64 pendingBuckets() const { return qint64(m_pending.indices.size()); }
    Batch takePending();

private:
    void closeBucket();
    // Fold `run` frames at `p`, all of the current bucket, into its lanes.
    void scanMono(const float *p, qint64 run);
    void scanStereo(const float *p, qint64 run);
    void scanAny(const float *p, qint64 run, float mixScale);

    Layout m_layout;
    int m_lanes = 0;
    qint64 m_firstBucket = 0;
    qint64 m_endBucket = 0;
    qint64 m_current = -1; // bucket under way, -1: none
    qint64 m_lastClosed = -1;
    qint64 m_count = 0;    // frames in it
    std::vector<float> m_min;
    std::vector<float> m_max;
    std::vector<double> m_squares;
    Batch m_pending;
    bool m_reachedEnd = false;
};

} // namespace Waveform
