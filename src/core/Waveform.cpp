/*
 * Reduces audio to minimum, maximum and RMS per bucket of frames, and those buckets to pixel
 * columns. A Layout fixes the bucket size; an Accumulator folds decoded frames into one open
 * bucket at a time and queues it when a frame of a later bucket arrives or finish() is called.
 * takePending() hands the queue over as a Batch, which Peaks::apply() writes into the store that
 * columns() reads. The last bucket stays open until finish(), so that call must come before the
 * final takePending().
 */
#include "core/Waveform.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace Waveform {

namespace {

constexpr qint64 TimeUnitsPerSecond = MediaTime::Second;

// C++ division cuts toward zero, so one is added only when the exact quotient is positive and not
// whole: 7 / 2 gives 4, -7 / 2 gives -3.
qint64 ceilDiv(qint64 a, qint64 b)
{
    return a / b + (a % b != 0 && ((a < 0) == (b < 0)) ? 1 : 0);
}

// The mirror of ceilDiv(): one is taken off only when the exact quotient is negative and not
// whole, so -7 / 2 gives -4.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint16 toAmplitude(float v)
{
    const float scaled = std::nearbyint(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    return qint16(scaled);
}

float fromAmplitude(qint32 a)
{
    return float(a) / 32767.0f;
}

} // namespace

qint64 framesAt(REFERENCE_TIME t, int sampleRate)
{
    // Time times rate can pass 64 bits, hence the 128-bit product. The correction below makes
    // negative times round down too: at 48000 Hz, t = -1 gives frame -1, not 0.
    const __int128 product = __int128(t) * sampleRate;
    __int128 q = product / TimeUnitsPerSecond;
    if (product % TimeUnitsPerSecond != 0 && product < 0)
        --q;
    return qint64(q);
}

REFERENCE_TIME timeOfFrame(qint64 frame, int sampleRate)
{
    // Rounds up, so that framesAt(timeOfFrame(f)) == f.
    const __int128 product = __int128(frame) * TimeUnitsPerSecond;
    // At 48000 Hz frame 1 starts at 208.33 units. 209 maps back to frame 1, while 208 would map to
    // frame 0.
    __int128 q = product / sampleRate;
    if (product % sampleRate != 0 && product > 0)
        ++q;
    return REFERENCE_TIME(q);
}

Layout overviewLayout(int sampleRate, int channels, qint64 totalFrames)
{
    Layout layout;
    layout.sampleRate = sampleRate;
    layout.channels = channels;
    // At 44100 Hz this is 110.25 rounded up to 111 frames; the lower limit of 1 keeps later
    // divisions by the bucket size valid.
    layout.framesPerBucket = std::max<qint64>(1, ceilDiv(sampleRate, OverviewBucketsPerSecond));
    if (totalFrames > 0) {
        const qint64 bucketBytes = layout.lanes() * qint64(sizeof(Peak));
        // A Peak is 6 bytes, so a stereo bucket with its mix takes 18 and 932067 buckets fit. Two
        // hours at 48000 Hz are 345600000 frames, which raises the bucket from 120 to 371 frames.
        const qint64 maxBuckets = std::max<qint64>(1, OverviewMaxBytes / bucketBytes);
        layout.framesPerBucket = std::max(layout.framesPerBucket, ceilDiv(totalFrames, maxBuckets));
        layout.bucketCount = ceilDiv(totalFrames, layout.framesPerBucket);
    }
    return layout;
}

Layout rangeLayout(int sampleRate, int channels, qint64 firstFrame, qint64 frames, qint64 minBuckets,
                   qint64 maxBuckets)
{
    Layout layout;
    layout.sampleRate = sampleRate;
    layout.channels = channels;
    layout.firstFrame = firstFrame;
    frames = std::max<qint64>(frames, 1);
    maxBuckets = std::max<qint64>(maxBuckets, 1);
    minBuckets = std::clamp<qint64>(minBuckets, 1, maxBuckets);
    // Rounding down keeps at least minBuckets, rounding up keeps at most maxBuckets, and the
    // larger size wins, so the maximum takes precedence. 1000 frames with limits 300 and 800 give
    // 3 frames a bucket and 334 buckets; with limits 600 and 700 they give 2 and only 500 buckets.
    layout.framesPerBucket = std::max<qint64>({1, frames / minBuckets, ceilDiv(frames, maxBuckets)});
    layout.bucketCount = ceilDiv(frames, layout.framesPerBucket);
    return layout;
}

// An invalid layout gets no lanes and so no peaks. m_peaks is sized from m_lanes, so m_lanes must
// stay declared before it.
Peaks::Peaks(const Layout &layout)
    : m_layout(layout)
    , m_lanes(layout.valid() ? layout.lanes() : 0)
    , m_peaks(size_t(std::max<qint64>(layout.bucketCount, 0) * m_lanes))
{
}

void Peaks::reserveBuckets(qint64 count)
{
    if (isEmpty() || count <= m_layout.bucketCount)
        return;
    m_layout.bucketCount = count;
    // The lanes of a bucket lie together, so growing only appends and existing indices stay right.
    // References from peak() or data() may dangle afterwards.
    m_peaks.resize(size_t(count * m_lanes));
}

// The known count changes only when a bucket changes state, judged by lane 0, so overwriting a
// known bucket does not count it twice. `lanes` must not point into this store, since growing may
// move its memory.
void Peaks::setBucket(qint64 index, const Peak *lanes)
{
    if (isEmpty() || index < 0)
        return;
    if (index >= m_layout.bucketCount)
        reserveBuckets(index + 1);
    Peak *to = &m_peaks[size_t(index * m_lanes)];
    if (!to->known() && lanes[0].known())
        ++m_known;
    else if (to->known() && !lanes[0].known())
        --m_known;
    std::copy(lanes, lanes + m_lanes, to);
}

void Peaks::apply(const Batch &batch)
{
    // A batch made for another number of lanes is dropped whole, as its peaks would land in the
    // wrong lanes.
    if (isEmpty() || batch.peaks.size() != batch.indices.size() * size_t(m_lanes))
        return;
    for (size_t i = 0; i < batch.indices.size(); ++i)
        setBucket(batch.indices[i], &batch.peaks[i * size_t(m_lanes)]);
}

bool Peaks::assign(const Layout &layout, std::vector<Peak> data)
{
    if (!layout.valid() || qint64(data.size()) != layout.bucketCount * layout.lanes())
        return false;
    m_layout = layout;
    m_lanes = layout.lanes();
    m_peaks = std::move(data);
    // The new data brings its own mix of known and unknown buckets, so the count is taken afresh.
    m_known = 0;
    for (qint64 i = 0; i < m_layout.bucketCount; ++i)
        m_known += isKnown(i) ? 1 : 0;
    return true;
}

std::vector<Column> Peaks::columns(REFERENCE_TIME t0, REFERENCE_TIME t1, int count, int lane, qint64 endFrame) const
{
    std::vector<Column> out(size_t(std::max(count, 0)));
    if (isEmpty() || count <= 0 || t1 <= t0 || lane < 0 || lane >= m_lanes)
        return out;
    const qint64 fpb = m_layout.framesPerBucket;
    const qint64 first = m_layout.firstFrame;
    qint64 last = first + m_layout.bucketCount * fpb; // end of the store's frames
    if (endFrame >= 0)
        last = std::min(last, endFrame);
    const __int128 span = __int128(t1) - t0;
    for (int c = 0; c < count; ++c) {
        // Each edge is computed from t0 rather than by adding up widths, so rounding does not
        // build up and one column ends exactly where the next begins.
        const auto ct0 = REFERENCE_TIME(t0 + span * c / count);
        const auto ct1 = REFERENCE_TIME(t0 + span * (c + 1) / count);
        qint64 f0 = framesAt(ct0, m_layout.sampleRate);
        // The widening to one frame must come before the clipping below. Otherwise a column wholly
        // before the store would be widened at its first frame and show bucket 0 instead of
        // staying Outside.
        qint64 f1 = std::max(framesAt(ct1, m_layout.sampleRate), f0 + 1);
        f0 = std::max(f0, first);
        f1 = std::min(f1, last);
        Column &col = out[size_t(c)];
        if (f0 >= f1)
            continue; // Outside
        // With 120 frames a bucket, frames 100 to 250 take buckets 0, 1 and 2. As f1 was clipped
        // to the store's end, b1 cannot pass the bucket count.
        const qint64 b0 = floorDiv(f0 - first, fpb);
        const qint64 b1 = std::max(b0 + 1, ceilDiv(f1 - first, fpb));
        qint32 lo = std::numeric_limits<qint32>::max();
        qint32 hi = std::numeric_limits<qint32>::min();
        double squares = 0;
        qint64 known = 0;
        for (qint64 b = b0; b < b1; ++b) {
            const Peak &p = peak(b, lane);
            if (!p.known())
                continue;
            lo = std::min<qint32>(lo, p.min);
            hi = std::max<qint32>(hi, p.max);
            squares += double(p.rms) * double(p.rms);
            ++known;
        }
        if (known == 0) {
            col.coverage = Coverage::Unknown;
            continue;
        }
        col.coverage = known == b1 - b0 ? Coverage::Known : Coverage::Partial;
        col.min = fromAmplitude(lo);
        col.max = fromAmplitude(hi);
        // The root of the mean square over the known buckets, each with equal weight, even a short
        // last one.
        col.rms = float(std::sqrt(squares / double(known)) / 32767.0);
    }
    return out;
}

// A negative endBucket means no upper end. The layout must be valid, because add() divides by its
// channels and bucket size.
Accumulator::Accumulator(const Layout &layout, qint64 firstBucket, qint64 endBucket)
    : m_layout(layout)
    , m_lanes(layout.lanes())
    , m_firstBucket(firstBucket)
    , m_endBucket(endBucket < 0 ? std::numeric_limits<qint64>::max() : endBucket)
    , m_min(size_t(m_lanes))
    , m_max(size_t(m_lanes))
    , m_squares(size_t(m_lanes))
{
}

void Accumulator::add(const float *interleaved, qint64 frames, qint64 firstFrame)
{
    const int channels = m_layout.channels;
    const qint64 fpb = m_layout.framesPerBucket;
    const float mixScale = 1.0f / float(channels);
    qint64 i = 0;
    while (i < frames) {
        const qint64 rel = firstFrame + i - m_layout.firstFrame;
        if (rel < 0) { // before the store: skip to its first frame
            i += std::min(frames - i, -rel);
            continue;
        }
        const qint64 bucket = rel / fpb;
        // Before the range, or a step back in time into a bucket already closed: those frames were counted
        // (or belong to another range), and a bucket is only ever written once.
        const qint64 from = std::max(m_firstBucket, m_current >= 0 ? m_current : m_lastClosed + 1);
        if (bucket < from) {
            // Jumps to the first frame of bucket `from`, or to the end of the call: with 100
            // frames a bucket, from = 3 and rel = 250, it skips 50 frames.
            i += std::min(frames - i, from * fpb - rel);
            continue;
        }
        if (bucket >= m_endBucket) {
            // The rest of the call is dropped and the bucket under way stays open for finish().
            // The flag is not reset afterwards.
            m_reachedEnd = true;
            break;
        }
        if (bucket != m_current) {
            // The old bucket must be closed before its lanes are cleared. The extreme start values
            // let the first sample replace both minimum and maximum.
            closeBucket();
            m_current = bucket;
            std::fill(m_min.begin(), m_min.end(), std::numeric_limits<float>::max());
            std::fill(m_max.begin(), m_max.end(), std::numeric_limits<float>::lowest());
            std::fill(m_squares.begin(), m_squares.end(), 0.0);
        }
        // The frames of this call that fall into the current bucket.
        const qint64 run = std::min(frames - i, (bucket + 1) * fpb - rel);
        const float *p = interleaved + i * channels;
        switch (channels) {
        case 1: scanMono(p, run); break;
        case 2: scanStereo(p, run); break;
        default: scanAny(p, run, mixScale); break;
        }
        m_count += run;
        i += run;
    }
}

// The scans below fold one run of frames into the current bucket. Each lane keeps several partial minima,
// maxima and sums side by side, so that the processor works on them at once instead of waiting for each step
// of one chain. A run is at most one bucket (a few thousand frames): float sums are exact enough for an RMS.
namespace {

constexpr int Width = 8;

// Slots that got no sample keep their start values and change nothing in into(), which merges with
// what is already there because a bucket can be filled over several calls.
struct Partial {
    float lo[Width];
    float hi[Width];
    float sq[Width];

    Partial()
    {
        std::fill(std::begin(lo), std::end(lo), std::numeric_limits<float>::max());
        std::fill(std::begin(hi), std::end(hi), std::numeric_limits<float>::lowest());
        std::fill(std::begin(sq), std::end(sq), 0.0f);
    }
    void add(int j, float v)
    {
        lo[j] = std::min(lo[j], v);
        hi[j] = std::max(hi[j], v);
        sq[j] += v * v;
    }
    void into(float *min, float *max, double *squares) const
    {
        double sum = 0;
        for (int j = 0; j < Width; ++j) {
            *min = std::min(*min, lo[j]);
            *max = std::max(*max, hi[j]);
            sum += sq[j];
        }
        *squares += sum;
    }
};

} // namespace

void Accumulator::scanMono(const float *p, qint64 run)
{
    Partial a;
    qint64 k = 0;
    for (; k + Width <= run; k += Width)
        for (int j = 0; j < Width; ++j)
            a.add(j, p[k + j]);
    // The frames left after the full blocks go to slot 0; a run of 20 is two blocks of 8 and 4
    // single frames.
    for (; k < run; ++k)
        a.add(0, p[k]);
    a.into(&m_min[0], &m_max[0], &m_squares[0]);
}

void Accumulator::scanStereo(const float *p, qint64 run)
{
    Partial left, right, mix;
    qint64 k = 0;
    for (; k + Width <= run; k += Width)
        for (int j = 0; j < Width; ++j) {
            const float l = p[2 * (k + j)], r = p[2 * (k + j) + 1];
            left.add(j, l);
            right.add(j, r);
            // The mix needs its own scan, as its extremes do not follow from those of the
            // channels: samples 1 and -1 mix to 0.
            mix.add(j, (l + r) * 0.5f);
        }
    for (; k < run; ++k) {
        const float l = p[2 * k], r = p[2 * k + 1];
        left.add(0, l);
        right.add(0, r);
        mix.add(0, (l + r) * 0.5f);
    }
    left.into(&m_min[0], &m_max[0], &m_squares[0]);
    right.into(&m_min[1], &m_max[1], &m_squares[1]);
    mix.into(&m_min[2], &m_max[2], &m_squares[2]);
}

// One pass per channel, then one for the mix, which goes in the lane after the last channel, where
// Layout::mixedLane() expects it. Scaling the sum by 1 / channels keeps the mix within the range
// of the samples.
void Accumulator::scanAny(const float *p, qint64 run, float mixScale)
{
    const int channels = m_layout.channels;
    for (int ch = 0; ch < channels; ++ch) {
        Partial a;
        for (qint64 k = 0; k < run; ++k)
            a.add(int(k % Width), p[k * channels + ch]);
        a.into(&m_min[size_t(ch)], &m_max[size_t(ch)], &m_squares[size_t(ch)]);
    }
    Partial mix;
    for (qint64 k = 0; k < run; ++k) {
        float sum = 0;
        for (int ch = 0; ch < channels; ++ch)
            sum += p[k * channels + ch];
        mix.add(int(k % Width), sum * mixScale);
    }
    mix.into(&m_min[size_t(channels)], &m_max[size_t(channels)], &m_squares[size_t(channels)]);
}

void Accumulator::closeBucket()
{
    // Nothing is queued when no bucket is open, so finish() can be called twice or before any
    // audio.
    if (m_current < 0 || m_count == 0) {
        m_current = -1;
        m_count = 0;
        return;
    }
    m_pending.indices.push_back(m_current);
    // From here on add() drops frames of this bucket and earlier ones, so each index is queued at
    // most once.
    m_lastClosed = m_current;
    for (int lane = 0; lane < m_lanes; ++lane) {
        Peak p;
        p.min = toAmplitude(m_min[size_t(lane)]);
        p.max = toAmplitude(m_max[size_t(lane)]);
        // Divides by the frames actually seen, not the bucket size, so a short last bucket keeps
        // its level: 50 frames of 0.5 sum to 12.5, and 12.5 / 50 has the root 0.5.
        const double rms = std::sqrt(m_squares[size_t(lane)] / double(m_count));
        p.rms = quint16(std::nearbyint(std::min(rms, 1.0) * 32767.0));
        m_pending.peaks.push_back(p);
    }
    m_current = -1;
    m_count = 0;
}

// Meant for the end only: a bucket closed early cannot be reopened, and its remaining frames would
// be dropped.
void Accumulator::finish()
{
    closeBucket();
}

// The swap leaves an empty queue behind, so each finished bucket is handed out once. The bucket
// under way is not included.
Batch Accumulator::takePending()
{
    Batch out;
    std::swap(out, m_pending);
    return out;
}

} // namespace Waveform
