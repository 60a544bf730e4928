// The cut of Ogg Opus files through the real cut graph: the excerpt has exactly the selected length, starts on
// the selected sample of the source's output, decodes (16 bits, as `opusdec --no-dither`) like the source's own
// decode of that range, keeps the headers but for the pre-skip, and outside tools accept it.
//
// How closely the decode matches depends on the mode: CELT output is identical after the excerpt's pre-roll; the
// SILK and hybrid decoders keep a trace of where they started for seconds, measured at 36 dB or more in the
// first 20 ms and 41 dB or more over the excerpt (bench/opus-preroll). An excerpt whose pre-roll reaches back to
// the stream's first packet decodes identically in every mode.

#include "CutTestSupport.h"
#include "SampleRange.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/OggPackets.h"
#include "fixtures/OpusFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
constexpr double Identical = std::numeric_limits<double>::infinity();

REFERENCE_TIME ms(double v)
{
    return REFERENCE_TIME(std::llround(v * MediaTime::Millisecond));
}

// The OpusHead and OpusTags packets of a file.
bool opusHeaderPackets(const QString &path, QByteArray *head, QByteArray *tags)
{
    std::vector<OggPacketInfo> packets;
    if (!readOggPackets(path, &packets) || packets.size() < 2)
        return false;
    const std::vector<OggPacketInfo> stream = oggStreamPackets(packets, packets.front().serialNumber);
    if (stream.size() < 2)
        return false;
    *head = stream[0].data;
    *tags = stream[1].data;
    return true;
}

int preSkipOf(const QByteArray &head)
{
    return head.size() < 12 ? -1 : int(quint8(head[10])) | int(quint8(head[11])) << 8;
}
} // namespace

Q_DECLARE_METATYPE(OpusFixtureMode)

class TestCutOpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exactness_data();
    void exactness();
    void excerptOfExcerpt();
    void startTrimmedSource();
    void otherEncoders_data();
    void otherEncoders();

private:
    QString fixture(int channels, double seconds, const OpusFixtureOptions &opt, OpusFixtureInfo *info = nullptr);
    // Cuts [start, end) of input and checks the excerpt against `reference` (the source, or a file with the
    // same packets) from its output sample `offset` on.
    void checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
                      double minFirst, double minWhole, const QString &reference = {}, qint64 offset = 0);
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestCutOpus::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestCutOpus::fixture(int channels, double seconds, const OpusFixtureOptions &opt, OpusFixtureInfo *info)
{
    const QString path = m_dir.filePath(QStringLiteral("in-%1.opus").arg(++m_count));
    QString error;
    if (!writeOpusFixture(path, channels, seconds, opt, info, &error))
        qWarning("fixture: %s", qPrintable(error));
    return path;
}

void TestCutOpus::checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
                               double minFirst, double minWhole, const QString &reference, qint64 offset)
{
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.finalPosition, end);

    QString error;
    int channels = 0;
    const std::vector<qint16> whole = decodeWithOpusfile16(reference.isEmpty() ? input : reference, &channels, &error);
    QVERIFY2(!whole.empty(), qPrintable(error));
    int outChannels = 0;
    const std::vector<qint16> excerpt = decodeWithOpusfile16(output, &outChannels, &error);
    QVERIFY2(!excerpt.empty(), qPrintable(error));
    QCOMPARE(outChannels, channels);

    // Exactly floor(end * 48000) - floor(start * 48000) samples, or up to the end of the source.
    const qint64 frames = qint64(whole.size()) / channels - offset;
    const qint64 s0 = sampleAt(start, 48000);
    const qint64 s1 = std::min(sampleAt(end, 48000), frames);
    QCOMPARE(opusfilePcmTotal(output), s1 - s0);
    QCOMPARE(qint64(excerpt.size()) / channels, s1 - s0);

    const std::vector<qint16> range(whole.begin() + (offset + s0) * channels, whole.begin() + (offset + s1) * channels);
    const qint64 first = std::min<qint64>(960, s1 - s0);
    const double snrFirst = snrDb(range, excerpt, channels, 0, first);
    const double snrWhole = snrDb(range, excerpt, channels, 0, s1 - s0);
    QVERIFY2(snrFirst >= minFirst && snrWhole >= minWhole,
             qPrintable(QStringLiteral("%1 dB in the first 20 ms, %2 dB over the excerpt").arg(snrFirst).arg(snrWhole)));
    // The samples line up: the excerpt matches the source's range better than the range a sample earlier or later.
    if (s1 - s0 > 960 && std::isfinite(snrWhole)) {
        for (const qint64 shift : {-2, -1, 1, 2}) {
            if (offset + s0 + shift < 0 || offset + s1 + shift > frames + offset)
                continue;
            const std::vector<qint16> shifted(whole.begin() + (offset + s0 + shift) * channels,
                                              whole.begin() + (offset + s1 + shift) * channels);
            QVERIFY2(snrDb(shifted, excerpt, channels, 0, s1 - s0) < snrWhole, qPrintable(QString::number(shift)));
        }
    }

    // The headers: OpusTags byte for byte, OpusHead but for the pre-skip.
    QByteArray headIn, tagsIn, headOut, tagsOut;
    QVERIFY(opusHeaderPackets(input, &headIn, &tagsIn));
    QVERIFY(opusHeaderPackets(output, &headOut, &tagsOut));
    QCOMPARE(tagsOut, tagsIn);
    QCOMPARE(headOut.size(), headIn.size());
    QCOMPARE(headOut.left(10), headIn.left(10));
    QCOMPARE(headOut.mid(12), headIn.mid(12));
    QVERIFY(preSkipOf(headOut) >= 0 && preSkipOf(headOut) <= 65535);

    for (const QString &problems : {oggzValidateProblems(output), opusinfoProblems(output), ffprobeProblems(output)})
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCutOpus::exactness_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("inputRate");
    QTest::addColumn<int>("bitrate");
    QTest::addColumn<OpusFixtureMode>("mode");
    QTest::addColumn<double>("frameMs");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");
    QTest::addColumn<double>("minFirst");
    QTest::addColumn<double>("minWhole");

    const auto Auto = OpusFixtureMode::Auto;
    const auto Silk = OpusFixtureMode::Silk;
    const auto Hybrid = OpusFixtureMode::Hybrid;
    const auto Celt = OpusFixtureMode::Celt;
    QTest::newRow("48 kHz stereo 96 kbit/s, odd milliseconds")
        << 2 << 48000 << 96000 << Auto << 20.0 << 6.0 << 2345.7 << 4111.3 << Identical << Identical;
    QTest::newRow("48 kHz stereo CELT 256 kbit/s, 10 ms frames")
        << 2 << 48000 << 256000 << Celt << 10.0 << 5.0 << 1717.3 << 3903.9 << Identical << Identical;
    QTest::newRow("48 kHz mono CELT, 2.5 ms frames")
        << 1 << 48000 << 64000 << Celt << 2.5 << 4.0 << 2003.1 << 2999.9 << Identical << Identical;
    QTest::newRow("5.1 (mapping family 1) CELT")
        << 6 << 48000 << 256000 << Celt << 20.0 << 5.0 << 2222.1 << 3333.3 << Identical << Identical;
    QTest::newRow("5.1 (mapping family 1) auto")
        << 6 << 48000 << 192000 << Auto << 20.0 << 5.0 << 1901.7 << 4001.3 << Identical << Identical;
    QTest::newRow("8 kHz mono SILK narrowband")
        << 1 << 8000 << 12000 << Silk << 20.0 << 6.0 << 3001.7 << 4567.9 << 36.0 << 41.0;
    QTest::newRow("16 kHz mono SILK wideband")
        << 1 << 16000 << 24000 << Silk << 20.0 << 6.0 << 2345.7 << 4111.3 << 36.0 << 41.0;
    QTest::newRow("16 kHz stereo SILK, 60 ms packets")
        << 2 << 16000 << 32000 << Silk << 60.0 << 6.0 << 2777.7 << 4001.1 << 36.0 << 41.0;
    QTest::newRow("48 kHz mono hybrid")
        << 1 << 48000 << 32000 << Hybrid << 20.0 << 6.0 << 2511.3 << 3999.1 << 36.0 << 41.0;
    QTest::newRow("48 kHz stereo hybrid, 10 ms frames")
        << 2 << 48000 << 64000 << Hybrid << 10.0 << 6.0 << 3100.9 << 4200.1 << 36.0 << 41.0;
    // From the stream's first packet on the decoder runs as for the whole file, whatever the mode.
    QTest::newRow("the very start, SILK") << 1 << 16000 << 24000 << Silk << 20.0 << 4.0 << 0.0 << 1234.5 << Identical
                                          << Identical;
    QTest::newRow("near the start, hybrid")
        << 2 << 48000 << 48000 << Hybrid << 20.0 << 4.0 << 456.7 << 1999.9 << Identical << Identical;
    QTest::newRow("the whole file") << 2 << 48000 << 96000 << Auto << 20.0 << 3.0 << 0.0 << 3000.0 << Identical
                                    << Identical;
    QTest::newRow("up to the file's end") << 2 << 48000 << 96000 << Celt << 20.0 << 4.0 << 2311.1 << 4000.0
                                          << Identical << Identical;
    QTest::newRow("beyond the file's end") << 1 << 48000 << 64000 << Celt << 20.0 << 3.0 << 1003.3 << 9000.0
                                           << Identical << Identical;
    QTest::newRow("shorter than one packet") << 2 << 48000 << 96000 << Celt << 20.0 << 4.0 << 2001.3 << 2011.7
                                             << Identical << Identical;
    QTest::newRow("one sample") << 2 << 48000 << 96000 << Celt << 20.0 << 4.0 << 2500.0 << 2500.03 << Identical
                                << Identical;
    QTest::newRow("inside the last packet") << 1 << 48000 << 64000 << Celt << 20.0 << 3.0 << 2990.3 << 2999.1
                                            << Identical << Identical;
}

void TestCutOpus::exactness()
{
    QFETCH(int, channels);
    QFETCH(int, inputRate);
    QFETCH(int, bitrate);
    QFETCH(OpusFixtureMode, mode);
    QFETCH(double, frameMs);
    QFETCH(double, seconds);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    QFETCH(double, minFirst);
    QFETCH(double, minWhole);
    OpusFixtureOptions opt;
    opt.inputRate = inputRate;
    opt.bitrate = bitrate;
    opt.mode = mode;
    opt.frameMs = frameMs;
    if (mode == OpusFixtureMode::Celt && frameMs < 10)
        opt.application = 2051; // the low-delay application, CELT only, allows 2.5 ms frames
    OpusFixtureInfo info;
    const QString input = fixture(channels, seconds, opt, &info);
    QCOMPARE(info.channels, channels);
    if (channels > 2)
        QCOMPARE(info.mappingFamily, 1);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("out-%1.opus").arg(++m_count)), ms(startMs), ms(endMs),
                 minFirst, minWhole);
}

// An excerpt cut again: the second cut starts inside the first one's pre-roll reach, so that its pre-skip would
// add the first excerpt's to the start; both stay exact, tags, R128 gain, output gain and a large source
// pre-skip kept.
void TestCutOpus::excerptOfExcerpt()
{
    OpusFixtureOptions opt;
    opt.bitrate = 128000;
    opt.mode = OpusFixtureMode::Celt;
    opt.outputGain = -384;
    opt.extraPreSkip = 9600;
    opt.packetsPerPage = 3;
    opt.tags = {QStringLiteral("TITLE=Twice"), QStringLiteral("R128_TRACK_GAIN=-512"), QStringLiteral("ARTIST=Quorvane")};
    const QString input = fixture(2, 8.0, opt);
    const QString first = m_dir.filePath(QStringLiteral("first.opus"));
    checkExcerpt(input, first, ms(1500.3), ms(6500.7), Identical, Identical);
    QByteArray head, tags;
    QVERIFY(opusHeaderPackets(first, &head, &tags));
    QVERIFY(preSkipOf(head) > 48000);
    const QString second = m_dir.filePath(QStringLiteral("second.opus"));
    checkExcerpt(first, second, ms(777.1), ms(2900.9), Identical, Identical);
    // Against the source itself.
    const qint64 from = sampleAt(ms(1500.3), 48000);
    checkExcerpt(first, m_dir.filePath(QStringLiteral("third.opus")), ms(1234.5), ms(3456.7), Identical, Identical,
                 input, from);
}

// Sources whose first page does not count from 0: a capture that joined a live stream (time 0 is its first
// sample), and one whose start lies before granule 0 (ffmpeg's stream copy; libopusfile refuses it, its
// samples before granule 0 are not played), compared with the same packets counted from 0.
void TestCutOpus::startTrimmedSource()
{
    OpusFixtureOptions live;
    live.granuleOffset = 48000 * 3600 + 17;
    const QString capture = fixture(2, 5.0, live);
    checkExcerpt(capture, m_dir.filePath(QStringLiteral("capture-start.opus")), 0, ms(777.7), Identical, Identical);
    checkExcerpt(capture, m_dir.filePath(QStringLiteral("capture-middle.opus")), ms(2345.6), ms(3456.7), Identical,
                 Identical);

    OpusFixtureOptions plain;
    OpusFixtureOptions early = plain;
    early.granuleOffset = -2000;
    OpusFixtureInfo info;
    const QString reference = fixture(2, 5.0, plain, &info);
    const QString trimmed = fixture(2, 5.0, early);
    QCOMPARE(opusfilePcmTotal(trimmed), -1);
    checkExcerpt(trimmed, m_dir.filePath(QStringLiteral("trimmed-start.opus")), 0, ms(1000.1), Identical, Identical,
                 reference, 2000);
    checkExcerpt(trimmed, m_dir.filePath(QStringLiteral("trimmed-middle.opus")), ms(2100.9), ms(4100.3), Identical,
                 Identical, reference, 2000);
}

// Files as opusenc and ffmpeg write them (ffmpeg's stream copy of the same audio as opusenc's pages).
void TestCutOpus::otherEncoders_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("opusenc") << "opusenc";
    QTest::newRow("ffmpeg libopus") << "ffmpeg";
}

void TestCutOpus::otherEncoders()
{
    QFETCH(QString, tool);
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    const QString file = m_dir.filePath(tool + QStringLiteral(".opus"));
    const QStringList ffmpeg = {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:sample_rate=44100:duration=5"), QStringLiteral("-ac"),
                                QStringLiteral("2")};
    ToolResult made;
    if (tool == QLatin1String("opusenc")) {
        made = runTool(QStringLiteral("ffmpeg"), ffmpeg + QStringList{wav});
        QCOMPARE(made.exitCode, 0);
        made = runTool(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), QStringLiteral("--bitrate"),
                                                   QStringLiteral("96"), wav, file});
    } else {
        made = runTool(QStringLiteral("ffmpeg"), ffmpeg + QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                                                    QStringLiteral("-b:a"), QStringLiteral("96k"), file});
    }
    QVERIFY2(made.available && made.exitCode == 0, qPrintable(made.output));
    checkExcerpt(file, m_dir.filePath(QStringLiteral("out-") + tool + QStringLiteral(".opus")), ms(1234.5),
                 ms(3210.9), Identical, Identical);
}

QTEST_GUILESS_MAIN(TestCutOpus)
#include "tst_cut_opus.moc"
