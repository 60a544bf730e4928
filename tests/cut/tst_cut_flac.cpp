// The cut of Ogg FLAC files through the real cut graph: the excerpt decodes (libFLAC) to exactly the selected
// samples of the input, its STREAMINFO describes the excerpt, every frame is numbered afresh with sound
// checksums, the metadata is kept, and flac, oggz-validate and ffprobe accept it.

#include "CutTestSupport.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/VorbisFixture.h"
#include "SampleRange.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {
REFERENCE_TIME ms(double v)
{
    return REFERENCE_TIME(std::llround(v * MediaTime::Millisecond));
}

// The earliest time whose sample (floor) is `sample`.
REFERENCE_TIME timeOfSample(qint64 sample, int rate)
{
    return REFERENCE_TIME((static_cast<__int128>(sample) * MediaTime::Second + rate - 1) / rate);
}

// The MD5 signature FLAC gives samples: little-endian integers of whole bytes, channels interleaved.
QByteArray signature(const std::vector<qint32> &samples, qsizetype from, qsizetype count, int bitsPerSample)
{
    const int bytes = (bitsPerSample + 7) / 8;
    QByteArray packed;
    packed.reserve(count * bytes);
    for (qsizetype i = from; i < from + count; ++i)
        for (int b = 0; b < bytes; ++b)
            packed.append(char((quint32(samples[std::size_t(i)]) >> (8 * b)) & 0xFF));
    return QCryptographicHash::hash(packed, QCryptographicHash::Md5);
}

// Each stream: BOS on its first page only, page numbers from 0 without a gap, EOS on its last page only.
QString checkFraming(const QString &path)
{
    std::vector<OggPageInfo> pages;
    QString error;
    if (!readOggPages(path, &pages, &error))
        return QStringLiteral("unreadable pages: ") + error;
    std::map<int, qint64> next;
    std::map<int, bool> ended;
    for (const auto &p : pages) {
        const bool first = !next.count(p.serialNumber);
        if (p.bos != first)
            return QStringLiteral("BOS flag wrong on page %1").arg(p.pageNo);
        if (ended[p.serialNumber])
            return QStringLiteral("page after EOS");
        if (p.pageNo != (first ? 0 : next[p.serialNumber]))
            return QStringLiteral("page sequence %1 where %2 was due").arg(p.pageNo).arg(next[p.serialNumber]);
        next[p.serialNumber] = p.pageNo + 1;
        ended[p.serialNumber] = p.eos;
    }
    for (const auto &[serial, eos] : ended)
        if (!eos)
            return QStringLiteral("stream %1 has no EOS page").arg(serial);
    return next.empty() ? QStringLiteral("no pages") : QString();
}
} // namespace

class TestCutFlac : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exactness_data();
    void exactness();
    void shortBoundaryParts_data();
    void shortBoundaryParts();
    void excerptOfExcerpt();
    void metadataKept_data();
    void metadataKept();
    void foreignEncoder();

private:
    QString fixture(int bits, int rate, int channels, double seconds, const FlacFixtureOptions &base = {},
                    const QList<int> &variable = {}, int blockSize = 4096);
    void checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end);
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestCutFlac::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestCutFlac::fixture(int bits, int rate, int channels, double seconds, const FlacFixtureOptions &base,
                             const QList<int> &variable, int blockSize)
{
    const QString path = m_dir.filePath(QStringLiteral("in-%1.oga").arg(++m_count));
    FlacFixtureOptions opt = base;
    opt.bitsPerSample = bits;
    opt.blockSize = blockSize;
    opt.variableBlockSizes = variable;
    QString error;
    if (!writeOggFlacFixture(path, rate, channels, seconds, opt, nullptr, &error))
        qWarning("fixture: %s", qPrintable(error));
    return path;
}

// Cuts [start, end) and checks the excerpt against the input: samples, STREAMINFO, frames, metadata, tools.
void TestCutFlac::checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end)
{
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));

    FlacDecoded whole, excerpt;
    QString error;
    QVERIFY2(decodeWithLibFlac(input, &whole, &error), qPrintable(error));
    // libFLAC checks the excerpt's MD5 signature as it decodes.
    QVERIFY2(decodeWithLibFlac(output, &excerpt, &error), qPrintable(error));
    QCOMPARE(excerpt.sampleRate, whole.sampleRate);
    QCOMPARE(excerpt.channels, whole.channels);
    QCOMPARE(excerpt.bitsPerSample, whole.bitsPerSample);
    const int channels = whole.channels;
    const qint64 total = qint64(whole.samples.size()) / channels;
    const qint64 s0 = sampleAt(start, whole.sampleRate);
    const qint64 s1 = std::min(sampleAt(end, whole.sampleRate), total);
    QCOMPARE(qint64(excerpt.samples.size()) / channels, s1 - s0);
    QVERIFY(std::equal(excerpt.samples.begin(), excerpt.samples.end(), whole.samples.begin() + s0 * channels));

    OggFlacStream in, out;
    QVERIFY2(readOggFlac(input, &in, &error), qPrintable(error));
    QVERIFY2(readOggFlac(output, &out, &error), qPrintable(error));
    QCOMPARE(out.serialNumber, in.serialNumber);
    QCOMPARE(out.mappingMajor, 1);
    QCOMPARE(out.totalSamples, s1 - s0);
    QCOMPARE(out.md5, signature(whole.samples, s0 * channels, (s1 - s0) * channels, whole.bitsPerSample));

    // Frames: numbered with the variable strategy from 0 of the excerpt, sound checksums, a page's granule
    // position at the end of its last frame; a block under 16 samples only at the end.
    qint64 next = 0;
    int minBlock = INT_MAX, maxBlock = 0, minFrame = INT_MAX, maxFrame = 0;
    for (std::size_t i = 0; i < out.frames.size(); ++i) {
        const FlacFrameHeader &f = out.frames[i];
        QVERIFY(f.variableBlockSize);
        QVERIFY(f.headerCrcOk);
        QVERIFY(f.frameCrcOk);
        QCOMPARE(f.firstSample, next);
        next += f.blockSize;
        if (f.pageGranulePos != -1)
            QCOMPARE(f.pageGranulePos, next);
        if (i + 1 < out.frames.size()) {
            QVERIFY2(f.blockSize >= 16, qPrintable(QStringLiteral("frame %1 of %2 samples").arg(i).arg(f.blockSize)));
            minBlock = std::min(minBlock, f.blockSize);
        }
        maxBlock = std::max(maxBlock, f.blockSize);
        minFrame = std::min(minFrame, f.bytes);
        maxFrame = std::max(maxFrame, f.bytes);
    }
    QCOMPARE(next, s1 - s0);
    QVERIFY(!out.frames.empty() || s1 == s0);
    // STREAMINFO's limits are those of the excerpt's own frames (within FLAC's floor of 16 samples).
    QVERIFY(out.minBlockSize >= 16);
    if (minBlock != INT_MAX)
        QCOMPARE(out.minBlockSize, std::max(16, minBlock));
    QCOMPARE(out.maxBlockSize, std::max({16, maxBlock, out.minBlockSize}));
    QVERIFY(out.minFrameSize == 0 || out.minFrameSize == minFrame);
    QVERIFY(out.maxFrameSize == 0 || out.maxFrameSize == maxFrame);

    // Metadata: every block but SEEKTABLE kept byte for byte and in order, the last flag on the last one only.
    std::vector<FlacMetadataBlock> expected;
    for (const auto &b : in.metadata)
        if (b.type != 3)
            expected.push_back(b);
    QCOMPARE(out.metadata.size(), expected.size());
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QCOMPARE(out.metadata[i].type, expected[i].type);
        QCOMPARE(out.metadata[i].body, expected[i].body);
    }
    for (std::size_t i = 0; i < out.metadata.size(); ++i)
        QCOMPARE(out.metadata[i].last, i + 1 == out.metadata.size());
    if (in.headerCount != 0)
        QCOMPARE(out.headerCount, int(out.metadata.size()) - 1);
    // Each header packet on a page of its own, as libFLAC writes them.
    QCOMPARE(out.headerPacketsPerPage, std::vector<int>(out.metadata.size(), 1));

    const QString framing = checkFraming(output);
    QVERIFY2(framing.isEmpty(), qPrintable(framing));
    QString problems = flacTestProblems(output);
    problems += oggzValidateProblems(output);
    problems += ffprobeProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCutFlac::exactness_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QList<int>>("variable"); // empty: libFLAC's fixed blocks of blockSize
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");

    const QList<int> fixed;
    const QList<int> mixed{1024, 4096, 576, 2304, 192};
    QTest::newRow("16 bit 44.1 kHz stereo, fixed, odd bounds") << 16 << 44100 << 2 << 4.0 << fixed << 4096 << 1234.567 << 2901.337;
    QTest::newRow("24 bit 48 kHz mono, fixed, odd bounds") << 24 << 48000 << 1 << 3.0 << fixed << 1152 << 333.3 << 2717.9;
    QTest::newRow("16 bit 8 kHz mono, from the very start") << 16 << 8000 << 1 << 3.0 << fixed << 576 << 0.0 << 1501.3;
    QTest::newRow("24 bit 96 kHz 6 channels, up to the end") << 24 << 96000 << 6 << 2.0 << fixed << 4608 << 1111.1 << 2000.0;
    QTest::newRow("16 bit 32 kHz stereo, beyond the end") << 16 << 32000 << 2 << 2.0 << fixed << 4096 << 1003.3 << 9000.0;
    QTest::newRow("16 bit 44.1 kHz stereo, the whole file") << 16 << 44100 << 2 << 2.0 << fixed << 4096 << 0.0 << 2000.0;
    QTest::newRow("16 bit 44.1 kHz, shorter than one frame") << 16 << 44100 << 1 << 2.0 << fixed << 4096 << 1000.3 << 1010.7;
    QTest::newRow("16 bit 22.05 kHz stereo, variable blocks") << 16 << 22050 << 2 << 4.0 << mixed << 4096 << 777.7 << 3012.1;
    QTest::newRow("24 bit 44.1 kHz stereo, variable, up to the end") << 24 << 44100 << 2 << 3.0 << mixed << 4096 << 1501.9 << 3000.0;
    QTest::newRow("24 bit 88.2 kHz 3 channels, variable, inside one frame") << 24 << 88200 << 3 << 2.0 << QList<int>{4096, 8192} << 4096 << 1001.1 << 1002.9;
    QTest::newRow("16 bit 16 kHz mono, variable, from the very start") << 16 << 16000 << 1 << 2.0 << mixed << 4096 << 0.0 << 777.7;
}

void TestCutFlac::exactness()
{
    QFETCH(int, bits);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, seconds);
    QFETCH(QList<int>, variable);
    QFETCH(int, blockSize);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    const QString input = fixture(bits, rate, channels, seconds, {}, variable, blockSize);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("out-%1.oga").arg(++m_count)), ms(startMs), ms(endMs));
}

// Boundary parts of a few samples: a start part under 16 samples takes the next frame's samples with it (a
// block that short may only end a stream); a range of a few samples, inside a frame or across a boundary; the
// last samples of the file. Positions in samples of a 44.1 kHz file of 4096-sample frames.
void TestCutFlac::shortBoundaryParts_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last"); // one past
    QTest::newRow("start part of 10 samples") << 4096LL * 5 - 10 << 4096LL * 9 + 1000;
    QTest::newRow("start part of 1 sample, end part of 5") << 4096LL * 5 - 1 << 4096LL * 7 + 5;
    QTest::newRow("end part of 1 sample") << 4096LL * 3 + 17 << 4096LL * 6 + 1;
    QTest::newRow("3 samples inside a frame") << 4096LL * 4 + 100 << 4096LL * 4 + 103;
    QTest::newRow("7 and 5 samples across a boundary") << 4096LL * 4 - 7 << 4096LL * 4 + 5;
    QTest::newRow("10 samples, then one frame") << 4096LL * 4 - 10 << 4096LL * 5;
    QTest::newRow("the last 7 samples of the file") << 88200LL - 7 << 88200LL;
    QTest::newRow("exactly two frames") << 4096LL * 2 << 4096LL * 4;
}

void TestCutFlac::shortBoundaryParts()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    static QString input;
    if (input.isEmpty())
        input = fixture(16, 44100, 2, 2.0);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("short-%1.oga").arg(++m_count)), timeOfSample(first, 44100),
                 timeOfSample(last, 44100));
}

// An excerpt is itself a sound input: variable blocks numbered from 0, boundary frames of odd sizes.
void TestCutFlac::excerptOfExcerpt()
{
    const QString input = fixture(24, 48000, 2, 4.0, {}, {}, 4096);
    const QString first = m_dir.filePath(QStringLiteral("first.oga"));
    checkExcerpt(input, first, ms(733.3), ms(3100.7));
    checkExcerpt(first, m_dir.filePath(QStringLiteral("second.oga")), ms(0.0), ms(1500.3));
    checkExcerpt(first, m_dir.filePath(QStringLiteral("third.oga")), ms(501.9), ms(2367.4));
    checkExcerpt(first, m_dir.filePath(QStringLiteral("fourth.oga")), ms(2000.1), ms(9000.0));
}

// Sources with and without each kind of block: the SEEKTABLE goes wherever it stood (last, or before PADDING),
// an input without MD5 gives an excerpt with its true one, several comments and a picture stay as they were.
void TestCutFlac::metadataKept_data()
{
    QTest::addColumn<double>("seekPoints");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("picture");
    QTest::addColumn<bool>("comment");
    QTest::addColumn<bool>("md5");
    QTest::newRow("seek table last") << 1.0 << 0 << 600 << true << true;
    QTest::newRow("seek table before padding, no MD5") << 0.5 << 1000 << 600 << true << false;
    QTest::newRow("STREAMINFO and a seek table only") << 1.0 << 0 << 0 << false << true;
    QTest::newRow("STREAMINFO alone") << 0.0 << 0 << 0 << false << true;
    QTest::newRow("no seek table, padding last") << 0.0 << 333 << 100 << true << false;
}

void TestCutFlac::metadataKept()
{
    QFETCH(double, seekPoints);
    QFETCH(int, padding);
    QFETCH(int, picture);
    QFETCH(bool, comment);
    QFETCH(bool, md5);
    FlacFixtureOptions opt;
    opt.seekPointSeconds = seekPoints;
    opt.paddingBytes = padding;
    opt.pictureBytes = picture;
    opt.vorbisComment = comment;
    opt.comments = {QStringLiteral("TITLE=Tïtle with accents"), QStringLiteral("ARTIST=Somebody")};
    opt.md5 = md5;
    const QString input = fixture(16, 44100, 2, 3.0, opt);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("meta-%1.oga").arg(++m_count)), ms(812.3), ms(2222.2));
}

// A file made by another encoder (ffmpeg's FLAC in Ogg) is cut as exactly.
void TestCutFlac::foreignEncoder()
{
    const QString file = m_dir.filePath(QStringLiteral("ffmpeg.oga"));
    const ToolResult made = runTool(QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=frequency=440:sample_rate=16000:duration=3"),
                                     QStringLiteral("-c:a"), QStringLiteral("flac"), file});
    QVERIFY2(made.available && made.exitCode == 0, qPrintable(made.output));
    checkExcerpt(file, m_dir.filePath(QStringLiteral("ffmpeg-out.oga")), ms(500.5), ms(1500.5));
}

QTEST_GUILESS_MAIN(TestCutFlac)
#include "tst_cut_flac.moc"
