// quorvane-cut with many excerpts, run as a separate process: splitting by a generated cue sheet (tracks exact to
// the cue frame), by chapter comments and by silences, the tags of each track, the same range over many files,
// --dry-run and --json, and the errors that stop a batch before anything is written or fail one excerpt of it.

#include "core/CueSheet.h"
#include "core/Texts.h"
#include "fixtures/ShapedVorbis.h"
#include "fixtures/VorbisFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr REFERENCE_TIME S = MediaTime::Second;

// What one run left behind. An exitCode of -1 stands for a run that timed out, could not start or
// crashed; it matches none of the codes the tests expect.
struct CutRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the quorvane-cut binary and blocks until it ends. The folder is the child's working
// directory, so relative names in the arguments are resolved there. Standard output carries the
// excerpt lines and standard error the messages, so the two are kept apart.
CutRun runCut(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), arguments);
    // waitForFinished also reports false when the binary could not be started. After kill, the
    // second wait collects the child, so that the QProcess is not destroyed while it runs.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CutRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString errorLine(const QString &message)
{
    return QStringLiteral("quorvane-cut: ") + message;
}

// Sorted by name, so that zero-padded track numbers put track i + 1 at index i. QDir::Files leaves
// out folders, even those named like an excerpt.
QStringList oggFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ogg")}, QDir::Files, QDir::Name);
}
} // namespace

// Tests of the built binary that share one temporary folder. m_input is written once by
// initTestCase; the work folder is emptied by init, so files that must outlive a row, such as
// plain.ogg, lie beside work and not in it.
class TestBatchCut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void splitByCueSheet();
    void splitByChapters();
    void splitBySilences();
    void sameRangeOfManyFiles();
    void dryRun();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void clashFailsOneExcerpt();
    void joinAndRemove_data();
    void joinAndRemove();
    void joinRefusesVideo();
    void failuresNameTheirFile();

private:
    QString work() const { return m_dir.filePath(QStringLiteral("work")); }
    QTemporaryDir m_dir;
    QString m_input; // 12 s, 44.1 kHz stereo, ARTIST and chapter comments
};

// The three chapters start at 0, 4.25 and 9.125 s, giving pieces of 4.25, 4.875 and 2.875 s.
// CHAPTER002 has no NAME, the case where splitByChapters expects the source's own title to stay.
// When this function fails, Qt Test runs none of the tests.
void TestBatchCut::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("show.ogg"));
    VorbisFixtureOptions options;
    options.title = QStringLiteral("The Show");
    options.extraComments = {QStringLiteral("ARTIST=Host"), QStringLiteral("CHAPTER001=00:00:00.000"),
                             QStringLiteral("CHAPTER001NAME=Welcome"), QStringLiteral("CHAPTER002=00:00:04.250"),
                             QStringLiteral("CHAPTER003=00:00:09.125"), QStringLiteral("CHAPTER003NAME=Goodbye")};
    QString error;
    QVERIFY2(writeVorbisFixture(m_input, 44100, 2, 12.0, options, &error), qPrintable(error));
}

// Qt Test calls this before every test function and again before every data row, so the checks for
// an empty folder see what one run wrote and nothing left by the row before.
void TestBatchCut::init()
{
    QDir(work()).removeRecursively();
    QVERIFY(QDir().mkpath(work()));
}

// Builds a cue sheet with four tracks, splits by it and compares the decoded samples of each track
// with the same stretch of the source. The starts are 0, 151, 413 and 749 cue frames; at 588
// samples a frame the tracks hold 88788, 154056, 197568 and, up to the end at 529200, 88788
// samples.
void TestBatchCut::splitByCueSheet()
{
    // Frame counts that are no whole 100-ns count (1/75 s = 133333.3 units).
    const int frames[] = {0, 75 * 2 + 1, 75 * 5 + 38, 75 * 9 + 74};
    QByteArray cue = "REM DATE 2024\nPERFORMER \"The Band\"\nTITLE \"Live\"\nFILE \"show.ogg\" WAVE\n";
    for (int i = 0; i < 4; ++i) {
        cue += QStringLiteral("  TRACK %1 AUDIO\n    TITLE \"Song %2\"\n").arg(i + 1, 2, 10, QLatin1Char('0')).arg(i + 1).toUtf8();
        if (i == 2)
            cue += "    PERFORMER \"Guest\"\n";
        // A cue time is minutes, seconds and frames, with 75 frames to the second: frame 749 gives
        // 749 / 75 = 9 s and 749 % 75 = 74, written 00:09:74.
        cue += QStringLiteral("    INDEX 01 %1:%2:%3\n")
                   .arg(frames[i] / 75 / 60, 2, 10, QLatin1Char('0'))
                   .arg(frames[i] / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(frames[i] % 75, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    QFile sheet(m_dir.filePath(QStringLiteral("show.cue")));
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write(cue);
    sheet.close();

    const CutRun run = runCut({m_input, QStringLiteral("--cue"), sheet.fileName(), QStringLiteral("-o"),
                               QStringLiteral("%n %t.%e"), QStringLiteral("-j"), QStringLiteral("2")}, work());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err.trimmed(), Texts::cutBatchDone(4));
    QCOMPARE(oggFiles(work()), QStringList({QStringLiteral("01 Song 1.ogg"), QStringLiteral("02 Song 2.ogg"),
                                            QStringLiteral("03 Song 3.ogg"), QStringLiteral("04 Song 4.ogg")}));
    int rate = 0;
    const std::vector<float> source = decodeWithVorbisfile(m_input, &rate);
    // The decoded samples are interleaved stereo, hence half the vector's size for the count per
    // channel and the factor 2 when a position indexes the vector.
    const qint64 total = qint64(source.size() / 2);
    for (int i = 0; i < 4; ++i) {
        const QString track = QDir(work()).filePath(oggFiles(work())[i]);
        // 588 samples a frame at 44.1 kHz: each track holds exactly its frames' samples.
        const qint64 first = qint64(frames[i]) * 588;
        const qint64 end = i < 3 ? qint64(frames[i + 1]) * 588 : total;
        const std::vector<float> samples = decodeWithVorbisfile(track);
        // This has to come before std::equal, which reads as many values from the source as the
        // track has: a failing QCOMPARE leaves the function, so a track that is too long cannot
        // make it read past the source's end.
        QCOMPARE(qint64(samples.size() / 2), end - first);
        QVERIFY(std::equal(samples.begin(), samples.end(), source.begin() + first * 2));
        // The source's ARTIST and TITLE give way to the sheet's; its other tags stay, in their order.
        QCOMPARE(vorbisfileComments(track),
                 QStringList({QStringLiteral("CHAPTER001=00:00:00.000"), QStringLiteral("CHAPTER001NAME=Welcome"),
                                    QStringLiteral("CHAPTER002=00:00:04.250"), QStringLiteral("CHAPTER003=00:00:09.125"),
                                    QStringLiteral("CHAPTER003NAME=Goodbye"),
                                    QStringLiteral("TITLE=Song %1").arg(i + 1),
                                    QStringLiteral("ARTIST=") + (i == 2 ? QStringLiteral("Guest") : QStringLiteral("The Band")),
                                    QStringLiteral("ALBUM=Live"), QStringLiteral("DATE=2024"),
                                    QStringLiteral("TRACKNUMBER=%1").arg(i + 1), QStringLiteral("TRACKTOTAL=4")}));
    }
}

// Chapter marks become cut points: a chapter ends where the next one starts, and the last ends
// with the file. With --json standard output holds one object per excerpt, in chapter order, so
// line i is compared with chapter i + 1.
void TestBatchCut::splitByChapters()
{
    const CutRun run = runCut({QStringLiteral("--chapters"), m_input, QStringLiteral("--json")}, work());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const double starts[] = {0, 4.25, 9.125, 12};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        QCOMPARE(line.value(QLatin1String("name")).toString(), QStringLiteral("show %1.ogg").arg(i + 1, 2, 10, QLatin1Char('0')));
        QCOMPARE(line.value(QLatin1String("start")).toDouble(), starts[i]);
        QCOMPARE(line.value(QLatin1String("end")).toDouble(), starts[i + 1]);
        QCOMPARE(line.value(QLatin1String("duration")).toDouble(), starts[i + 1] - starts[i]);
        QCOMPARE(line.value(QLatin1String("streams")).toInt(), 1);
        QCOMPARE(line.value(QLatin1String("verified")).toBool(), true);
        const QString track = QDir(work()).filePath(line.value(QLatin1String("name")).toString());
        // 9.125 s is 402412.5 samples, and the conversion drops the half. The second piece has
        // 402412 - 187425 = 214987 samples and the third 529200 - 402412 = 126788, so nothing is
        // lost or doubled at the cut.
        QCOMPARE(vorbisfilePcmTotal(track), qint64(starts[i + 1] * 44100) - qint64(starts[i] * 44100));
        // The chapter fields tell the whole file's times: they are left out; the source's other tags stay.
        const QStringList tags = vorbisfileComments(track);
        QCOMPARE(tags.filter(QStringLiteral("CHAPTER")), QStringList());
        QVERIFY(tags.contains(QStringLiteral("ARTIST=Host")));
        QVERIFY(tags.contains(QStringLiteral("TRACKNUMBER=%1").arg(i + 1)));
        // filter returns all tags containing the text, so the comparison also fails if the
        // source's title stands beside the chapter's. Chapter 2 has no name and keeps The Show.
        QCOMPARE(tags.filter(QStringLiteral("TITLE=")),
                 i == 1 ? QStringList({QStringLiteral("TITLE=The Show")}) : QStringList({i == 0 ? QStringLiteral("TITLE=Welcome") : QStringLiteral("TITLE=Goodbye")}));
    }
}

// Makes a tone with known gaps and expects the sounding stretches between them as excerpts. The
// gap from 5.1 to 5.4 s is shorter than the 0.5 s asked for, so the last two bursts come out as
// one excerpt from 4.6 to 6 s. The silent start and end belong to no excerpt.
void TestBatchCut::splitBySilences()
{
    // Sound from 0.5 to 2 s, 3 to 3.4 s and 4.6 to 6 s; a gap of 0.3 s inside the last is shorter than asked.
    const int rate = 48000;
    const auto loud = [](double t) { return (t >= 0.5 && t < 2) || (t >= 3 && t < 3.4) || (t >= 4.6 && t < 5.1) || (t >= 5.4 && t < 6); };
    const QString input = m_dir.filePath(QStringLiteral("gaps.ogg"));
    QString error;
    QVERIFY2(writeShapedVorbis(input, rate, 1, 7.0,
                               [&](qint64 frame, int) {
                                   const double t = double(frame) / rate;
                                   return loud(t) ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f;
                               },
                               0.4f, &error),
             qPrintable(error));
    const CutRun run = runCut({input, QStringLiteral("--silence"), QStringLiteral("-40,0.5"), QStringLiteral("--json")}, work());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const double bounds[][2] = {{0.5, 2.0}, {3.0, 3.4}, {4.6, 6.0}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        // The levels are measured in 10 ms windows; the codec spreads a burst's edges by a few milliseconds.
        QVERIFY2(std::abs(line.value(QLatin1String("start")).toDouble() - bounds[i][0]) <= 0.021, qPrintable(lines[i]));
        // The tolerance is two windows of 10 ms and 1 ms more: the second burst, ending at 3.4 s,
        // may be reported as ending between 3.379 and 3.421 s.
        QVERIFY2(std::abs(line.value(QLatin1String("end")).toDouble() - bounds[i][1]) <= 0.021, qPrintable(lines[i]));
    }
    // A threshold above the sound finds no track; Ogg Media sound cannot be measured yet.
    const CutRun none = runCut({input, QStringLiteral("--silence=-3")}, work());
    // The tone peaks at 0.5, about -6 dB of full scale, so no window reaches -3. Finding nothing
    // is a failure with its own message, not an empty success.
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(none.err.trimmed(), errorLine(Texts::silenceNone()));
    const CutRun ogm = runCut({qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/pcm-audio-only.ogm"),
                               QStringLiteral("--silence")}, work());
    QCOMPARE(ogm.exitCode, 1);
    QCOMPARE(ogm.err.trimmed(), errorLine(Texts::silenceNeedsVorbis()));
}

// Cuts 1 to 2.5 s out of six files and a seventh name that does not exist, with four jobs. The
// real files last 3 to 8 s, so the range fits in all of them; the missing one must turn the exit
// code to 1 without stopping the others.
void TestBatchCut::sameRangeOfManyFiles()
{
    QStringList inputs;
    for (int i = 0; i < 6; ++i) {
        const QString input = m_dir.filePath(QStringLiteral("many/file %1.ogg").arg(i));
        QDir().mkpath(QFileInfo(input).path());
        QString error;
        QVERIFY2(writeVorbisFixture(input, 22050, 1, 3.0 + i, {}, &error), qPrintable(error));
        inputs << input;
    }
    inputs << m_dir.filePath(QStringLiteral("many/missing.ogg"));
    // The lambda runs while the arguments are evaluated, before the child starts. It has to make
    // out, because init has just emptied work and a missing output folder is refused.
    const CutRun run = runCut(QStringList({QStringLiteral("--range"), QStringLiteral("1"), QStringLiteral("2.5"),
                                           QStringLiteral("-d"), QStringLiteral("out"), QStringLiteral("-j"), QStringLiteral("4")})
                                  + inputs,
                              [&] { QDir(work()).mkpath(QStringLiteral("out")); return work(); }());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(Texts::aboutFile(inputs.last(), QString())), qPrintable(run.err));
    QVERIFY(run.err.contains(Texts::cutBatchSummary(6, 7)));
    const QString out = QDir(work()).filePath(QStringLiteral("out"));
    QCOMPARE(oggFiles(out).size(), 6);
    for (const QString &name : oggFiles(out))
        QCOMPARE(vorbisfilePcmTotal(QDir(out).filePath(name)), qint64(22050 * 3 / 2));
}

// Prints the plan without cutting: name, start, end and duration, parted by tabs. Two split points
// make three parts, the last ending at the file's 12 s. In the pattern, %n is the two-digit
// number, %b the input's name without extension and %e the extension.
void TestBatchCut::dryRun()
{
    const CutRun run = runCut({m_input, QStringLiteral("--split-at"), QStringLiteral("5,0:10"), QStringLiteral("--dry-run"),
                               QStringLiteral("-o"), QStringLiteral("part-%n-of-%b.%e")}, work());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("part-01-of-show.ogg\t00:00:00.000\t00:00:05.000\t00:00:05.000\n"
                                     "part-02-of-show.ogg\t00:00:05.000\t00:00:10.000\t00:00:05.000\n"
                                     "part-03-of-show.ogg\t00:00:10.000\t00:00:12.000\t00:00:02.000\n"));
    QCOMPARE(oggFiles(work()), QStringList());
}

// Rows for runs that must end before a file is written. The exit code follows where the mistake
// shows: 2 when the arguments alone give it away, 1 when a file or folder has to be looked at
// first. So overlapping typed ranges give 2, while an overlap in a segments file gives 1. IN,
// GIVEN and PLAIN stand for paths that the test fills in.
void TestBatchCut::refusedBeforeWriting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file"); // written to "given" in the test folder, when not empty
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString in = QStringLiteral("IN");
    QTest::newRow("overlapping ranges") << QStringList({in, QStringLiteral("-o"), QStringLiteral("%n.ogg"), QStringLiteral("0-5"), QStringLiteral("4.9-6")})
                                        << QByteArray() << 2 << Texts::cutOverlappingRanges(1, 2);
    QTest::newRow("unknown pattern field") << QStringList({in, QStringLiteral("-o"), QStringLiteral("%b-%x.ogg"), QStringLiteral("0-5")})
                                           << QByteArray() << 2 << Texts::cutUnknownPatternField(QStringLiteral("%x"));
    QTest::newRow("output folder missing") << QStringList({in, QStringLiteral("-d"), QStringLiteral("nowhere"), QStringLiteral("--split-at"), QStringLiteral("5")})
                                           << QByteArray() << 1 << Texts::cutOutputFolderMissing(QStringLiteral("nowhere"));
    QTest::newRow("bad cue sheet") << QStringList({in, QStringLiteral("--cue"), QStringLiteral("GIVEN")})
                                   << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:00:80\n") << 1
                                   << Texts::cueLine(2, Texts::cueBadTime(QStringLiteral("00:00:80")));
    // Track 2 starts at 20 s, as the middle field is seconds, and the input lasts 12 s.
    QTest::newRow("cue sheet beyond the end") << QStringList({in, QStringLiteral("--cue"), QStringLiteral("GIVEN")})
                                              << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:20:00\n") << 1
                                              << Texts::cutRangeBeyondEnd(2);
    // Segments a and b leave a gap between 5 and 6 s and are fine; b ends at 8, beyond the 7 where
    // c starts, so the pair named is 2 and 3.
    QTest::newRow("overlapping segments") << QStringList({in, QStringLiteral("--segments"), QStringLiteral("GIVEN")})
                                          << QByteArray("0 5 a\n6 8 b\n7 9 c\n") << 1 << Texts::cutOverlappingRanges(2, 3);
    QTest::newRow("segments line") << QStringList({in, QStringLiteral("--segments"), QStringLiteral("GIVEN")})
                                   << QByteArray("0 5 a\n6\n") << 1 << Texts::cutSegmentsLine(2, Texts::cutSegmentsLineForm());
    QTest::newRow("two sources") << QStringList({in, QStringLiteral("--chapters"), QStringLiteral("--split-at"), QStringLiteral("3")})
                                 << QByteArray() << 2 << Texts::cutOneSegmentSource();
    QTest::newRow("range without a folder") << QStringList({QStringLiteral("--range"), QStringLiteral("0"), QStringLiteral("1"), in})
                                            << QByteArray() << 2 << Texts::cutRangeNeedsFolder();
    QTest::newRow("bad job count") << QStringList({in, QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("--chapters")})
                                   << QByteArray() << 2 << Texts::cutInvalidJobs(QStringLiteral("0"));
    QTest::newRow("no chapters") << QStringList({QStringLiteral("PLAIN"), QStringLiteral("--chapters")}) << QByteArray() << 1 << Texts::chaptersNone();
    QTest::newRow("remove everything") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("0"), QStringLiteral("12")})
                                       << QByteArray() << 1 << Texts::cutRemoveWholeFile();
    QTest::newRow("remove with one time") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("3")})
                                          << QByteArray() << 2 << Texts::cutOptionNeedsValue(QStringLiteral("--remove"));
    QTest::newRow("remove with a bad time") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("1"), QStringLiteral("x")})
                                            << QByteArray() << 2 << Texts::cutInvalidTime(QStringLiteral("x"));
    QTest::newRow("remove ending before it starts") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("5"), QStringLiteral("4")})
                                                    << QByteArray() << 2 << Texts::cutEndNotAfterStart();
    QTest::newRow("remove and ranges") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3-4")})
                                       << QByteArray() << 2 << Texts::cutOneSegmentSource();
    QTest::newRow("remove and a cue sheet") << QStringList({in, QStringLiteral("--remove"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("--cue"), QStringLiteral("GIVEN")})
                                            << QByteArray() << 2 << Texts::cutOneSegmentSource();
    QTest::newRow("join over many files") << QStringList({QStringLiteral("--join"), QStringLiteral("--range"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-d"), QStringLiteral("."), in})
                                          << QByteArray() << 2 << Texts::cutJoinOneInput();
    QTest::newRow("join overlapping ranges") << QStringList({in, QStringLiteral("--join"), QStringLiteral("0-5"), QStringLiteral("4-6")})
                                             << QByteArray() << 2 << Texts::cutOverlappingRanges(1, 2);
    QTest::newRow("join without ranges") << QStringList({in, QStringLiteral("--join")}) << QByteArray() << 2 << Texts::cutNoSegments();
}

void TestBatchCut::refusedBeforeWriting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString given = m_dir.filePath(QStringLiteral("given"));
    // Rows without file contents leave given as an earlier row wrote it, or absent. The one such
    // row that passes GIVEN, with --remove, is refused over its options, so the contents do not
    // matter.
    if (!file.isEmpty()) {
        QFile out(given);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    const QString plain = m_dir.filePath(QStringLiteral("plain.ogg"));
    QString error;
    QVERIFY2(QFile::exists(plain) || writeVorbisFixture(plain, 8000, 1, 2.0, {}, &error), qPrintable(error));
    for (QString &argument : arguments)
        argument = argument == QLatin1String("IN") ? m_input : argument == QLatin1String("GIVEN") ? given
                 : argument == QLatin1String("PLAIN") ? plain : argument;
    const CutRun run = runCut(arguments, work());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err.split(QLatin1Char('\n')).first(), errorLine(message));
    // Hidden files count too, so a temporary output left behind under a dotted name would fail the
    // test.
    QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// --join writes the segments of any source as one chained file, --remove all but one range; decoded by
// libvorbisfile, the file is the source's ranges one after the other.
void TestBatchCut::joinAndRemove_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<qint64>>("keptMs"); // start, end, ...
    using L = QList<qint64>;
    QTest::newRow("join typed ranges") << QStringList({QStringLiteral("--join"), QStringLiteral("0:01.25-0:03"), QStringLiteral("5-6.5"), QStringLiteral("11-12")})
                                       << L{1250, 3000, 5000, 6500, 11000, 12000};
    // Two pieces that meet at 4.321 s: the joined file must equal the whole source, with no sample
    // missing or doubled at the seam.
    QTest::newRow("join split points") << QStringList({QStringLiteral("--join"), QStringLiteral("--split-at"), QStringLiteral("4.321")}) << L{0, 4321, 4321, 12000};
    // The ranges keep the order of the file's lines, not of time: 7 to 8 s comes first, then 2 to
    // 2.5 s.
    QTest::newRow("join a segments file") << QStringList({QStringLiteral("--join"), QStringLiteral("--segments"), QStringLiteral("GIVEN")})
                                          << L{7000, 8000, 2000, 2500};
    // What stays is the complement of the removed range, here two ranges. The two rows below
    // remove an end of the file, which leaves a single one.
    QTest::newRow("remove the middle") << QStringList({QStringLiteral("--remove"), QStringLiteral("2"), QStringLiteral("0:05")}) << L{0, 2000, 5000, 12000};
    QTest::newRow("remove the start") << QStringList({QStringLiteral("--remove"), QStringLiteral("0"), QStringLiteral("3.5")}) << L{3500, 12000};
    QTest::newRow("remove the end") << QStringList({QStringLiteral("--remove"), QStringLiteral("9.75"), QStringLiteral("12")}) << L{0, 9750};
}

void TestBatchCut::joinAndRemove()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<qint64>, keptMs);
    const QString given = m_dir.filePath(QStringLiteral("given"));
    {
        // The block closes the file, and so flushes it, before the child starts.
        QFile out(given);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("7 8 later\n2 2.5 earlier\n");
    }
    for (QString &argument : arguments)
        if (argument == QLatin1String("GIVEN"))
            argument = given;
    const CutRun run = runCut(QStringList{m_input, QStringLiteral("-o"), QStringLiteral("%b joined.%e"), QStringLiteral("--json")} + arguments, work());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(oggFiles(work()), QStringList{QStringLiteral("show joined.ogg")});
    // The output is parsed as one document. A second line would make the parse fail and leave
    // verified false, so this also shows that one file was reported.
    const QJsonObject line = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(line.value(QStringLiteral("verified")).toBool(), true);
    qint64 totalMs = 0;
    for (qsizetype i = 0; i + 1 < keptMs.size(); i += 2)
        totalMs += keptMs[i + 1] - keptMs[i];
    // The duration is in seconds as a double; rounding to whole milliseconds keeps tiny binary
    // errors out. The typed ranges give 1750 + 1500 + 1000 = 4250 ms.
    QCOMPARE(qRound64(line.value(QStringLiteral("duration")).toDouble() * 1000), totalMs);

    const std::vector<float> whole = decodeWithVorbisfile(m_input);
    std::vector<float> expected;
    for (qsizetype i = 0; i + 1 < keptMs.size(); i += 2) {
        // Whole samples, rounded down: 1250 ms is 55125 and 4321 ms is 190556.1, so 190556. An end
        // and a start at the same time round alike, so adjoining ranges meet without a gap.
        const qint64 s0 = keptMs[i] * 44100 / 1000;
        const qint64 s1 = keptMs[i + 1] * 44100 / 1000;
        expected.insert(expected.end(), whole.begin() + s0 * 2, whole.begin() + s1 * 2);
    }
    const std::vector<float> joined = decodeWithVorbisfile(QDir(work()).filePath(QStringLiteral("show joined.ogg")));
    QCOMPARE(joined.size(), expected.size());
    // Exact equality of the floats, with no tolerance: the join may not alter the sound, even at
    // the seams.
    QVERIFY(joined == expected);
}

// Removing 1 to 2 s leaves two ranges to be joined, which is refused for an input with pictures.
// The arguments themselves are fine, so the code is 1 and the message is about the output
// joined.ogm.
void TestBatchCut::joinRefusesVideo()
{
    const QString video = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/xvid-vorbis-text.ogm");
    QVERIFY2(QFile::exists(video), qPrintable(video));
    const CutRun run = runCut({video, QStringLiteral("-o"), QStringLiteral("joined.ogm"), QStringLiteral("--remove"), QStringLiteral("1"), QStringLiteral("2")}, work());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.split(QLatin1Char('\n')).first(), errorLine(Texts::cutBatchFailure(QStringLiteral("joined.ogm"), Texts::joinWithPictures())));
    QCOMPARE(QDir(work()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Splitting 12 s at 4 and 8 gives three excerpts, and the second one's name is taken by a file
// made here. That excerpt must fail and leave the old file as it is, while the other two are
// written.
void TestBatchCut::clashFailsOneExcerpt()
{
    QFile existing(QDir(work()).filePath(QStringLiteral("show 02.ogg")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    const CutRun run = runCut({m_input, QStringLiteral("--split-at"), QStringLiteral("4,8")}, work());
    QCOMPARE(run.exitCode, 1);
    // The line names the clashing file once.
    QCOMPARE(run.err, errorLine(Texts::cutOutputExists(QStringLiteral("show 02.ogg"))) + QLatin1Char('\n')
                          + errorLine(Texts::cutBatchSummary(2, 3)) + QLatin1Char('\n'));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));
    existing.close();
    QCOMPARE(oggFiles(work()).size(), 3);
    // --force replaces it; a pattern that gives every excerpt one name fails all but the first.
    QCOMPARE(runCut({m_input, QStringLiteral("--split-at"), QStringLiteral("4,8"), QStringLiteral("--force")}, work()).exitCode, 0);
    // The stretch from 4 to 8 s is 176400 samples, so the excerpt has taken the place of the text.
    QCOMPARE(vorbisfilePcmTotal(existing.fileName()), qint64(4 * 44100));
    const CutRun same = runCut({m_input, QStringLiteral("-o"), QStringLiteral("one.ogg"), QStringLiteral("1-2"), QStringLiteral("3-4")}, work());
    QCOMPARE(same.exitCode, 1);
    QVERIFY(same.err.contains(Texts::cutOutputTwice(QStringLiteral("one.ogg"))));
}

// Each failure of a batch names the file it is about once (the input that cannot be read, the output that cannot
// be written); the written excerpts are listed with their names.
void TestBatchCut::failuresNameTheirFile()
{
    QVERIFY(QFile::copy(m_input, QDir(work()).filePath(QStringLiteral("good.ogg"))));
    {
        QFile text(QDir(work()).filePath(QStringLiteral("text.ogg")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Not a sound at all.\n").repeated(50));
    }
    QVERIFY(QFile::copy(m_input, QDir(work()).filePath(QStringLiteral("taken.ogg"))));
    // mkpath also creates out, which -d needs.
    QVERIFY(QDir(work()).mkpath(QStringLiteral("out/taken.ogg"))); // the excerpt's name is a folder
    const CutRun run = runCut({QStringLiteral("--range"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("-d"),
                               QStringLiteral("out"), QStringLiteral("--json"), QStringLiteral("missing.ogg"),
                               QStringLiteral("text.ogg"), QStringLiteral("taken.ogg"), QStringLiteral("good.ogg")},
                              work());
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The whole list is compared, so an additional line or a file named twice fails. The failures
    // come in the order of the inputs, then the summary: 1 of 4 written. The reason for
    // missing.ogg is the C library's text, so child and test must share a language.
    QCOMPARE(lines, (QStringList{
                        errorLine(Texts::aboutFile(QStringLiteral("missing.ogg"), QString::fromLocal8Bit(std::strerror(ENOENT)))),
                        errorLine(Texts::aboutFile(QStringLiteral("text.ogg"), Texts::notAnOggFile())),
                        errorLine(Texts::aboutFile(QStringLiteral("out/taken.ogg"), Texts::cannotReplaceOutput())),
                        errorLine(Texts::cutBatchSummary(1, 4)),
                    }));
    QVERIFY2(run.out.startsWith(QStringLiteral("{\"name\":\"out/good.ogg\",")), qPrintable(run.out));
    // One line break means one record: the failed inputs get none.
    QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestBatchCut)
#include "tst_batchcut.moc"
