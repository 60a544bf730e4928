// The tolerance of the Opus comparison of a verified excerpt, measured: for each coding mode, bitrate, frame size
// and channel count, excerpts at several starts agree with their source's decode by at least
// OpusMinAgreementDb in their first and last 100 ms (the lowest figure of each row is printed), and pass their
// verification (tst_CutVerify shows that a changed packet falls below it).

#include "cut/CutJob.h"
#include "cut/OpusRangeDecoder.h"
#include "fixtures/OpusFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
constexpr REFERENCE_TIME S = MediaTime::Second;

// Runs one cut to its end and verifies it. True means the excerpt passed; on every path to false,
// the mismatch text has been set, from the job's failure message, the verification or the time-out
// text.
bool cut(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end, QString *mismatch)
{
    CutJob job(input, output, start, end);
    // A failed build skips the run, and either failure is reported by the same job.
    if (!job.build() || !job.run(nullptr)) {
        *mismatch = job.failureMessage();
        return false;
    }
    // The tries are bounded so that a stuck job fails the test instead of hanging it. An event
    // that is neither Failed nor Complete just uses up one of the 3000.
    for (int i = 0; i < 3000; ++i) {
        const CutJob::Event event = job.takeEvent(10);
        if (event == CutJob::Event::Failed) {
            *mismatch = job.failureMessage();
            return false;
        }
        if (event == CutJob::Event::Complete) {
            const VerifyResult verified = job.verify();
            *mismatch = verified.mismatch;
            return verified.ok();
        }
    }
    *mismatch = QStringLiteral("timed out");
    return false;
}

// In dB. The NaN defaults are what measure() returns when a file can't be opened, scanned or
// decoded.
struct Agreement {
    double start = NAN;
    double end = NAN;
    double fromStart = NAN; // the excerpt decoded from its own start (its whole pre-roll), the source 80 ms before
};

// The agreement of an excerpt's first and last 100 ms with the source's decode, as verification measures it:
// both decoded from 80 ms before the samples compared.
Agreement measure(const QString &source, const QString &excerpt, REFERENCE_TIME start)
{
    OggFilePages sourcePages, excerptPages;
    QString error;
    if (!sourcePages.open(source, &error) || !excerptPages.open(excerpt, &error))
        return {};
    const auto s = scanOggFile(sourcePages, &error);
    const auto e = scanOggFile(excerptPages, &error);
    // The excerpt's last granule position is needed for its length; the source's is not used.
    if (!s || !e || !e->streams.front().lastGranule)
        return {};
    const OggStreamFormat &sf = *s->streams.front().format;
    const OggStreamFormat &ef = *e->streams.front().format;
    // The start in 48 kHz samples, rounded down: S / 3 is 3333333 units of 100 ns, 15999.99
    // samples, so 15999.
    const qint64 s0 = start * 48000 / S;
    const qint64 length = *e->streams.front().lastGranule - ef.baseGranule;
    // 4800 samples are 100 ms at 48 kHz; a shorter excerpt is compared whole.
    const qint64 probe = std::min<qint64>(length, 4800);
    // One decoder, set up from the source's header, decodes the ranges of both files.
    OpusPacketDecoder decoder(sf.headers.front());
    const auto mineStart = decodeOpusRange(decoder, excerptPages, *e, ef, ef.baseGranule, probe);
    const auto mineFromStart = decodeOpusRange(decoder, excerptPages, *e, ef, ef.baseGranule, probe, ef.baseGranule);
    const auto theirsStart = decodeOpusRange(decoder, sourcePages, *s, sf, sf.baseGranule + s0, probe);
    // The last samples of the excerpt, against the same stretch of the source: with a length of
    // 48020 both ranges begin 43220 samples after the cut's start.
    const auto mineEnd = decodeOpusRange(decoder, excerptPages, *e, ef, ef.baseGranule + length - probe, probe);
    const auto theirsEnd = decodeOpusRange(decoder, sourcePages, *s, sf, sf.baseGranule + s0 + length - probe, probe);
    if (!mineStart || !theirsStart || !mineEnd || !theirsEnd || !mineFromStart)
        return {};
    return {opusAgreementDb(*theirsStart, *mineStart), opusAgreementDb(*theirsEnd, *mineEnd),
            opusAgreementDb(*theirsStart, *mineFromStart)};
}

OpusFixtureOptions options(int bitrate, OpusFixtureMode mode, double frameMs = 20.0)
{
    OpusFixtureOptions o;
    o.bitrate = bitrate;
    o.mode = mode;
    o.frameMs = frameMs;
    if (mode == OpusFixtureMode::Silk)
        o.application = 2048; // VOIP
    return o;
}
} // namespace

// Lets the options travel as a column of the test table.
Q_DECLARE_METATYPE(OpusFixtureOptions)

class TestOpusRangeDecoder : public QObject {
    Q_OBJECT
private slots:
    void agreement_data();
    void agreement();

private:
    // Shared by the rows: each writes its source and excerpts over those before it.
    QTemporaryDir m_dir;
};

void TestOpusRangeDecoder::agreement_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<OpusFixtureOptions>("options");
    using M = OpusFixtureMode;
    QTest::newRow("CELT 256 kbit/s 5.1") << 6 << options(256000, M::Celt);
    QTest::newRow("CELT 96 kbit/s stereo") << 2 << options(96000, M::Celt);
    QTest::newRow("CELT 64 kbit/s stereo, 2.5 ms") << 2 << options(64000, M::Celt, 2.5);
    OpusFixtureOptions noise = options(128000, M::Celt);
    noise.signal = FixtureSignal::Noise;
    QTest::newRow("CELT 128 kbit/s stereo, noise") << 2 << noise;
    QTest::newRow("SILK 12 kbit/s mono") << 1 << options(12000, M::Silk);
    QTest::newRow("SILK 6 kbit/s mono, 60 ms") << 1 << options(6000, M::Silk, 60.0);
    QTest::newRow("SILK 24 kbit/s stereo, 10 ms") << 2 << options(24000, M::Silk, 10.0);
    QTest::newRow("hybrid 32 kbit/s stereo") << 2 << options(32000, M::Hybrid);
    QTest::newRow("automatic 48 kbit/s stereo") << 2 << options(48000, M::Auto);
    OpusFixtureOptions narrow = options(20000, M::Auto);
    narrow.inputRate = 16000;
    QTest::newRow("automatic 20 kbit/s mono, 16 kHz input") << 1 << narrow;
    QTest::newRow("automatic 160 kbit/s 4.0, 40 ms") << 4 << options(160000, M::Auto, 40.0);
}

void TestOpusRangeDecoder::agreement()
{
    QFETCH(int, channels);
    QFETCH(OpusFixtureOptions, options);
    QVERIFY(m_dir.isValid());
    const QString source = m_dir.filePath(QStringLiteral("source.opus"));
    QString error;
    QVERIFY2(writeOpusFixture(source, channels, 8.0, options, nullptr, &error), qPrintable(error));
    const QString excerpt = m_dir.filePath(QStringLiteral("excerpt.opus"));
    // Infinity, so that the first figures measured replace it.
    Agreement lowest{INFINITY, INFINITY, INFINITY};
    // The beginning, then starts that are not whole milliseconds. The last excerpt ends near 7.001
    // s, inside the 8 s source.
    for (const REFERENCE_TIME start : {REFERENCE_TIME(0), S / 3, 2 * S + 777, 4 * S + 12345, 6 * S + 9999}) {
        QString mismatch;
        const bool ok = cut(source, excerpt, start, start + S + 4321, &mismatch);
        // Measured before the cut's result is checked, so that a failure message can show the
        // figures.
        const Agreement a = measure(source, excerpt, start);
        // Has to come before the minimum: std::min(lowest, NaN) returns lowest, and an excerpt
        // that could not be measured would go unnoticed.
        QVERIFY(!std::isnan(a.start) && !std::isnan(a.end));
        lowest
            = {std::min(lowest.start, a.start), std::min(lowest.end, a.end), std::min(lowest.fromStart, a.fromStart)};
        QVERIFY2(ok, qPrintable(QStringLiteral("%1 (%2 / %3 dB)").arg(mismatch).arg(a.start).arg(a.end)));
    }
    qInfo("lowest agreement: start %.1f dB, end %.1f dB; excerpt decoded from its own start %.1f dB", lowest.start,
          lowest.end, lowest.fromStart);
    // The third figure is only printed; the limit holds for the two that are measured as the
    // verification does it.
    QVERIFY(lowest.start >= OpusMinAgreementDb && lowest.end >= OpusMinAgreementDb);
}

QTEST_GUILESS_MAIN(TestOpusRangeDecoder)
#include "tst_OpusRangeDecoder.moc"
