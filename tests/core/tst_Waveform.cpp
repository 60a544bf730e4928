// The peak store: layouts within the memory bound, buckets from decoded audio however it is cut into calls
// and ranges, and the reduction to pixel columns at any zoom, while data is still missing.

#include "core/Waveform.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Waveform;

namespace {

// Interleaved frames: channel c of frame f is value(f, c).
std::vector<float> makeFrames(qint64 frames, int channels, const std::function<float(qint64, int)> &value)
{
    // The vector is sized up front, and sample c of frame f goes to place f * channels + c.
    std::vector<float> out(size_t(frames * channels));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f * channels + c)] = value(f, c);
    return out;
}

float wobble(qint64 f, int c)
{
    // The values stay within +-0.9, so nothing clips. The phase c makes the channels differ, so
    // that swapped channels or shifted frames change the peaks.
    return float(0.9 * std::sin(double(f) * 0.37 + c) * std::cos(double(f) * 0.011));
}

// Sends the frames through an accumulator in calls of the given lengths, starting over when the
// list runs out: {5, 111} gives 5, 111, 5, 111 and so on. The list must not be empty, and needs a
// length above 0 or the loop never ends.
Peaks fill(const Layout &layout, const std::vector<float> &frames, const std::vector<qint64> &chunks)
{
    Peaks peaks(layout);
    Accumulator acc(layout, 0, layout.bucketCount);
    const qint64 total = qint64(frames.size()) / layout.channels;
    qint64 at = 0;
    for (size_t i = 0; at < total; ++i) {
        const qint64 n = std::min(total - at, chunks[i % chunks.size()]);
        acc.add(frames.data() + at * layout.channels, n, at);
        at += n;
        // Finished buckets are taken after each call, as a view would do while decoding goes on.
        peaks.apply(acc.takePending());
    }
    // This closes the bucket that is still being filled. The batch must be taken once more
    // afterwards, or a last bucket with too few frames would stay unknown.
    acc.finish();
    peaks.apply(acc.takePending());
    return peaks;
}

// A store whose bucket b of every lane holds min -b, max b, rms b (so any reduction's answer is plain), with the
// buckets in `missing` left unknown.
Peaks numbered(qint64 buckets, qint64 framesPerBucket, const std::vector<qint64> &missing = {})
{
    Layout layout;
    layout.sampleRate = 1000;
    layout.channels = 1;
    layout.framesPerBucket = framesPerBucket;
    layout.bucketCount = buckets;
    Peaks peaks(layout);
    for (qint64 b = 0; b < buckets; ++b) {
        if (std::find(missing.begin(), missing.end(), b) != missing.end())
            continue;
        // The bucket number is stored in 16 bits, so the store must have fewer than 32'768
        // buckets. A mono layout has one lane, hence a single Peak per bucket.
        Peak p;
        p.min = qint16(-b);
        p.max = qint16(b);
        p.rms = quint16(b);
        peaks.setBucket(b, &p);
    }
    return peaks;
}

} // namespace

class TestWaveform : public QObject {
    Q_OBJECT

private slots:
    void overviewLayout_data();
    void overviewLayout();
    void rangeLayout_data();
    void rangeLayout();
    void frameTime_data();
    void frameTime();
    void bucketsFromAudio();
    void bucketsMatchTheirDefinition_data();
    void bucketsMatchTheirDefinition();
    void chunkingDoesNotMatter_data();
    void chunkingDoesNotMatter();
    void rangesMeetWithoutOverlap_data();
    void rangesMeetWithoutOverlap();
    void overlappingDelivery();
    void mixedLane();
    void columns_data();
    void columns();
    void columnsWhileArriving();
    void columnsOutsideTheFile();
    void storeGrowsPastItsLayout();
};

void TestWaveform::overviewLayout_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("framesPerBucket");

    // Short files get the full resolution: ceil(rate / 400) frames a bucket.
    QTest::newRow("1 min 44.1 kHz stereo") << 44100 << 2 << 60.0 << qint64(111);
    QTest::newRow("1 min 48 kHz mono") << 48000 << 1 << 60.0 << qint64(120);
    QTest::newRow("1 s 8 kHz mono") << 8000 << 1 << 1.0 << qint64(20);
    // Long ones are as fine as 16 MiB allow: buckets = 16 MiB / (6 bytes x lanes).
    QTest::newRow("2 h 44.1 kHz stereo") << 44100 << 2 << 7200.0 << qint64(341);
    // Two channels and their mix make 3 lanes, or 18 bytes a bucket, so 16 MiB hold 932'067
    // buckets. 172'800'000 frames over these are 185.4 frames each, rounded up to 186; rounding
    // down would break the bound.
    QTest::newRow("1 h 48 kHz stereo") << 48000 << 2 << 3600.0 << qint64(186);
    // 7 lanes take 42 bytes a bucket, which leaves 399'457 buckets for 4'147'200'000 frames.
    QTest::newRow("24 h 48 kHz 5.1") << 48000 << 6 << 86400.0 << qint64(10'383);
}

void TestWaveform::overviewLayout()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, seconds);
    QFETCH(qint64, framesPerBucket);
    const qint64 total = qint64(seconds * rate);
    // The namespace is spelled out because the test method of the same name hides the function.
    const Layout layout = Waveform::overviewLayout(rate, channels, total);
    QVERIFY(layout.valid());
    QCOMPARE(layout.framesPerBucket, framesPerBucket);
    // The count is rounded up so that a last, partly filled bucket has its place: 2'646'000 frames
    // at 111 a bucket make 23'838 buckets.
    QCOMPARE(layout.bucketCount, (total + framesPerBucket - 1) / framesPerBucket);
    QVERIFY(layout.bytes() <= OverviewMaxBytes);
    // A file with several channels has one more lane, for their mix. With one channel the mix
    // would only repeat it.
    QCOMPARE(layout.lanes(), channels > 1 ? channels + 1 : 1);
}

void TestWaveform::rangeLayout_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("minBuckets");
    QTest::addColumn<qint64>("maxBuckets");
    QTest::addColumn<qint64>("framesPerBucket");

    QTest::newRow("fewer frames than columns: one a bucket") << qint64(300) << qint64(1000) << qint64(1 << 20) << qint64(1);
    QTest::newRow("as many") << qint64(1000) << qint64(1000) << qint64(1 << 20) << qint64(1);
    QTest::newRow("ten per column") << qint64(10'000) << qint64(1000) << qint64(1 << 20) << qint64(10);
    // 10'999 / 1000 is rounded down to 10 frames, which makes 1100 buckets. Rounding up to 11
    // would give 1000 here, but in general could fall below the wanted number.
    QTest::newRow("rounds down: at least minBuckets") << qint64(10'999) << qint64(1000) << qint64(1 << 20) << qint64(10);
    // The upper bound wins over the wanted resolution: one frame a bucket would take 1'000'000
    // buckets, so each gets 1000 frames.
    QTest::newRow("bounded by maxBuckets") << qint64(1'000'000) << qint64(900'000) << qint64(1000) << qint64(1000);
}

void TestWaveform::rangeLayout()
{
    QFETCH(qint64, frames);
    QFETCH(qint64, minBuckets);
    QFETCH(qint64, maxBuckets);
    QFETCH(qint64, framesPerBucket);
    const Layout layout = Waveform::rangeLayout(48000, 2, 12345, frames, minBuckets, maxBuckets);
    QCOMPARE(layout.framesPerBucket, framesPerBucket);
    // The first frame must come through unchanged, so it is a number that is no multiple of the
    // bucket lengths above one.
    QCOMPARE(layout.firstFrame, qint64(12345));
    QVERIFY(layout.bucketCount * layout.framesPerBucket >= frames);
    QVERIFY(layout.bucketCount <= maxBuckets);
    // There cannot be more useful buckets than frames, nor more than allowed: 300 frames give 300
    // buckets even if 1000 were wanted.
    QVERIFY(layout.bucketCount >= std::min({minBuckets, frames, maxBuckets}));
}

void TestWaveform::frameTime_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("frame");
    QTest::newRow("0") << 44100 << qint64(0);
    QTest::newRow("1") << 44100 << qint64(1);
    QTest::newRow("one second") << 44100 << qint64(44100);
    QTest::newRow("odd rate") << 22050 << qint64(12'345'679);
    // About 1.16 * 10^11 frames, which times 10^7 is 1.16 * 10^18 and still fits in 64 bits.
    QTest::newRow("a week at 192 kHz") << 192000 << qint64(192000LL * 7 * 86400);
}

void TestWaveform::frameTime()
{
    QFETCH(int, rate);
    QFETCH(qint64, frame);
    // The time is rounded up so that converting back gives the same frame. Frame 1 at 44100 Hz
    // starts at 226.76 units: 227 falls into frame 1, and 226 is still in frame 0.
    const REFERENCE_TIME t = timeOfFrame(frame, rate);
    QCOMPARE(framesAt(t, rate), frame);
    // The time is the first one that falls into the frame.
    if (t > 0)
        QCOMPARE(framesAt(t - 1, rate), frame - 1);
}

void TestWaveform::bucketsFromAudio()
{
    // Silence, then a burst of +-0.5 in bucket 2 only, then a constant 0.25.
    Layout layout;
    layout.sampleRate = 1000;
    layout.channels = 1;
    layout.framesPerBucket = 10;
    // 45 frames in buckets of 10 make four full ones and one of 5 frames.
    layout.bucketCount = 5;
    const auto frames = makeFrames(45, 1, [](qint64 f, int) {
        if (f >= 20 && f < 30)
            return f % 2 ? 0.5f : -0.5f;
        return f >= 30 ? 0.25f : 0.0f;
    });
    const Peaks peaks = fill(layout, frames, {45});
    QCOMPARE(peaks.knownBuckets(), qint64(5));
    for (qint64 b : {0, 1}) {
        QCOMPARE(peaks.peak(b, 0).min, qint16(0));
        QCOMPARE(peaks.peak(b, 0).max, qint16(0));
        QCOMPARE(peaks.peak(b, 0).rms, quint16(0));
    }
    // 0.5 * 32767 = 16383.5 is a tie, which rounds to the even 16384 on both sides of zero.
    QCOMPARE(peaks.peak(2, 0).min, qint16(-16384));
    QCOMPARE(peaks.peak(2, 0).max, qint16(16384));
    QCOMPARE(peaks.peak(2, 0).rms, quint16(16384));
    // The minimum of a constant 0.25 is 8192 and not 0, as the extremes are those of the samples
    // alone and zero is not added to them.
    QCOMPARE(peaks.peak(3, 0).min, qint16(8192));
    QCOMPARE(peaks.peak(3, 0).max, qint16(8192));
    // The last bucket holds 5 frames only, and is still known.
    QVERIFY(peaks.isKnown(4));
    QCOMPARE(peaks.peak(4, 0).max, qint16(8192));
}

void TestWaveform::bucketsMatchTheirDefinition_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("framesPerBucket");
    QTest::addColumn<QList<qint64>>("chunks");
    QTest::newRow("mono, whole calls") << 1 << qint64(37) << QList<qint64>{2000};
    QTest::newRow("mono, calls across buckets") << 1 << qint64(100) << QList<qint64>{5, 111, 3, 64};
    // 2000 frames in buckets of 7 leave a last bucket of 5 frames, whose mean square must be
    // divided by 5 and not by 7.
    QTest::newRow("stereo, buckets of 7") << 2 << qint64(7) << QList<qint64>{2000};
    QTest::newRow("stereo, calls across buckets") << 2 << qint64(37) << QList<qint64>{13, 250, 1};
    QTest::newRow("three channels") << 3 << qint64(37) << QList<qint64>{64, 9};
    QTest::newRow("5.1") << 6 << qint64(50) << QList<qint64>{2000};
}

void TestWaveform::bucketsMatchTheirDefinition()
{
    // Every lane of every bucket against its definition, computed plainly: the extremes and the root mean
    // square of the bucket's samples, the mix being the mean of the channels.
    QFETCH(int, channels);
    QFETCH(qint64, framesPerBucket);
    QFETCH(QList<qint64>, chunks);
    Layout layout;
    layout.sampleRate = 8000;
    layout.channels = channels;
    layout.framesPerBucket = framesPerBucket;
    const qint64 total = 2000;
    layout.bucketCount = (total + framesPerBucket - 1) / framesPerBucket;
    const auto frames = makeFrames(total, channels, [](qint64 f, int c) {
        // Higher channels are louder and may go past full scale, so the clamp keeps the values
        // within what 16 bits can hold. The offset on channel 1 makes its minimum and maximum
        // differ in size.
        return float(std::clamp(wobble(f, c) * (1.0 + 0.1 * c) + (c == 1 ? 0.05 : 0.0), -1.0, 1.0));
    });
    const Peaks peaks = fill(layout, frames, std::vector<qint64>(chunks.begin(), chunks.end()));
    QCOMPARE(peaks.knownBuckets(), layout.bucketCount);
    for (qint64 b = 0; b < layout.bucketCount; ++b) {
        const qint64 f0 = b * framesPerBucket, f1 = std::min(total, f0 + framesPerBucket);
        for (int lane = 0; lane < layout.lanes(); ++lane) {
            // Both start outside the range of the samples, so the first sample replaces them.
            float lo = 2, hi = -2;
            double squares = 0;
            for (qint64 f = f0; f < f1; ++f) {
                float v = 0;
                // The lanes of the channels come first and the mix is the last one, at index
                // channels.
                if (lane < channels) {
                    v = frames[size_t(f * channels + lane)];
                } else {
                    for (int c = 0; c < channels; ++c)
                        v += frames[size_t(f * channels + c)];
                    // The channels are summed first and then scaled, in float. The extremes are
                    // compared for equality below, and another order of steps could round to a
                    // neighbouring value.
                    v *= 1.0f / float(channels);
                }
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                squares += double(v) * v;
            }
            const Peak p = peaks.peak(b, lane);
            const QByteArray where = "bucket " + QByteArray::number(b) + " lane " + QByteArray::number(lane);
            QVERIFY2(p.min == qint16(std::nearbyint(lo * 32767.0f)), where);
            QVERIFY2(p.max == qint16(std::nearbyint(hi * 32767.0f)), where);
            // Half a step of the 16-bit scale, and what summing in float may add to it.
            QVERIFY2(std::abs(p.rms - std::sqrt(squares / double(f1 - f0)) * 32767.0) <= 0.51, where);
        }
    }
}

void TestWaveform::chunkingDoesNotMatter_data()
{
    QTest::addColumn<QList<qint64>>("chunks");
    QTest::newRow("one frame at a time") << QList<qint64>{1};
    // These calls end exactly where a bucket does, while the other rows also end calls in the
    // middle of one.
    QTest::newRow("a bucket's length") << QList<qint64>{37};
    QTest::newRow("uneven") << QList<qint64>{5, 111, 3, 64};
    QTest::newRow("more than a bucket") << QList<qint64>{1000};
}

void TestWaveform::chunkingDoesNotMatter()
{
    QFETCH(QList<qint64>, chunks);
    const Layout layout = Waveform::rangeLayout(8000, 2, 0, 5000, 135, 1000);
    // 5000 / 135 is rounded down to 37 frames. The last of the 136 buckets then has only 5, so the
    // closing of a partial bucket is compared too.
    QCOMPARE(layout.framesPerBucket, qint64(37));
    const auto frames = makeFrames(5000, 2, wobble);
    const Peaks whole = fill(layout, frames, {5000});
    const Peaks cut = fill(layout, frames, std::vector<qint64>(chunks.begin(), chunks.end()));
    QCOMPARE(cut.knownBuckets(), whole.knownBuckets());
    // The sizes must agree before the loop reads both stores with one index.
    QCOMPARE(cut.data().size(), whole.data().size());
    for (size_t i = 0; i < whole.data().size(); ++i) {
        QCOMPARE(cut.data()[i].min, whole.data()[i].min);
        QCOMPARE(cut.data()[i].max, whole.data()[i].max);
        // Even the rms has to be identical, so the running sum of squares must not depend on where
        // a call ends.
        QCOMPARE(cut.data()[i].rms, whole.data()[i].rms);
    }
}

void TestWaveform::rangesMeetWithoutOverlap_data()
{
    QTest::addColumn<qint64>("split");     // first bucket of the second range
    QTest::addColumn<qint64>("overshoot"); // frames the first decoder delivers past its range, the second before
    QTest::newRow("exact ranges") << qint64(40) << qint64(0);
    QTest::newRow("decoders deliver more than asked") << qint64(40) << qint64(200);
    // The overshoot would reach back 30 frames before the file here, which is why the start is
    // limited to 0 below.
    QTest::newRow("split at the first bucket") << qint64(1) << qint64(50);
}

void TestWaveform::rangesMeetWithoutOverlap()
{
    QFETCH(qint64, split);
    QFETCH(qint64, overshoot);
    Layout layout;
    layout.sampleRate = 8000;
    layout.channels = 2;
    layout.framesPerBucket = 20;
    layout.bucketCount = 100;
    const qint64 total = layout.bucketCount * layout.framesPerBucket;
    const auto frames = makeFrames(total, 2, wobble);
    const Peaks whole = fill(layout, frames, {333});

    Peaks parts(layout);
    const qint64 splitFrame = split * layout.framesPerBucket;
    // The later range is decoded and applied first, as parts may arrive in any order. An
    // accumulator covers the buckets from its first number up to, but not including, its second.
    Accumulator second(layout, split, layout.bucketCount);
    const qint64 from = std::max<qint64>(0, splitFrame - overshoot);
    second.add(frames.data() + from * 2, total - from, from);
    second.finish();
    parts.apply(second.takePending());
    // With an overshoot of 200 frames, ten full buckets before the split were delivered too. They
    // belong to the other range and must be dropped.
    QVERIFY(!parts.isKnown(split - 1));
    Accumulator first(layout, 0, split);
    const qint64 to = std::min(total, splitFrame + overshoot);
    first.add(frames.data(), to, 0);
    // The end counts as reached only when a frame past the range arrives. Delivering exactly up to
    // frame 800 with a split at bucket 40 does not set it.
    QCOMPARE(first.reachedEnd(), to > splitFrame);
    first.finish();
    parts.apply(first.takePending());

    // No bucket at the seam may be left out, and the comparison below shows that none was changed
    // by the frames delivered twice.
    QCOMPARE(parts.knownBuckets(), layout.bucketCount);
    for (size_t i = 0; i < whole.data().size(); ++i) {
        QCOMPARE(parts.data()[i].min, whole.data()[i].min);
        QCOMPARE(parts.data()[i].max, whole.data()[i].max);
        QCOMPARE(parts.data()[i].rms, whole.data()[i].rms);
    }
}

void TestWaveform::overlappingDelivery()
{
    // A decoder that steps back in time (timestamps off by some frames) must not write a closed bucket again
    // with part of its frames.
    Layout layout;
    layout.sampleRate = 8000;
    layout.channels = 1;
    layout.framesPerBucket = 20;
    layout.bucketCount = 10;
    const auto frames = makeFrames(200, 1, wobble);
    const Peaks whole = fill(layout, frames, {200});
    Peaks stepped(layout);
    Accumulator acc(layout, 0, 10);
    // This closes buckets 0 to 4 and leaves bucket 5 half full with frames 100 to 109.
    acc.add(frames.data(), 110, 0);
    // The second call starts at frame 45, inside bucket 2, which is already closed.
    acc.add(frames.data() + 45, 155, 45);
    acc.finish();
    const Batch batch = acc.takePending();
    // Each bucket is handed out once and in rising order. If bucket 2 were opened again it would
    // be written from frames 45 to 59 only, without its first five.
    QCOMPARE(batch.indices, (std::vector<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    stepped.apply(batch);
    // Frames seen twice cannot change the extremes of a bucket, whereas they could weigh twice in
    // a mean square.
    for (size_t i = 0; i < whole.data().size(); ++i) {
        QCOMPARE(stepped.data()[i].min, whole.data()[i].min);
        QCOMPARE(stepped.data()[i].max, whole.data()[i].max);
    }
}

void TestWaveform::mixedLane()
{
    // Left +0.5, right -0.5 cancel in the mix; left alone at the end shows at half its level.
    Layout layout;
    layout.sampleRate = 1000;
    layout.channels = 2;
    layout.framesPerBucket = 10;
    layout.bucketCount = 2;
    QCOMPARE(layout.lanes(), 3);
    const auto frames = makeFrames(20, 2, [](qint64 f, int c) {
        if (f < 10)
            return c == 0 ? 0.5f : -0.5f;
        return c == 0 ? 0.8f : 0.0f;
    });
    // Calls of 7 frames make one call run across the border between the two buckets, where the
    // signal changes.
    const Peaks peaks = fill(layout, frames, {7});
    const int mix = layout.mixedLane();
    QCOMPARE(peaks.peak(0, 0).max, qint16(16384));
    QCOMPARE(peaks.peak(0, 1).min, qint16(-16384));
    QCOMPARE(peaks.peak(0, mix).min, qint16(0));
    QCOMPARE(peaks.peak(0, mix).max, qint16(0));
    // The mix is the mean of the channels, (0.8 + 0) / 2 = 0.4, not their sum.
    QCOMPARE(peaks.peak(1, mix).max, qint16(std::nearbyint(0.4f * 32767.0f)));
    QCOMPARE(peaks.peak(1, 1).max, qint16(0));
}

void TestWaveform::columns_data()
{
    QTest::addColumn<qint64>("firstBucket"); // visible range [firstBucket, endBucket) of 100 buckets
    QTest::addColumn<qint64>("endBucket");
    QTest::addColumn<int>("count");

    QTest::newRow("whole, one bucket a column") << qint64(0) << qint64(100) << 100;
    QTest::newRow("whole, four buckets a column") << qint64(0) << qint64(100) << 25;
    // 100 buckets over 7 columns are 14.3 each, so neighbouring columns share the bucket on their
    // border.
    QTest::newRow("whole, uneven") << qint64(0) << qint64(100) << 7;
    QTest::newRow("whole, one column") << qint64(0) << qint64(100) << 1;
    QTest::newRow("zoomed in, three columns a bucket") << qint64(10) << qint64(20) << 30;
    QTest::newRow("zoomed in, uneven") << qint64(33) << qint64(41) << 13;
    // Ten frames over 1000 columns leave 0.01 frame to each, and all of them must still show
    // bucket 50.
    QTest::newRow("deep zoom, 1000 columns a bucket") << qint64(50) << qint64(51) << 1000;
}

void TestWaveform::columns()
{
    QFETCH(qint64, firstBucket);
    QFETCH(qint64, endBucket);
    QFETCH(int, count);
    const qint64 fpb = 10; // 1000 Hz: one bucket is 10 ms
    const Peaks peaks = numbered(100, fpb);
    const REFERENCE_TIME t0 = timeOfFrame(firstBucket * fpb, 1000);
    const REFERENCE_TIME t1 = timeOfFrame(endBucket * fpb, 1000);
    const auto cols = peaks.columns(t0, t1, count, 0);
    QCOMPARE(int(cols.size()), count);

    // The oracle walks the frames of each column: a column holds the buckets of the frames it covers, and a
    // column that covers no whole frame the bucket of the frame it starts in.
    const double framesPerColumn = double((endBucket - firstBucket) * fpb) / count;
    for (int c = 0; c < count; ++c) {
        const double a = double(firstBucket * fpb) + c * framesPerColumn;
        const double b = a + framesPerColumn;
        // The small addition guards against a product such as 29.9999999999, which would floor to
        // 29 where 30 is meant.
        const auto f0 = qint64(std::floor(a + 1e-9));
        // A column covers at least the frame it starts in, however far the view is zoomed in.
        const auto f1 = std::max(f0 + 1, qint64(std::floor(b + 1e-9)));
        qint64 lo = std::numeric_limits<qint64>::max(), hi = -1;
        for (qint64 f = f0; f < f1; ++f) {
            lo = std::min(lo, f / fpb);
            hi = std::max(hi, f / fpb);
        }
        const Column &col = cols[size_t(c)];
        QCOMPARE(col.coverage, Coverage::Known);
        // Bucket b has b as its maximum and -b as its minimum, so the extremes of a column give
        // away the highest bucket that was read.
        QCOMPARE(col.max, float(hi) / 32767.0f);
        QCOMPARE(col.min, -float(hi) / 32767.0f);
        double squares = 0;
        // The rms of a column is the root of the mean of the squared bucket values, each bucket
        // with the same weight. For buckets 4 to 7 that is sqrt(126 / 4) = 5.61, while averaging
        // the values would give 5.5.
        for (qint64 k = lo; k <= hi; ++k)
            squares += double(k) * double(k);
        QVERIFY(std::abs(col.rms - std::sqrt(squares / double(hi - lo + 1)) / 32767.0) < 1e-6);
    }
}

void TestWaveform::columnsWhileArriving()
{
    // Buckets 20..29 and 55 have not arrived.
    std::vector<qint64> missing{55};
    for (qint64 b = 20; b < 30; ++b)
        missing.push_back(b);
    const Peaks peaks = numbered(100, 10, missing);
    QCOMPARE(peaks.knownBuckets(), qint64(89));
    const auto cols = peaks.columns(0, timeOfFrame(1000, 1000), 20, 0); // 5 buckets a column
    for (int c = 0; c < 20; ++c) {
        // Columns 4 and 5 are exactly buckets 20 to 29, so they have nothing to show. Column 11
        // lacks only the first of its five buckets.
        const Coverage expected = (c == 4 || c == 5) ? Coverage::Unknown : c == 11 ? Coverage::Partial : Coverage::Known;
        QCOMPARE(cols[size_t(c)].coverage, expected);
    }
    // A partial column describes the buckets it has: 56..59 of 55..59.
    QCOMPARE(cols[11].max, 59.0f / 32767.0f);
    // Drawing code can ask hasData before it uses the values of a column.
    QVERIFY(!cols[4].hasData());
}

void TestWaveform::columnsOutsideTheFile()
{
    const Peaks peaks = numbered(100, 10);
    // A view from -0.5 s to 1.5 s of a 1 s file, and a file that ends inside the last bucket (at frame 995).
    const auto cols = peaks.columns(-5'000'000, 15'000'000, 20, 0, 995);
    for (int c = 0; c < 20; ++c)
        QCOMPARE(cols[size_t(c)].coverage, c >= 5 && c < 15 ? Coverage::Known : Coverage::Outside);
    QCOMPARE(peaks.columns(0, 10'000'000, 10, 1).front().coverage, Coverage::Outside); // no such lane
    // Even an empty store returns as many columns as were asked for, so a caller can index them
    // without checking the size.
    QCOMPARE(Peaks().columns(0, 10'000'000, 10, 0).size(), size_t(10));
}

void TestWaveform::storeGrowsPastItsLayout()
{
    Layout layout;
    layout.sampleRate = 1000;
    layout.channels = 1;
    layout.framesPerBucket = 10;
    layout.bucketCount = 0; // length unknown
    Peaks peaks(layout);
    // An end of -1 leaves the range open, for audio whose length is not known beforehand.
    Accumulator acc(layout, 0, -1);
    const auto frames = makeFrames(95, 1, wobble);
    acc.add(frames.data(), 95, 0);
    acc.finish();
    peaks.apply(acc.takePending());
    // The store grows from 0 buckets to 10 as the batch is applied, and the last one, with 5
    // frames, counts as well.
    QCOMPARE(peaks.layout().bucketCount, qint64(10));
    QCOMPARE(peaks.knownBuckets(), qint64(10));
}

// No application object is created, so tests added here must not rely on an event loop.
QTEST_APPLESS_MAIN(TestWaveform)
#include "tst_Waveform.moc"
