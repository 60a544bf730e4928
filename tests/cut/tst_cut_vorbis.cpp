// The cut of Ogg Vorbis files through the real cut graph: the excerpt decodes to exactly the selected
// samples of the input, its framing is sound, and independent validators accept it.

#include "CutTestSupport.h"
#include "cut/CutVerify.h"
#include "GroupFiles.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/OggPackets.h"
#include "fixtures/VorbisFixture.h"
#include "SampleRange.h"

#include <QTemporaryDir>
#include <QTest>

#include <vorbis/vorbisfile.h>

namespace {
REFERENCE_TIME ms(double v)
{
    return REFERENCE_TIME(std::llround(v * MediaTime::Millisecond));
}

// Every stream: BOS on its first page only, page numbers from 0 without a gap, EOS on its last page only.
QString checkFraming(const QString &path, int expectedSerial)
{
    std::vector<OggPageInfo> pages;
    QString error;
    if (!readOggPages(path, &pages, &error))
        return QStringLiteral("unreadable pages: ") + error;
    if (pages.empty())
        return QStringLiteral("no pages");
    std::map<int, qint64> nextPage;
    std::map<int, bool> ended;
    for (const auto &p : pages) {
        if (p.serialNumber != expectedSerial && expectedSerial != 0)
            return QStringLiteral("serial %1 instead of %2").arg(p.serialNumber).arg(expectedSerial);
        const bool first = !nextPage.count(p.serialNumber);
        if (p.bos != first)
            return QStringLiteral("BOS flag wrong on page %1").arg(p.pageNo);
        if (ended[p.serialNumber])
            return QStringLiteral("page after EOS");
        if (p.pageNo != (first ? 0 : nextPage[p.serialNumber]))
            return QStringLiteral("page sequence %1 where %2 was due").arg(p.pageNo).arg(first ? 0 : nextPage[p.serialNumber]);
        nextPage[p.serialNumber] = p.pageNo + 1;
        ended[p.serialNumber] = p.eos;
    }
    for (const auto &[serial, eos] : ended)
        if (!eos)
            return QStringLiteral("stream %1 has no EOS page").arg(serial);
    return {};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The pages of one logical stream, as a file of its own.
bool extractStream(const QString &in, int serial, const QString &out)
{
    std::vector<OggPageInfo> pages;
    if (!readOggPages(in, &pages))
        return false;
    const QByteArray bytes = fileBytes(in);
    QByteArray result;
    for (const auto &p : pages)
        if (p.serialNumber == serial)
            result += bytes.mid(int(p.offsetBytes), int(p.sizeBytes));
    QFile f(out);
    return f.open(QIODevice::WriteOnly) && f.write(result) == result.size();
}
} // namespace

class TestCutVorbis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exactness_data();
    void exactness();
    void acrossOnePacketBoundary();
    void excerptOfExcerpt();
    void liveCaptureStart();
    void firstPacketOverPages_data();
    void firstPacketOverPages();
    void shorterThanOnePacket_data();
    void shorterThanOnePacket();
    void keepsCommentsAndSerial();
    void twoVorbisStreams_data();
    void twoVorbisStreams();

private:
    QString fixture(int rate, int channels, double seconds, const VorbisFixtureOptions &opt = {});
    void checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end);
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestCutVorbis::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestCutVorbis::fixture(int rate, int channels, double seconds, const VorbisFixtureOptions &opt)
{
    const QString path = m_dir.filePath(QStringLiteral("in-%1-%2-%3-%4.ogg").arg(rate).arg(channels).arg(seconds).arg(++m_count));
    QString error;
    if (!writeVorbisFixture(path, rate, channels, seconds, opt, &error))
        qWarning("fixture: %s", qPrintable(error));
    return path;
}

// Cuts [start, end) and checks the excerpt sample by sample against the input, and its framing.
void TestCutVorbis::checkExcerpt(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end)
{
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.finalPosition, end);

    int rate = 0, channels = 0;
    QString error;
    const std::vector<float> whole = decodeWithVorbisfile(input, &rate, &channels, &error);
    QVERIFY2(!whole.empty(), qPrintable(error));
    int outRate = 0, outChannels = 0;
    const std::vector<float> excerpt = decodeWithVorbisfile(output, &outRate, &outChannels, &error);
    QVERIFY2(!excerpt.empty(), qPrintable(error));
    QCOMPARE(outRate, rate);
    QCOMPARE(outChannels, channels);

    const qint64 frames = qint64(whole.size()) / channels;
    const qint64 s0 = sampleAt(start, rate);
    const qint64 s1 = std::min(sampleAt(end, rate), frames);
    QCOMPARE(qint64(excerpt.size()) / channels, s1 - s0);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * channels));
    QCOMPARE(vorbisfilePcmTotal(output), s1 - s0);

    const QString framing = checkFraming(output, 0);
    QVERIFY2(framing.isEmpty(), qPrintable(framing));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCutVorbis::exactness_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");

    QTest::newRow("8 kHz mono, near the start") << 8000 << 1 << 3.0 << 13.7 << 977.1;
    QTest::newRow("8 kHz mono, the whole file") << 8000 << 1 << 3.0 << 0.0 << 3000.0;
    QTest::newRow("22.05 kHz mono, from the very start") << 22050 << 1 << 2.0 << 0.0 << 501.3;
    QTest::newRow("22.05 kHz stereo, middle") << 22050 << 2 << 4.0 << 1234.5 << 2001.1;
    QTest::newRow("44.1 kHz stereo, middle, odd bounds") << 44100 << 2 << 4.0 << 1717.3 << 2903.9;
    QTest::newRow("44.1 kHz mono, up to the very end") << 44100 << 1 << 3.0 << 2311.1 << 3000.0;
    QTest::newRow("44.1 kHz stereo, beyond the end") << 44100 << 2 << 2.0 << 1003.3 << 9000.0;
    QTest::newRow("48 kHz stereo, a tenth of a second") << 48000 << 2 << 3.0 << 1500.7 << 1600.9;
}

void TestCutVorbis::exactness()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, seconds);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    const QString input = fixture(rate, channels, seconds);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("out-%1.ogg").arg(++m_count)), ms(startMs), ms(endMs));
}

// Twenty samples around one packet boundary: two packets, the first trimmed at its start, the second at its
// end.
void TestCutVorbis::acrossOnePacketBoundary()
{
    const QString input = fixture(44100, 2, 2.0);
    const std::vector<qint64> ends = packetEnds(input);
    QVERIFY(ends.size() > 30);
    const qint64 boundary = ends[25];
    auto timeOfSample = [](qint64 sample) { return REFERENCE_TIME((sample * MediaTime::Second + 44099) / 44100); };
    const REFERENCE_TIME start = timeOfSample(boundary - 10);
    const REFERENCE_TIME end = timeOfSample(boundary + 10);
    QCOMPARE(sampleAt(start, 44100), boundary - 10);
    QCOMPARE(sampleAt(end, 44100), boundary + 10);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("boundary.ogg")), start, end);
}

void TestCutVorbis::excerptOfExcerpt()
{
    const QString input = fixture(44100, 2, 4.0);
    const QString first = m_dir.filePath(QStringLiteral("first.ogg"));
    checkExcerpt(input, first, ms(733.3), ms(3100.7));
    // The first excerpt starts with a trimmed page; its own time 0 is its first decoded sample.
    const QString second = m_dir.filePath(QStringLiteral("second.ogg"));
    checkExcerpt(first, second, ms(0.0), ms(1500.3));
    const QString third = m_dir.filePath(QStringLiteral("third.ogg"));
    checkExcerpt(first, third, ms(501.9), ms(2367.4));
}

void TestCutVorbis::liveCaptureStart()
{
    VorbisFixtureOptions opt;
    opt.granuleOffset = 12345678;
    const QString input = fixture(22050, 2, 3.0, opt);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("live-a.ogg")), ms(0.0), ms(1000.1));
    checkExcerpt(input, m_dir.filePath(QStringLiteral("live-b.ogg")), ms(1200.9), ms(2999.9));
}

// The first audio packet begins on a page before the one it ends on: reading must start there, or the
// excerpt loses the first packet's overlap (a short block: 128 samples; a capture's first packet: 1024).
void TestCutVorbis::firstPacketOverPages_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("granuleOffset");
    QTest::addColumn<bool>("joinedMidPacket");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");
    QTest::newRow("96 kHz 5.1 q10, small pages, from 0") << 96000 << 6 << 0LL << false << 0.0 << 1000.0;
    QTest::newRow("96 kHz 5.1 q10, small pages, from 1 ms") << 96000 << 6 << 0LL << false << 1.0 << 700.0;
    QTest::newRow("capture joined inside a packet, from 0") << 44100 << 2 << 1000000LL << true << 0.0 << 1000.0;
    QTest::newRow("capture joined inside a packet, from 10 ms") << 44100 << 2 << 1000000LL << true << 10.0 << 900.0;
}

void TestCutVorbis::firstPacketOverPages()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, granuleOffset);
    QFETCH(bool, joinedMidPacket);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    VorbisFixtureOptions opt;
    opt.quality = 1.0f;
    opt.pageFillBytes = joinedMidPacket ? 300 : 500;
    opt.granuleOffset = granuleOffset;
    QString input = fixture(rate, channels, 2.0, opt);
    if (joinedMidPacket) {
        const QString joined = m_dir.filePath(QStringLiteral("joined-%1.ogg").arg(++m_count));
        QString error;
        QVERIFY2(writeDamagedOgg(input, QStringLiteral("joined-mid-packet"), joined, &error), qPrintable(error));
        input = joined;
    }
    // The shape the case is about: the first audio packet ends on a page that it continues onto.
    std::vector<OggPageInfo> pages;
    std::vector<OggPacketInfo> packets;
    QString error;
    QVERIFY2(readOggPages(input, &pages, &error) && readOggPackets(input, &packets, &error), qPrintable(error));
    QVERIFY(packets.size() > 4);
    QVERIFY(packets[3].pageIndex != packets[2].pageIndex);
    QVERIFY(pages[std::size_t(packets[3].pageIndex)].continued);
    checkExcerpt(input, m_dir.filePath(QStringLiteral("over-pages-%1.ogg").arg(++m_count)), ms(startMs), ms(endMs));
}

// A selection inside one packet's samples: Ogg Vorbis can trim a stream's start or its end within a page, but
// one packet cannot be trimmed at both ends, and the first page cannot be trimmed at its start when it is also
// the last. The excerpt starts exactly and ends where that packet ends; inside the file's last packet it ends
// exactly at the file's end and starts where that packet starts. Either way it holds the selection and at most
// one packet more.
void TestCutVorbis::shorterThanOnePacket_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");
    QTest::newRow("inside a packet in the middle") << 44100 << 1000.3 << 1000.6;
    QTest::newRow("the first millisecond") << 8000 << 0.0 << 1.0;
    QTest::newRow("the last millisecond") << 48000 << 1999.0 << 2000.0;
    QTest::newRow("the last millisecond, the end past the file's") << 44100 << 1999.0 << 9000.0;
}

void TestCutVorbis::shorterThanOnePacket()
{
    QFETCH(int, rate);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    const QString input = fixture(rate, 1, 2.0);
    const std::vector<qint64> ends = packetEnds(input);
    QVERIFY(ends.size() > 20);
    const REFERENCE_TIME start = ms(startMs);
    const REFERENCE_TIME end = ms(endMs);
    const QString output = m_dir.filePath(QStringLiteral("short-%1.ogg").arg(++m_count));
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const std::vector<float> whole = decodeWithVorbisfile(input);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 total = qint64(whole.size());
    const qint64 s0 = sampleAt(start, rate);
    const qint64 s1 = std::min(sampleAt(end, rate), total);
    qint64 longestPacket = ends[0];
    for (std::size_t i = 1; i < ends.size(); ++i)
        longestPacket = std::max(longestPacket, ends[i] - ends[i - 1]);
    const qint64 length = qint64(excerpt.size());
    const bool lastPacket = s0 >= ends[ends.size() - 2];
    const qint64 x0 = lastPacket ? total - length : s0;
    QVERIFY(x0 <= s0);
    QVERIFY(x0 + length >= s1);
    QVERIFY(length <= s1 - s0 + longestPacket);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + x0));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The check that a save runs takes the excerpt as it is: the range and at most that one packet more.
    const VerifyResult verified = verifyExcerpt(input, output, start, end);
    QVERIFY(verified.checked);
    QVERIFY2(verified.ok(), qPrintable(verified.mismatch));
    // And not as the excerpt of a range of the same length 50 ms later.
    const VerifyResult elsewhere = verifyExcerpt(input, output, start + ms(50.0), end + ms(50.0));
    QVERIFY(elsewhere.checked);
    QVERIFY(!elsewhere.ok());
}

void TestCutVorbis::keepsCommentsAndSerial()
{
    VorbisFixtureOptions opt;
    opt.serialNumber = 0x1234ABCD;
    opt.title = QStringLiteral("Tïtle with accents");
    opt.extraComments = {QStringLiteral("ARTIST=Somebody"), QStringLiteral("ALBUM=Some album")};
    const QString input = fixture(44100, 2, 2.0, opt);
    const QString output = m_dir.filePath(QStringLiteral("tags.ogg"));
    const CutOutcome outcome = runCut(input, output, ms(500.5), ms(1500.5));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QString vendorIn, vendorOut;
    QCOMPARE(vorbisfileComments(output, &vendorOut), vorbisfileComments(input, &vendorIn));
    QCOMPARE(vendorOut, vendorIn);
    const QString framing = checkFraming(output, opt.serialNumber);
    QVERIFY2(framing.isEmpty(), qPrintable(framing));
}

// Two Vorbis streams in one file (two languages, say): both are kept, each exact from the same start. A stream
// that ends before the start is kept with its headers and no audio.
void TestCutVorbis::twoVorbisStreams_data()
{
    QTest::addColumn<double>("secondSeconds");
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("endMs");
    QTest::newRow("same length") << 4.0 << 1234.5 << 3001.7;
    QTest::newRow("the second ends inside the range") << 2.5 << 1234.5 << 3001.7;
    QTest::newRow("the second ends before the start") << 1.5 << 2000.3 << 3001.7;
}

void TestCutVorbis::twoVorbisStreams()
{
    QFETCH(double, secondSeconds);
    QFETCH(double, startMs);
    QFETCH(double, endMs);
    VorbisFixtureOptions first, second;
    first.serialNumber = 1111;
    second.serialNumber = 2222;
    second.seed = 99;
    const QString a = fixture(44100, 2, 4.0, first);
    const QString b = fixture(44100, 1, secondSeconds, second);
    const QString grouped = m_dir.filePath(QStringLiteral("grouped-%1.ogg").arg(++m_count));
    QVERIFY(groupFiles(a, b, grouped));
    const QString output = m_dir.filePath(QStringLiteral("grouped-out-%1.ogg").arg(m_count));
    const REFERENCE_TIME start = ms(startMs), end = ms(endMs);
    const CutOutcome outcome = runCut(grouped, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const QString framing = checkFraming(output, 0);
    QVERIFY2(framing.isEmpty(), qPrintable(framing));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    for (const auto &[serial, original] : {std::pair{1111, a}, std::pair{2222, b}}) {
        const QString alone = m_dir.filePath(QStringLiteral("alone-%1-%2.ogg").arg(serial).arg(m_count));
        QVERIFY(extractStream(output, serial, alone));
        int channels = 0;
        const std::vector<float> whole = decodeWithVorbisfile(original, nullptr, &channels);
        const qint64 frames = qint64(whole.size()) / channels;
        const qint64 s0 = std::min(sampleAt(start, 44100), frames), s1 = std::min(sampleAt(end, 44100), frames);
        QCOMPARE(vorbisfilePcmTotal(alone), s1 - s0);
        if (s1 == s0)
            continue;
        const std::vector<float> excerpt = decodeWithVorbisfile(alone);
        QCOMPARE(qint64(excerpt.size()), (s1 - s0) * channels);
        QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * channels));
    }
}

QTEST_GUILESS_MAIN(TestCutVorbis)
#include "tst_cut_vorbis.moc"
