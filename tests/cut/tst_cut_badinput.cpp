// Damaged, foreign and unusual inputs: each gives a clear message (when the graph is built or as an error
// event) or a correct excerpt; never a crash, a hang, or an excerpt reported complete when it is not.

#include "core/Texts.h"
#include "CutTestSupport.h"
#include "fixtures/CodecVariants.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"
#include "OggTestPackets.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
REFERENCE_TIME ms(qint64 v)
{
    return v * MediaTime::Millisecond;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

} // namespace

class TestCutBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void chainedIsCut_data();
    void chainedIsCut();
    void damagedData_data();
    void damagedData();
    void damagedFlac_data();
    void damagedFlac();
    void skeletonIsLeftOut();
    void missingPages_data();
    void missingPages();
    void missingPagesPerCodec_data();
    void missingPagesPerCodec();
    void unusualInputs_data();
    void unusualInputs();
    void damagedOpus_data();
    void damagedOpus();
    void damagedTheora_data();
    void damagedTheora();

private:
    QString make(const QString &kind);
    QTemporaryDir m_dir;
    QString m_vorbis; // 3 s, 44.1 kHz stereo, small pages
    QString m_flac;   // 3 s, 44.1 kHz stereo, 16 bits, frames of 1152 samples
};

void TestCutBadInput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_vorbis = m_dir.filePath(QStringLiteral("good.ogg"));
    VorbisFixtureOptions opt;
    opt.packetsPerPage = 8;
    QVERIFY(writeVorbisFixture(m_vorbis, 44100, 2, 3.0, opt));
    m_flac = m_dir.filePath(QStringLiteral("good.oga"));
    FlacFixtureOptions flac;
    flac.blockSize = 1152;
    QVERIFY(writeOggFlacFixture(m_flac, 44100, 2, 3.0, flac));
}

// Builds the damaged variant `kind` of the good file.
QString TestCutBadInput::make(const QString &kind)
{
    if (kind == QLatin1String("missing"))
        return m_dir.filePath(QStringLiteral("does-not-exist.ogg"));
    const QString path = m_dir.filePath(kind + QStringLiteral(".ogg"));
    if (kind == QLatin1String("skeleton-only")) {
        writeAll(path, oggBosPage(99, QByteArray("fishead\0\3\0\0\0", 12) + QByteArray(52, '\0')));
        return path;
    }
    if (kind == QLatin1String("fifo")) {
        QFile::remove(path);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qWarning("mkfifo failed");
        return path;
    }
    QString error;
    if (kind == QLatin1String("reused-serial")) {
        if (!writeChainedFixture(path, ChainKind::ReusedSerial, {1.5, 1.2}, nullptr, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }
    if (!writeDamagedOgg(m_vorbis, kind, path, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

// Inputs the graph refuses when it is built: the message says why.
void TestCutBadInput::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << "empty" << Texts::inputEmpty();
    QTest::newRow("not an Ogg file") << "text" << Texts::notAnOggFile();
    QTest::newRow("no such file") << "missing" << QString::fromLocal8Bit(strerror(ENOENT));
    QTest::newRow("truncated inside the headers") << "inside-headers" << Texts::inputDamaged();
    QTest::newRow("pages without granule positions") << "no-granules"
                                                     << Texts::streamWithoutGranules(Texts::streamName(0x51564631, QStringLiteral("Vorbis")));
    QTest::newRow("a chain whose links reuse a serial number") << "reused-serial" << Texts::chainReusesSerial(0x0B000, 2);
    QTest::newRow("a Theora stream") << "theora" << Texts::streamCannotBeCut(Texts::streamName(4242, QStringLiteral("Theora")));
    QTest::newRow("an unknown stream") << "unknown-stream"
                                       << Texts::streamCannotBeCut(Texts::streamName(777, QStringLiteral("unknown codec")));
    QTest::newRow("only a Skeleton stream") << "skeleton-only" << Texts::noStreamToCut();
    QTest::newRow("a pipe") << "fifo" << Texts::inputNotSeekable(m_dir.filePath(QStringLiteral("fifo.ogg")));
}

void TestCutBadInput::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString output = m_dir.filePath(QStringLiteral("out-") + kind + QStringLiteral(".ogg"));
    const QString input = make(kind);
    const CutOutcome outcome = runCut(input, output, ms(500), ms(1500));
    QVERIFY(!outcome.built);
    // The message names the input; the refusal of a pipe says its name in its own words.
    QCOMPARE(outcome.message, message.contains(input) ? message : Texts::aboutFile(input, message));
}

// A file with a second link after it (as `cat` joins them) is cut like any other, in either link or across.
void TestCutBadInput::chainedIsCut_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<int>("links");
    QTest::newRow("in the first link") << 500LL << 1500LL << 1;
    QTest::newRow("across the links") << 2500LL << 3500LL << 2;
    QTest::newRow("in the second link") << 3100LL << 3900LL << 1;
}

void TestCutBadInput::chainedIsCut()
{
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(int, links);
    const QString input = make(QStringLiteral("chained"));
    const QString output = m_dir.filePath(QStringLiteral("out-chained-%1.ogg").arg(startMs));
    const CutOutcome outcome = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    // Both links have the good file's rate and channels: libvorbisfile decodes the chain as one sound.
    const std::vector<float> whole = decodeWithVorbisfile(input);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 s0 = ms(startMs) * 44100 / MediaTime::Second;
    const qint64 s1 = ms(endMs) * 44100 / MediaTime::Second;
    QCOMPARE(qint64(excerpt.size()), (s1 - s0) * 2);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * 2));
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(output, &pages));
    QCOMPARE(int(std::count_if(pages.begin(), pages.end(), [](const OggPageInfo &p) { return p.bos; })), links);
    // Not ffmpeg: its null muxer complains of the time stepping back at a link even for the input itself.
    for (const QString &problems : {oggzValidateProblems(output), ogginfoProblems(output)})
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Inputs whose damage shows while the data is read: a cut across the damage fails with an error event (never
// EC_COMPLETE); a cut that does not reach it is a correct excerpt.
void TestCutBadInput::damagedData_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<bool>("complete");
    QTest::newRow("truncated mid page, cut to the end") << "mid-page" << 500LL << 3000LL << true;
    QTest::newRow("truncated mid page, cut before it") << "mid-page" << 100LL << 900LL << true;
    QTest::newRow("bad checksum, cut across it") << "bad-crc" << 500LL << 2500LL << false;
    QTest::newRow("bad checksum, cut before it") << "bad-crc" << 100LL << 900LL << true;
    QTest::newRow("bad checksum, cut after it") << "bad-crc" << 2200LL << 2900LL << true;
    QTest::newRow("headers only") << "headers-only" << 0LL << 1000LL << false;
}

void TestCutBadInput::damagedData()
{
    QFETCH(QString, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(bool, complete);
    const QString input = make(kind);
    const QString output = m_dir.filePath(QStringLiteral("out-%1-%2.ogg").arg(kind).arg(startMs));
    const CutOutcome outcome = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY(!outcome.timedOut);
    if (!complete) {
        QVERIFY(outcome.built && !outcome.runFailed);
        QCOMPARE(outcome.complete, 0);
        QCOMPARE(outcome.errors, 1);
        QVERIFY(!outcome.message.isEmpty());
        // No partial excerpt under the output's name, and no temporary file beside it.
        QVERIFY(!QFileInfo::exists(output));
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    // The excerpt is the selection of the good file, as far as the damaged one holds it: a file cut short
    // ends with its last complete page.
    const std::vector<float> whole = decodeWithVorbisfile(m_vorbis);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 s0 = ms(startMs) * 44100 / MediaTime::Second;
    const qint64 s1 = std::min<qint64>(ms(endMs) * 44100 / MediaTime::Second, vorbisfilePcmTotal(input));
    QCOMPARE(qint64(excerpt.size()), (s1 - s0) * 2);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * 2));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Damaged Ogg FLAC: cut short in the middle of a page, a page whose checksum fails, the metadata pages gone.
// A cut across the damage fails with an error event; one that does not reach it is exact; a stream without
// its metadata is refused when the graph is built.
void TestCutBadInput::damagedFlac_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<int>("outcome"); // 0 exact, 1 error event, 2 refused
    QTest::newRow("truncated mid page, cut to the end") << "mid-page" << 500LL << 3000LL << 0;
    QTest::newRow("truncated mid page, cut before it") << "mid-page" << 100LL << 900LL << 0;
    QTest::newRow("bad checksum, cut across it") << "bad-crc" << 500LL << 2500LL << 1;
    QTest::newRow("bad checksum, cut before it") << "bad-crc" << 100LL << 900LL << 0;
    QTest::newRow("bad checksum, cut after it") << "bad-crc" << 2200LL << 2900LL << 0;
    QTest::newRow("metadata pages missing") << "missing-headers" << 500LL << 1500LL << 2;
}

void TestCutBadInput::damagedFlac()
{
    QFETCH(QString, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(int, outcome);
    const QString input = m_dir.filePath(QStringLiteral("flac-%1.oga").arg(kind));
    QString error;
    QVERIFY2(writeDamagedCodecFile(m_flac, kind, input, &error), qPrintable(error));
    const QString output = m_dir.filePath(QStringLiteral("out-flac-%1-%2.oga").arg(kind).arg(startMs));
    const CutOutcome cut = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY(!cut.timedOut);
    if (outcome == 2) {
        QVERIFY(!cut.built);
        QCOMPARE(cut.message, Texts::aboutFile(input, Texts::inputDamaged()));
        return;
    }
    if (outcome == 1) {
        QVERIFY(cut.built && !cut.runFailed);
        QCOMPARE(cut.complete, 0);
        QCOMPARE(cut.errors, 1);
        QVERIFY(!cut.message.isEmpty());
        return;
    }
    QVERIFY2(cut.ok(), qPrintable(cut.message));
    // The selection of the good file, as far as the damaged one holds it: a file cut short ends with its last
    // complete page.
    FlacDecoded good, damaged, excerpt;
    QVERIFY2(decodeWithLibFlac(m_flac, &good, &error), qPrintable(error));
    QVERIFY2(decodeWithLibFlac(output, &excerpt, &error), qPrintable(error));
    // The samples up to the last page of the good file that the damaged one holds whole.
    std::vector<OggPageInfo> pages;
    QVERIFY2(readOggPages(m_flac, &pages, &error), qPrintable(error));
    const qint64 size = QFileInfo(input).size();
    qint64 held = 0;
    for (const auto &p : pages)
        if (p.offsetBytes + p.sizeBytes <= size && p.granulePos > 0)
            held = p.granulePos;
    const qint64 s0 = ms(startMs) * 44100 / MediaTime::Second;
    const qint64 s1 = std::min<qint64>(ms(endMs) * 44100 / MediaTime::Second, held);
    QCOMPARE(qint64(excerpt.samples.size()), (s1 - s0) * 2);
    QVERIFY(std::equal(excerpt.samples.begin(), excerpt.samples.end(), good.samples.begin() + s0 * 2));
    const QString problems = flacTestProblems(output) + oggzValidateProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// A Skeleton stream describes the input file, not the excerpt: it is left out, the audio is cut as usual.
void TestCutBadInput::skeletonIsLeftOut()
{
    const QString input = m_dir.filePath(QStringLiteral("skeleton.ogg"));
    writeAll(input, oggBosPage(99, QByteArray("fishead\0\3\0\0\0", 12) + QByteArray(52, '\0')) + readAll(m_vorbis));
    const QString output = m_dir.filePath(QStringLiteral("out-skeleton.ogg"));
    const CutOutcome outcome = runCut(input, output, ms(700), ms(1700));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    std::vector<TestStream> streams;
    QVERIFY(readTestStreams(output, &streams));
    QCOMPARE(streams.size(), std::size_t(1));
    QCOMPARE(streams.front().kind(), QByteArray("vorbis"));
    const std::vector<float> whole = decodeWithVorbisfile(m_vorbis);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 s0 = ms(700) * 44100 / MediaTime::Second;
    QCOMPARE(qint64(excerpt.size()), (ms(1700) * 44100 / MediaTime::Second - s0) * 2);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * 2));
}

// Pages missing in the middle of the file (page numbers with a hole, or renumbered so that only the granule
// positions jump): a cut that needs them fails and says where they are missing; a cut beside them is exact.
void TestCutBadInput::missingPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("where");
    for (const char *kind : {"missing-pages", "missing-pages-renumbered"}) {
        for (const char *where : {"across", "start in the gap", "end in the gap", "before", "after"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kind), QLatin1String(where))))
                << QString::fromLatin1(kind) << QString::fromLatin1(where);
    }
}

void TestCutBadInput::missingPages()
{
    QFETCH(QString, kind);
    QFETCH(QString, where);
    const QString input = make(kind);
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(m_vorbis, &pages));
    // The removed pages hold the samples from the end of the page before them to the end of the last of them.
    const std::size_t gap = pages.size() / 2;
    const REFERENCE_TIME gapStart = pages[gap - 1].granulePos * MediaTime::Second / 44100;
    const REFERENCE_TIME gapEnd = pages[gap + 3].granulePos * MediaTime::Second / 44100;
    const REFERENCE_TIME fileEnd = ms(3000);
    REFERENCE_TIME start = 0, end = 0;
    if (where == QLatin1String("across"))
        start = gapStart - ms(300), end = gapEnd + ms(300);
    else if (where == QLatin1String("start in the gap"))
        start = gapStart + ms(50), end = std::min(fileEnd, gapEnd + ms(300));
    else if (where == QLatin1String("end in the gap"))
        start = gapStart - ms(300), end = gapEnd - ms(50);
    else if (where == QLatin1String("before"))
        start = ms(100), end = gapStart - ms(100);
    else
        start = gapEnd + ms(100), end = fileEnd - ms(50);
    const bool needsGap = where != QLatin1String("before") && where != QLatin1String("after");
    const QString output = m_dir.filePath(QStringLiteral("out-%1-%2.ogg").arg(kind, where).replace(QLatin1Char(' '), QLatin1Char('-')));
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY(!outcome.timedOut);
    if (needsGap) {
        QVERIFY(outcome.built && !outcome.runFailed);
        QCOMPARE(outcome.complete, 0);
        QCOMPARE(outcome.errors, 1);
        // The message names the first page after the gap (the file is unchanged before it).
        QVERIFY2(outcome.message.contains(QStringLiteral("byte %1").arg(pages[gap].offsetBytes)), qPrintable(outcome.message));
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const std::vector<float> whole = decodeWithVorbisfile(m_vorbis);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 s0 = start * 44100 / MediaTime::Second;
    const qint64 s1 = end * 44100 / MediaTime::Second;
    QCOMPARE(qint64(excerpt.size()), (s1 - s0) * 2);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * 2));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The same for the other codecs: four pages of the stream removed halfway (page numbers with a hole, or for
// the sound codecs renumbered so that only the granule positions jump). A cut across them fails and names the
// first page after them; a cut after them is a valid excerpt.
void TestCutBadInput::missingPagesPerCodec_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("across");
    for (const char *codec : {"opus", "flac", "theora"}) {
        for (const char *kind : {"missing-pages", "missing-pages-renumbered"}) {
            // Theora's pages are checked by their numbers only.
            if (QLatin1String(codec) == QLatin1String("theora") && QLatin1String(kind) != QLatin1String("missing-pages"))
                continue;
            for (const bool across : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(codec), QLatin1String(kind),
                                                                          across ? QStringLiteral("across") : QStringLiteral("after"))))
                    << QString::fromLatin1(codec) << QString::fromLatin1(kind) << across;
        }
    }
}

void TestCutBadInput::missingPagesPerCodec()
{
    QFETCH(QString, codec);
    QFETCH(QString, kind);
    QFETCH(bool, across);
    QString good;
    qint64 rate = 0;
    if (codec == QLatin1String("opus")) {
        good = m_dir.filePath(QStringLiteral("gaps.opus"));
        OpusFixtureOptions opt;
        opt.packetsPerPage = 8;
        QVERIFY(QFile::exists(good) || writeOpusFixture(good, 2, 4.0, opt));
        rate = 48000;
    } else if (codec == QLatin1String("flac")) {
        good = m_flac;
        rate = 44100;
    } else {
        good = m_dir.filePath(QStringLiteral("gaps.ogv"));
        QString error;
        QVERIFY2(QFile::exists(good) || writeTheoraFixture(good, 6.4, TheoraFixtureOptions(), nullptr, &error), qPrintable(error));
    }
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(good, &pages));
    const std::size_t gap = pages.size() / 2;
    QVERIFY(gap > 4 && gap + 6 < pages.size());
    const QString input = m_dir.filePath(QStringLiteral("%1-%2.ogg").arg(codec, kind));
    QString error;
    QVERIFY2(writeDamagedOgg(good, kind, input, &error), qPrintable(error));
    // The times of the last page before the gap and of the last page removed.
    REFERENCE_TIME before = 0, removed = 0, fileEnd = 0;
    if (rate > 0) {
        before = pages[gap - 1].granulePos * MediaTime::Second / rate;
        removed = pages[gap + 3].granulePos * MediaTime::Second / rate;
        fileEnd = pages.back().granulePos * MediaTime::Second / rate;
    } else {
        // Theora at 25 frames a second, one frame or less a page: the removed pages lie within the frames of
        // the pages around them.
        TheoraStreamInfo whole;
        QVERIFY(readTheoraStream(good, &whole));
        fileEnd = whole.frames * MediaTime::Second / 25;
        before = fileEnd / 2 - ms(1000);
        removed = fileEnd / 2 + ms(1000);
    }
    // After the gap, Opus's pre-roll of a second must not reach back into it.
    const REFERENCE_TIME start = across ? before - ms(500) : removed + ms(codec == QLatin1String("opus") ? 1300 : 300);
    const REFERENCE_TIME end = across ? removed + ms(300) : fileEnd - ms(100);
    QVERIFY(start > 0 && start < end);
    const QString output = m_dir.filePath(QStringLiteral("out-%1-%2-%3.ogg").arg(codec, kind).arg(across));
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY(!outcome.timedOut);
    if (across) {
        QVERIFY(outcome.built && !outcome.runFailed);
        QCOMPARE(outcome.complete, 0);
        QCOMPARE(outcome.errors, 1);
        const QString missing = Texts::pagesMissingAt(QString(), 0).section(QStringLiteral(" ("), 0, 0).trimmed();
        QVERIFY2(outcome.message.startsWith(Texts::aboutFile(input, missing)), qPrintable(outcome.message));
        QVERIFY2(outcome.message.contains(QStringLiteral("byte %1)").arg(pages[gap].offsetBytes)), qPrintable(outcome.message));
        QVERIFY(!QFile::exists(output));
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    if (codec == QLatin1String("opus"))
        QCOMPARE(opusfilePcmTotal(output), end * 48000 / MediaTime::Second - start * 48000 / MediaTime::Second);
    const QString problems = oggzValidateProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Unusual but valid inputs: header packets of many megabytes (a cover picture in the comments), an ID3v2
// tag before the Ogg data. Each is cut exactly.
void TestCutBadInput::unusualInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a 20 MB comment header") << "huge-comment";
    QTest::newRow("an ID3v2 tag before the Ogg data") << "id3";
    QTest::newRow("an ID3v2 tag with a footer") << "id3-footer";
}

void TestCutBadInput::unusualInputs()
{
    QFETCH(QString, kind);
#ifdef __SANITIZE_ADDRESS__
    // libogg grows a packet's buffer a page at a time: without the C library's cheap reallocation that is
    // minutes for 20 MB. The normal build runs this row.
    if (kind == QLatin1String("huge-comment"))
        QSKIP("a 20 MB header is too slow under AddressSanitizer");
#endif
    const QString input = m_dir.filePath(kind + QStringLiteral(".ogg"));
    QString reference = m_vorbis;
    if (kind == QLatin1String("huge-comment")) {
        VorbisFixtureOptions opt;
        opt.packetsPerPage = 8;
        opt.extraComments = {QStringLiteral("COVERART=") + QString(20 * 1024 * 1024, QLatin1Char('A'))};
        QVERIFY(writeVorbisFixture(input, 44100, 2, 3.0, opt));
        reference = input;
    } else {
        // ID3v2.4: "ID3", version 4.0, flags, a syncsafe size; a footer ("3DI" ...) when flag 0x10 is set.
        const bool footer = kind == QLatin1String("id3-footer");
        const QByteArray frames = QByteArray("TIT2\0\0\0\x06\0\0\x03Title") + QByteArray(300, '\0');
        QByteArray tag("ID3\x04\0", 5);
        tag += char(footer ? 0x10 : 0);
        const int size = int(frames.size());
        tag += char((size >> 21) & 0x7f);
        tag += char((size >> 14) & 0x7f);
        tag += char((size >> 7) & 0x7f);
        tag += char(size & 0x7f);
        tag += frames;
        if (footer)
            tag += QByteArray("3DI", 3) + tag.mid(3, 7);
        writeAll(input, tag + readAll(m_vorbis));
    }
    const QString output = m_dir.filePath(QStringLiteral("out-%1.ogg").arg(kind));
    const REFERENCE_TIME start = ms(700), end = ms(1900);
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const std::vector<float> whole = decodeWithVorbisfile(reference);
    const std::vector<float> excerpt = decodeWithVorbisfile(output);
    const qint64 s0 = start * 44100 / MediaTime::Second, s1 = end * 44100 / MediaTime::Second;
    QCOMPARE(qint64(excerpt.size()), (s1 - s0) * 2);
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * 2));
    if (kind == QLatin1String("huge-comment"))
        QCOMPARE(vorbisfileComments(output), vorbisfileComments(input));
}

// A damaged Opus file (4 s, 96 kbit/s stereo, a page every 160 ms; the damage lies in the page of granule positions
// 1.92 s to 2.08 s, the pre-skip before the output's 0). A page missing inside the excerpt's one-second pre-roll only shortens the pre-roll: the excerpt is
// still exact in length and start, its first samples within the decoder's settling.
void TestCutBadInput::damagedOpus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<QString>("outcome"); // "refused", "error", "identical" or "settling"
    QTest::newRow("Opus truncated mid page, cut to the end") << "mid-page" << 500LL << 4000LL << "identical";
    QTest::newRow("Opus truncated mid page, cut before it") << "mid-page" << 100LL << 700LL << "identical";
    QTest::newRow("Opus bad checksum, cut across it") << "bad-crc" << 500LL << 3000LL << "error";
    QTest::newRow("Opus bad checksum, in the pre-roll") << "bad-crc" << 2300LL << 3300LL << "settling";
    QTest::newRow("Opus bad checksum, cut after it") << "bad-crc" << 3200LL << 3900LL << "identical";
    QTest::newRow("Opus without OpusTags") << "missing-headers" << 500LL << 1500LL << "refused";
}

void TestCutBadInput::damagedOpus()
{
    QFETCH(QString, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(QString, outcome);
    const QString good = m_dir.filePath(QStringLiteral("good.opus"));
    OpusFixtureOptions opt;
    opt.bitrate = 96000;
    opt.packetsPerPage = 8;
    OpusFixtureInfo info;
    QVERIFY(writeOpusFixture(good, 2, 4.0, opt, &info));
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(good, &pages));
    const OggPageInfo &damaged = pages[pages.size() / 2];
    QCOMPARE(pages[pages.size() / 2 - 1].granulePos, 1920 * 48);
    QCOMPARE(damaged.granulePos, 2080 * 48);

    const QString input = m_dir.filePath(QStringLiteral("damaged-") + kind + QStringLiteral(".opus"));
    QString error;
    QVERIFY2(writeDamagedCodecFile(good, kind, input, &error), qPrintable(error));
    const QString output = m_dir.filePath(QStringLiteral("out-%1-%2.opus").arg(kind).arg(startMs));
    const CutOutcome cut = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY(!cut.timedOut);
    if (outcome == QLatin1String("refused")) {
        QVERIFY(!cut.built);
        QCOMPARE(cut.message, Texts::aboutFile(input, Texts::inputDamaged()));
        return;
    }
    if (outcome == QLatin1String("error")) {
        QVERIFY(cut.built && !cut.runFailed);
        QCOMPARE(cut.complete, 0);
        QCOMPARE(cut.errors, 1);
        QCOMPARE(cut.message, Texts::aboutFile(input, Texts::inputDamagedAt(damaged.offsetBytes)));
        return;
    }
    QVERIFY2(cut.ok(), qPrintable(cut.message));
    // A file cut short ends with its last complete page.
    const qint64 s0 = startMs * 48;
    const qint64 s1 = std::min<qint64>(endMs * 48, kind == QLatin1String("mid-page") ? 1920 * 48 - info.preSkip : info.frames);
    QCOMPARE(opusfilePcmTotal(output), s1 - s0);
    const std::vector<qint16> range = opusSourceRange16(good, s0, s1 - s0);
    const std::vector<qint16> excerpt = decodeWithOpusfile16(output);
    QCOMPARE(excerpt.size(), range.size());
    if (outcome == QLatin1String("identical")) {
        QVERIFY(excerpt == range);
    } else {
        QVERIFY(excerpt != range);
        QVERIFY(snrDb(range, excerpt, 2, 0, 960) >= 30);
        QVERIFY(snrDb(range, excerpt, 2, 0, s1 - s0) >= 40);
    }
    for (const QString &problems : {oggzValidateProblems(output), opusinfoProblems(output)})
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// A Theora file with Vorbis sound, cut short or with a bad page halfway (3.2 s of 6.4 s): a cut that reaches the
// damage fails, or ends with the last complete page; one before it is a correct excerpt.
void TestCutBadInput::damagedTheora_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<bool>("complete");
    QTest::newRow("truncated mid page, cut to the end") << "mid-page" << 1717LL << 6400LL << true;
    QTest::newRow("truncated mid page, cut before it") << "mid-page" << 500LL << 1500LL << true;
    QTest::newRow("bad checksum, cut across it") << "bad-crc" << 1717LL << 5000LL << false;
    QTest::newRow("bad checksum, cut before it") << "bad-crc" << 500LL << 1500LL << true;
    QTest::newRow("bad checksum, cut after it") << "bad-crc" << 5100LL << 6000LL << true;
}

void TestCutBadInput::damagedTheora()
{
    QFETCH(QString, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(bool, complete);
    const QString good = m_dir.filePath(QStringLiteral("good.ogv"));
    if (!QFile::exists(good)) {
        TheoraFixtureOptions opt;
        opt.sound = TheoraSound::Vorbis;
        QString error;
        QVERIFY2(writeTheoraFixture(good, 6.4, opt, nullptr, &error), qPrintable(error));
    }
    const QString input = m_dir.filePath(QStringLiteral("theora-%1.ogv").arg(kind));
    QString error;
    QVERIFY2(writeDamagedCodecFile(good, kind, input, &error), qPrintable(error));
    const QString output = m_dir.filePath(QStringLiteral("out-theora-%1-%2.ogv").arg(kind).arg(startMs));
    const CutOutcome outcome = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY(!outcome.timedOut);
    if (!complete) {
        QVERIFY(outcome.built && !outcome.runFailed);
        QCOMPARE(outcome.complete, 0);
        QCOMPARE(outcome.errors, 1);
        QString damagedAt = Texts::aboutFile(input, Texts::inputDamagedAt(0));
        damagedAt.chop(1);
        QVERIFY2(outcome.message.startsWith(damagedAt), qPrintable(outcome.message));
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    // The excerpt starts on a key frame and holds the good file's frames from there, as far as the damaged
    // file holds them whole.
    TheoraStreamInfo whole, cut, excerpt;
    QVERIFY(readTheoraStream(good, &whole));
    readTheoraStream(input, &cut);
    QVERIFY2(readTheoraStream(output, &excerpt, &error), qPrintable(error));
    QCOMPARE(excerpt.firstFrameNumber, 0);
    QVERIFY2(excerpt.granuleProblem.isEmpty(), qPrintable(excerpt.granuleProblem));
    QVERIFY(!excerpt.keyFrames.empty() && excerpt.keyFrames.front() == 0);
    const qint64 first = (ms(startMs) * 25 / MediaTime::Second) / 12 * 12;
    const qint64 wanted = (ms(endMs) * 25 + MediaTime::Second - 1) / MediaTime::Second - first;
    QVERIFY2(excerpt.frames <= wanted && excerpt.frames > 0, qPrintable(QString::number(excerpt.frames)));
    if (kind != QLatin1String("mid-page") || endMs < 3200)
        QCOMPARE(excerpt.frames, std::min(wanted, whole.frames - first));
    const QString problems = oggzValidateProblems(output) + ogginfoProblems(output) + ffprobeProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestCutBadInput)
#include "tst_cut_badinput.moc"
