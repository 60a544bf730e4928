// Chained inputs and excerpts written as chains: cuts within, across and to the end of the links of each kind
// of chain, sample-exact per link against each link's own decode; a reused serial refused; several ranges of
// one file joined into one chained file, and a range removed, decoded as the concatenation of the ranges.

#include "core/Texts.h"
#include "CountingSource.h"
#include "CutTestSupport.h"
#include "SampleRange.h"
#include "cut/CutChain.h"
#include "cut/CutGraph.h"
#include "cut/OggInput.h"
#include "cut/graph/ClassRegistry.h"
#include "fixtures/CodecVariants.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"
#include "support/WriterFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <ogg/ogg.h>

#include <limits>
#include <set>

#include <sys/stat.h>

Q_DECLARE_METATYPE(ChainKind)

namespace {
REFERENCE_TIME ms(qint64 v)
{
    return v * MediaTime::Millisecond;
}

// One link of a file: its bytes, its serials, its codec.
struct FileLink {
    QByteArray bytes;
    std::vector<int> serials;
    std::vector<bool> ended; // each stream's last page has the EOS flag
};

// The links of a file, told from its pages (BOS pages after data pages begin a link) by the fixtures' own reader.
std::vector<FileLink> fileLinks(const QString &path)
{
    std::vector<OggPageInfo> pages;
    std::vector<FileLink> links;
    if (!readOggPages(path, &pages))
        return links;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    bool inData = true;
    std::map<int, bool> lastEos;
    for (const OggPageInfo &p : pages) {
        if (p.bos && inData) {
            links.emplace_back();
            inData = false;
        }
        if (!p.bos)
            inData = true;
        FileLink &link = links.back();
        if (p.bos)
            link.serials.push_back(p.serialNumber);
        link.bytes += bytes.mid(p.offsetBytes, p.sizeBytes);
        lastEos[p.serialNumber] = p.eos;
        link.ended.assign(link.serials.size(), false);
        for (std::size_t i = 0; i < link.serials.size(); ++i)
            link.ended[i] = lastEos[link.serials[i]];
    }
    return links;
}

// Decoded samples as floats: Vorbis by libvorbisfile, Opus 16-bit as opusdec --no-dither writes them.
std::vector<float> decodeAny(const QString &path, const QString &codec, int *channels)
{
    if (codec == QLatin1String("opus")) {
        const std::vector<qint16> pcm = decodeWithOpusfile16(path, channels);
        return std::vector<float>(pcm.begin(), pcm.end());
    }
    int rate = 0;
    return decodeWithVorbisfile(path, &rate, channels);
}

struct JobOutcome {
    CutOutcome cut;
    VerifyResult verified;
    int links = 0;
};

// Runs a built-or-not job to its end as the window does, then reads the excerpt back.
JobOutcome runJob(CutJob &job)
{
    JobOutcome result;
    if (!job.build()) {
        result.cut.message = job.failureMessage();
        return result;
    }
    result.cut.built = true;
    result.links = job.outputLinks();
    CutEventReceiver receiver;
    receiver.job = &job;
    if (!job.run(&receiver)) {
        result.cut.runFailed = true;
        result.cut.message = job.failureMessage();
        return result;
    }
    QEventLoop loop;
    receiver.onEvent = [&] {
        if (receiver.complete || receiver.errors)
            loop.quit();
    };
    QTimer::singleShot(30000, &loop, [&] {
        result.cut.timedOut = true;
        loop.quit();
    });
    loop.exec();
    result.cut.finalPosition = job.position().value_or(-1);
    result.cut.complete = receiver.complete;
    result.cut.errors = receiver.errors;
    if (receiver.errors)
        result.cut.message = job.failureMessage();
    if (result.cut.ok())
        result.verified = job.verify();
    return result;
}

// Source link `link` (a file of its own) and the sample range [s0, s1) of it that an excerpt link must hold.
struct ExpectedLink {
    QString source;
    QString codec;
    qint64 s0 = 0;
    qint64 s1 = 0;
};

// The pieces of [start, end) over a chain's links on the time line a player shows: link k starts where k-1 ends.
std::vector<ExpectedLink> expectedPieces(const std::vector<ChainLinkInfo> &links, REFERENCE_TIME start, REFERENCE_TIME end)
{
    std::vector<ExpectedLink> pieces;
    REFERENCE_TIME linkStart = 0;
    for (const ChainLinkInfo &l : links) {
        const REFERENCE_TIME duration = l.frames * MediaTime::Second / l.sampleRate;
        if (start < linkStart + duration && end > linkStart) {
            const qint64 s0 = sampleAt(std::max<REFERENCE_TIME>(0, start - linkStart), l.sampleRate);
            const qint64 s1 = std::min(sampleAt(end - linkStart, l.sampleRate), l.frames);
            pieces.push_back({l.path, l.codec, s0, s1});
        }
        linkStart += duration;
    }
    return pieces;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages of `bytes` with every serial number set to `serial` and the checksums computed again by libogg.
QByteArray withSerial(QByteArray bytes, int serial)
{
    qsizetype at = 0;
    while (at + 27 <= bytes.size()) {
        auto *header = reinterpret_cast<unsigned char *>(bytes.data() + at);
        const int segments = header[26];
        long body = 0;
        for (int i = 0; i < segments; ++i)
            body += header[27 + i];
        for (int b = 0; b < 4; ++b)
            header[14 + b] = static_cast<unsigned char>(std::uint32_t(serial) >> (8 * b));
        ogg_page page{header, 27 + segments, header + 27 + segments, body};
        ogg_page_checksum_set(&page);
        at += 27 + segments + body;
    }
    return bytes;
}

QString splitLinkFile(const QString &dir, const FileLink &link, int n)
{
    const QString path = dir + QStringLiteral("/excerpt-link-%1.ogg").arg(n);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(link.bytes);
    return path;
}

} // namespace

class TestCutChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void linksFound();
    void linksFollowTheFile_data();
    void linksFollowTheFile();
    void walkInPartsIsTheWalk_data();
    void walkInPartsIsTheWalk();
    void cutChain_data();
    void cutChain();
    void reusedSerialRefused();
    void join_data();
    void join();
    void joinRefusedWithVideo();
    void serialsStayUnique();
    void longJoinIsTheCutsOneAfterTheOther();
    void stopLeavesNoTemporaryFile_data();
    void stopLeavesNoTemporaryFile();

private:
    QString chain(ChainKind kind, std::vector<ChainLinkInfo> *links);
    void checkLinks(const QString &output, const std::vector<ExpectedLink> &expected);
    QString largeVorbis();
    QTemporaryDir m_dir;
    int m_count = 0;
    QString m_large;
};

void TestCutChain::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestCutChain::chain(ChainKind kind, std::vector<ChainLinkInfo> *links)
{
    const QString path = m_dir.filePath(QStringLiteral("chain-%1.ogg").arg(int(kind)));
    QString error;
    if (!writeChainedFixture(path, kind, {1.5, 1.2}, links, &error))
        qWarning("fixture: %s", qPrintable(error));
    return path;
}

// Every excerpt link holds exactly its source link's range, with the source link's serials, each stream ended.
void TestCutChain::checkLinks(const QString &output, const std::vector<ExpectedLink> &expected)
{
    const std::vector<FileLink> links = fileLinks(output);
    QCOMPARE(links.size(), expected.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        const QString linkFile = splitLinkFile(m_dir.path(), links[i], ++m_count);
        int channels = 0;
        int sourceChannels = 0;
        const std::vector<float> mine = decodeAny(linkFile, expected[i].codec, &channels);
        const std::vector<float> whole = decodeAny(expected[i].source, expected[i].codec, &sourceChannels);
        QCOMPARE(channels, sourceChannels);
        QVERIFY(channels > 0);
        const qint64 frames = expected[i].s1 - expected[i].s0;
        QCOMPARE(qint64(mine.size()) / channels, frames);
        QVERIFY2(std::equal(mine.begin(), mine.end(), whole.begin() + expected[i].s0 * channels),
                 qPrintable(QStringLiteral("link %1 differs from its source's range").arg(i + 1)));
        for (bool ended : links[i].ended)
            QVERIFY(ended);
    }
    for (const QString &problems : {oggzValidateProblems(output), ogginfoProblems(output)})
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The walk finds both links where the fixture put them; a file that is no chain is one link; the input's
// duration is the sum of its links', as the player shows it.
void TestCutChain::linksFound()
{
    std::vector<ChainLinkInfo> info;
    const QString file = chain(ChainKind::VorbisOpus, &info);
    QString error;
    const auto links = findOggLinks(file, &error);
    QVERIFY2(links, qPrintable(error));
    QCOMPARE(links->size(), std::size_t(2));
    QCOMPARE((*links)[0].begin, 0);
    QCOMPARE((*links)[1].begin, info[1].offsetBytes);
    QCOMPARE((*links)[0].end, info[1].offsetBytes);
    QCOMPARE((*links)[1].serials, std::vector<int>{info[1].serialNumber});
    const auto single = findOggLinks(info[0].path, &error);
    QVERIFY(single);
    QCOMPARE(single->size(), std::size_t(1));
    const auto input = readOggInput(file, &error);
    QVERIFY2(input, qPrintable(error));
    QCOMPARE(input->links, 2);
    QCOMPARE(input->duration, 15'000'000 + 12'000'000);
}

// The links are walked again once the file changed, also when it is rewritten in place to the same size at once
// after a walk (the same file, size and, within the clock's tick, times) or later (the walk kept).
void TestCutChain::linksFollowTheFile_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::newRow("rewritten at once") << 0;
    QTest::newRow("rewritten after the walk was kept") << 50;
}

void TestCutChain::linksFollowTheFile()
{
    QFETCH(int, waitMs);
    std::vector<ChainLinkInfo> info;
    chain(ChainKind::VorbisOpus, &info);
    QByteArray first;
    QByteArray second;
    for (auto [path, bytes] : {std::pair{info[0].path, &first}, std::pair{info[1].path, &second}}) {
        QFile part(path);
        QVERIFY(part.open(QIODevice::ReadOnly));
        *bytes = part.readAll();
    }
    QVERIFY(first.size() != second.size());
    const QString path = m_dir.filePath(QStringLiteral("rewritten-%1.ogg").arg(waitMs));
    const auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    const auto secondLinkAt = [&path]() -> qint64 {
        QString error;
        const auto links = findOggLinks(path, &error);
        return links && links->size() == 2 ? (*links)[1].begin : -1;
    };
    QVERIFY(write(first + second));
    QTest::qSleep(waitMs);
    QCOMPARE(secondLinkAt(), qint64(first.size()));
    QCOMPARE(secondLinkAt(), qint64(first.size()));
    const auto inode = [&path] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
    };
    const qint64 before = inode();
    QVERIFY(write(second + first));
    QCOMPARE(inode(), before);
    QCOMPARE(secondLinkAt(), qint64(second.size()));
}

// The walk in parts finds what the walk in one part finds: the same links, or the same refusal, also where a
// part starts inside a packet that holds a page of its own (valid, a BOS page even: the sync finds it, the walk
// steps over it), in garbage, or near a file cut short.
void TestCutChain::walkInPartsIsTheWalk_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *damage : {"none", "a false page after a part's start", "garbage across a part's start",
                               "a serial used again", "cut short"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

void TestCutChain::walkInPartsIsTheWalk()
{
    QFETCH(QString, damage);
    std::vector<ChainLinkInfo> info;
    const QString chained = chain(ChainKind::VorbisOpus, &info);
    QFile source(damage == QLatin1String("a serial used again") ? info[0].path : chained);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    if (damage == QLatin1String("a serial used again"))
        bytes += bytes;
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(source.fileName(), &pages));
    // The walk's four parts start at k * (size / 4); the page running across the second part's start holds
    // the damage.
    const qint64 partStart = bytes.size() / 4;
    const auto holder = std::find_if(pages.begin(), pages.end(), [&](const OggPageInfo &p) {
        return p.offsetBytes < partStart && p.offsetBytes + p.sizeBytes > partStart + 200;
    });
    QVERIFY(holder != pages.end());
    const qint64 holderHeader = 27 + quint8(bytes[int(holder->offsetBytes) + 26]);
    QVERIFY(holder->offsetBytes + holderHeader < partStart);
    if (damage == QLatin1String("a false page after a part's start")) {
        QByteArray planted("OggS", 4);
        planted += char(0);
        planted += char(0x02); // BOS: were the walk to take it, a link would begin here
        planted += QByteArray(8, '\0');
        planted += QByteArray("\xED\x5E\xED\x5E", 4);
        planted += QByteArray(8, '\0');
        planted += char(1);
        planted += char(60);
        planted += QByteArray(60, 'q');
        ogg_page page{reinterpret_cast<unsigned char *>(planted.data()), 28,
                      reinterpret_cast<unsigned char *>(planted.data()) + 28, 60};
        ogg_page_checksum_set(&page);
        bytes.replace(int(partStart + 20), int(planted.size()), planted);
        auto *data = reinterpret_cast<unsigned char *>(bytes.data());
        ogg_page outer{data + holder->offsetBytes, long(holderHeader), data + holder->offsetBytes + holderHeader,
                       long(holder->sizeBytes - holderHeader)};
        ogg_page_checksum_set(&outer);
    } else if (damage == QLatin1String("garbage across a part's start")) {
        bytes.replace(int(partStart - 100), 300, QByteArray(300, 'x'));
    } else if (damage == QLatin1String("cut short")) {
        bytes.truncate(int(bytes.size() - 1000));
    }
    const QString path = m_dir.filePath(QStringLiteral("walked.ogg"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();

    QString wholeError;
    QString partsError;
    const auto whole = walkOggLinks(path, &wholeError, std::numeric_limits<std::int64_t>::max());
    const auto parts = walkOggLinks(path, &partsError, 1);
    QCOMPARE(bool(parts), bool(whole));
    QCOMPARE(partsError, wholeError);
    if (damage == QLatin1String("a serial used again")) {
        QVERIFY(!whole);
        QCOMPARE(wholeError, Texts::chainReusesSerial(info[0].serialNumber, 2));
        return;
    }
    QVERIFY(whole);
    QCOMPARE(parts->size(), whole->size());
    for (std::size_t i = 0; i < whole->size(); ++i) {
        QCOMPARE((*parts)[i].begin, (*whole)[i].begin);
        QCOMPARE((*parts)[i].end, (*whole)[i].end);
        QCOMPARE((*parts)[i].serials, (*whole)[i].serials);
    }
    if (damage != QLatin1String("garbage across a part's start"))
        QCOMPARE(whole->size(), std::size_t(2));
}

void TestCutChain::cutChain_data()
{
    QTest::addColumn<ChainKind>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    const struct {
        ChainKind kind;
        const char *name;
    } kinds[] = {{ChainKind::VorbisVorbis, "vorbis+vorbis"}, {ChainKind::OpusOpus, "opus+opus"}, {ChainKind::VorbisOpus, "vorbis+opus"}};
    for (const auto &k : kinds) {
        const auto row = [&](const char *what, qint64 a, qint64 b) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(k.name), QLatin1String(what)))) << k.kind << a << b;
        };
        row("within the first link", 213, 987);
        row("within the second link", 1733, 2411);
        row("across the links", 701, 2099);
        row("from the start across", 0, 1999);
        row("to the end of the last link", 1234, 2700);
        row("beyond the end", 1400, 9000);
        row("the whole chain", 0, 2700);
        row("from the second link's start", 1500, 2000);
        row("to the first link's end", 600, 1500);
    }
}

void TestCutChain::cutChain()
{
    QFETCH(ChainKind, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    std::vector<ChainLinkInfo> links;
    const QString input = chain(kind, &links);
    QCOMPARE(links.size(), std::size_t(2));
    const QString output = m_dir.filePath(QStringLiteral("out-%1.ogg").arg(++m_count));
    CutJob job(input, output, ms(startMs), ms(endMs));
    const JobOutcome outcome = runJob(job);
    QVERIFY2(outcome.cut.ok(), qPrintable(outcome.cut.message));
    QVERIFY2(outcome.verified.ok(), qPrintable(outcome.verified.mismatch));
    const std::vector<ExpectedLink> expected = expectedPieces(links, ms(startMs), ms(endMs));
    QCOMPARE(outcome.links, int(expected.size()));
    // The progress ends where the range (or the chain) ends, on the chain's time line.
    QCOMPARE(outcome.cut.finalPosition, std::min(ms(endMs), ms(2700)));
    checkLinks(output, expected);
    // Each link keeps its source link's serial.
    const std::vector<FileLink> written = fileLinks(output);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t source = expected.size() == 2 ? i : (ms(startMs) >= ms(1500) ? 1 : 0);
        QCOMPARE(written[i].serials, std::vector<int>{links[source].serialNumber});
    }
}

void TestCutChain::reusedSerialRefused()
{
    std::vector<ChainLinkInfo> links;
    const QString input = chain(ChainKind::ReusedSerial, &links);
    const QString output = m_dir.filePath(QStringLiteral("reused.ogg"));
    for (const auto &range : {std::pair<qint64, qint64>{200, 900}, {700, 2100}}) {
        CutJob job(input, output, ms(range.first), ms(range.second));
        QVERIFY(!job.build());
        QCOMPARE(job.failureMessage(), Texts::aboutFile(input, Texts::chainReusesSerial(links[0].serialNumber, 2)));
    }
    QVERIFY(!QFile::exists(output));
    QString error;
    QVERIFY(!readOggInput(input, &error));
    QCOMPARE(error, Texts::aboutFile(input, Texts::chainReusesSerial(links[0].serialNumber, 2)));
}

// Several ranges of one file in one chained output, each range a link with its own headers (two when it spans
// links of a chained input); removing a range keeps what lies around it.
void TestCutChain::join_data()
{
    QTest::addColumn<QString>("source"); // "vorbis", "opus" (one link, 4 s) or "chain" (Vorbis 1.5 s + Opus 1.2 s)
    QTest::addColumn<QList<qint64>>("rangesMs"); // start, end, start, end, ...
    QTest::addColumn<bool>("remove");            // the one range is removed: the rest is kept
    using L = QList<qint64>;
    QTest::newRow("vorbis, two ranges") << "vorbis" << L{503, 1207, 2011, 3109} << false;
    QTest::newRow("vorbis, three ranges") << "vorbis" << L{100, 650, 1001, 1733, 3000, 4000} << false;
    QTest::newRow("vorbis, ranges in reverse order") << "vorbis" << L{2500, 3500, 250, 1250} << false;
    QTest::newRow("opus, two ranges") << "opus" << L{400, 1211, 2500, 3333} << false;
    QTest::newRow("opus, three ranges") << "opus" << L{0, 500, 1500, 2100, 2900, 3700} << false;
    QTest::newRow("chain, a range in a link and one across") << "chain" << L{200, 1000, 1200, 2300} << false;
    QTest::newRow("vorbis, remove the middle") << "vorbis" << L{1111, 2222} << true;
    QTest::newRow("vorbis, remove the start") << "vorbis" << L{0, 1500} << true;
    QTest::newRow("vorbis, remove the end") << "vorbis" << L{2750, 4000} << true;
    QTest::newRow("opus, remove the middle") << "opus" << L{1234, 2345} << true;
    QTest::newRow("opus, remove the start") << "opus" << L{0, 700} << true;
    QTest::newRow("opus, remove the end") << "opus" << L{3100, 4000} << true;
    QTest::newRow("chain, remove across the links") << "chain" << L{1000, 2000} << true;
}

void TestCutChain::join()
{
    QFETCH(QString, source);
    QFETCH(QList<qint64>, rangesMs);
    QFETCH(bool, remove);
    QString input;
    std::vector<ChainLinkInfo> links;
    QString error;
    if (source == QLatin1String("chain")) {
        input = chain(ChainKind::VorbisOpus, &links);
    } else {
        ChainLinkInfo l;
        l.codec = source;
        l.path = m_dir.filePath(source + QStringLiteral("-4s.ogg"));
        if (source == QLatin1String("opus")) {
            OpusFixtureInfo info;
            QVERIFY2(writeOpusFixture(l.path, 2, 4.0, {}, &info, &error), qPrintable(error));
            l.sampleRate = 48000;
            l.frames = info.frames;
        } else {
            QVERIFY2(writeVorbisFixture(l.path, 44100, 2, 4.0), qPrintable(error));
            l.sampleRate = 44100;
            l.frames = vorbisFixtureFrames(44100, 4.0);
        }
        l.serialNumber = 0;
        links = {l};
        input = l.path;
    }
    std::vector<CutTimeRange> ranges;
    for (qsizetype i = 0; i + 1 < rangesMs.size(); i += 2)
        ranges.push_back({ms(rangesMs[i]), ms(rangesMs[i + 1])});
    if (remove) {
        const auto info = readOggInput(input, &error);
        QVERIFY2(info, qPrintable(error));
        ranges = CutJob::keptAround(info->duration, ranges[0].start, ranges[0].end);
    }

    const QString output = m_dir.filePath(QStringLiteral("joined-%1.ogg").arg(++m_count));
    CutJob job(input, output, ranges);
    const JobOutcome outcome = runJob(job);
    QVERIFY2(outcome.cut.ok(), qPrintable(outcome.cut.message));
    QVERIFY2(outcome.verified.ok(), qPrintable(outcome.verified.mismatch));
    QCOMPARE(outcome.cut.finalPosition, ranges.back().end);

    std::vector<ExpectedLink> expected;
    for (const CutTimeRange &r : ranges)
        for (const ExpectedLink &e : expectedPieces(links, r.start, r.end))
            expected.push_back(e);
    checkLinks(output, expected);

    // Serial numbers unique in the output: every link after the first that comes from the same source link
    // has new ones.
    std::set<int> serials;
    for (const FileLink &l : fileLinks(output))
        for (const int serial : l.serials)
            QVERIFY2(serials.insert(serial).second, qPrintable(QString::number(serial)));

    // One sound: the whole file decoded by libvorbisfile / libopusfile is the concatenation of the ranges.
    if (source != QLatin1String("chain")) {
        int channels = 0;
        const std::vector<float> joined = decodeAny(output, source, &channels);
        int sourceChannels = 0;
        const std::vector<float> whole = decodeAny(input, source, &sourceChannels);
        std::vector<float> concatenation;
        for (const ExpectedLink &e : expected)
            concatenation.insert(concatenation.end(), whole.begin() + e.s0 * sourceChannels, whole.begin() + e.s1 * sourceChannels);
        QCOMPARE(channels, sourceChannels);
        QCOMPARE(joined.size(), concatenation.size());
        QVERIFY(joined == concatenation);
    }
}

void TestCutChain::joinRefusedWithVideo()
{
    const QString input = m_dir.filePath(QStringLiteral("video.ogv"));
    QString error;
    TheoraFixtureOptions opt;
    opt.sound = TheoraSound::Vorbis;
    QVERIFY2(writeTheoraFixture(input, 2.0, opt, nullptr, &error), qPrintable(error));
    const QString output = m_dir.filePath(QStringLiteral("video-joined.ogv"));
    CutJob job(input, output, std::vector<CutTimeRange>{{0, ms(500)}, {ms(1000), ms(1500)}});
    QVERIFY(!job.build());
    QCOMPARE(job.failureMessage(), Texts::joinWithPictures());
    const auto info = readOggInput(input, &error);
    QVERIFY(info && info->picture);
    QVERIFY(!QFile::exists(output));
}

// The serials a joined output gets: derived from the source's, unique across every link, the same each time.
void TestCutChain::serialsStayUnique()
{
    OggLink a;
    a.serials = {7, 8};
    a.duration = ms(1000);
    a.end = 100;
    OggLink b;
    b.serials = {int(7u + 0x9E3779B9u * 2u)}; // what the third piece would derive for 7
    b.start = ms(1000);
    b.duration = ms(1000);
    b.begin = 100;
    b.end = 200;
    const std::vector<CutTimeRange> ranges{{0, ms(500)}, {ms(1500), ms(1700)}, {ms(600), ms(900)}, {ms(100), ms(200)}};
    const std::vector<CutPiece> pieces = planCutPieces({a, b}, ranges);
    QCOMPARE(pieces.size(), std::size_t(4));
    std::set<int> used;
    for (const CutPiece &piece : pieces) {
        const std::vector<int> &source = piece.link == 0 ? a.serials : b.serials;
        for (const int serial : source) {
            const auto it = piece.serials.find(serial);
            QVERIFY(used.insert(it == piece.serials.end() ? serial : it->second).second);
        }
    }
    QVERIFY(pieces[0].serials.empty());
    QVERIFY(pieces[1].serials.empty());
    QCOMPARE(pieces[2].serials.size(), std::size_t(2));
    QCOMPARE(pieces[2].start, ms(600));
    QCOMPARE(pieces[1].start, ms(500));
    QCOMPARE(pieces[1].link, std::size_t(1));
    const std::vector<CutPiece> again = planCutPieces({a, b}, ranges);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        QCOMPARE(again[i].serials, pieces[i].serials);
}

// A minute of Vorbis at a high quality: every link of a join of its ranges is written through the writer's
// thread (more than one buffer of output).
QString TestCutChain::largeVorbis()
{
    if (m_large.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("large.ogg"));
        VorbisFixtureOptions opt;
        opt.quality = 1.0f;
        if (writeVorbisFixture(path, 44100, 2, 60.0, opt))
            m_large = path;
    }
    return m_large;
}

// Each link of a long join is byte for byte the excerpt that cutting its range alone writes, but for its serial
// (and so the pages' checksums): every link gets one of its own.
void TestCutChain::longJoinIsTheCutsOneAfterTheOther()
{
    const QString input = largeVorbis();
    QVERIFY(!input.isEmpty());
    const std::vector<CutTimeRange> ranges{{ms(2'000), ms(24'000)}, {ms(30'000), ms(55'000)}, {ms(5'000), ms(25'000)}};
    const QString output = m_dir.filePath(QStringLiteral("long-join.ogg"));
    CutJob job(input, output, ranges);
    const JobOutcome outcome = runJob(job);
    QVERIFY2(outcome.cut.ok(), qPrintable(outcome.cut.message));
    QVERIFY2(outcome.verified.ok(), qPrintable(outcome.verified.mismatch));
    const std::vector<FileLink> written = fileLinks(output);
    QCOMPARE(written.size(), ranges.size());
    QByteArray expected;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const QString alone = m_dir.filePath(QStringLiteral("long-alone-%1.ogg").arg(i));
        const CutOutcome cut = runCut(input, alone, ranges[i].start, ranges[i].end);
        QVERIFY2(cut.ok(), qPrintable(cut.message));
        const QByteArray bytes = readAll(alone);
        QVERIFY2(bytes.size() > 1024 * 1024, "a link shorter than the writer's buffer");
        QCOMPARE(written[i].serials.size(), std::size_t(1));
        expected += withSerial(bytes, written[i].serials.front());
    }
    std::set<int> serials;
    for (const FileLink &link : written)
        serials.insert(link.serials.front());
    QCOMPARE(serials.size(), written.size());
    const QByteArray joined = readAll(output);
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
}

// A join stopped while a link is written (its bytes on the writer's thread), or between two links (the output
// held open for the next), or released there, leaves no temporary file and no output.
void TestCutChain::stopLeavesNoTemporaryFile_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("inside the second link") << QStringLiteral("inside");
    QTest::newRow("between two links") << QStringLiteral("between");
    QTest::newRow("released between two links") << QStringLiteral("released");
}

void TestCutChain::stopLeavesNoTemporaryFile()
{
    QFETCH(QString, when);
    const QString input = largeVorbis();
    QVERIFY(!input.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("stopped.ogg"));
    const std::vector<CutTimeRange> ranges{{ms(2'000), ms(24'000)}, {ms(30'000), ms(55'000)}};
    auto job = std::make_unique<CutJob>(input, output, ranges);
    CutEventReceiver receiver; // takes no event: the job stays where the graphs have got to
    std::unique_ptr<ScopedClassOverride> slow;
    if (when == QLatin1String("inside")) {
        slow = std::make_unique<ScopedClassOverride>(cutClasses(), CLSID_AsyncReader,
                                                     [] { return std::make_shared<CountingSource>(); });
        SourceStats::delayMs = 40;
        receiver.job = job.get();
    }
    QVERIFY(job->build());
    QVERIFY(job->run(&receiver));
    if (when == QLatin1String("inside")) {
        // Well into the second link: more than a buffer of it written.
        QTRY_VERIFY_WITH_TIMEOUT(job->position().value_or(0) >= ms(22'000 + 20'000), 60000);
        QCOMPARE(receiver.complete, 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(receiver.posted >= 1, 30000);
    }
    QCOMPARE(hiddenFiles(dir.path()).size(), 1);
    QVERIFY(!QFileInfo::exists(output));
    if (when == QLatin1String("released")) {
        job.reset();
    } else {
        QCOMPARE(job->stop(), CutJob::State::Stopped);
        SourceStats::delayMs = 0;
        QCOMPARE(job->takeEvent(), CutJob::Event::None);
    }
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    QVERIFY(!QFileInfo::exists(output));
    job.reset();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

QTEST_GUILESS_MAIN(TestCutChain)
#include "tst_cut_chain.moc"
