// The cut graph as the progress dialog and the command-line cutter drive it: how it is built and fails to
// build, progress, the end events, write failures, Stop in the middle and release while running, and the cost
// of finding the start.

#include "core/Texts.h"
#include "CountingSource.h"
#include "cut/CutGraph.h"
#include "cut/filters/FileWriter.h"
#include "cut/graph/ClassRegistry.h"
#include "CutTestSupport.h"
#include "GroupFiles.h"
#include "fixtures/VorbisFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

Q_DECLARE_METATYPE(CutJob::State)

namespace {
REFERENCE_TIME sec(double v)
{
    return REFERENCE_TIME(std::llround(v * MediaTime::Second));
}

struct Running {
    std::unique_ptr<CutJob> job;
    CutEventReceiver receiver;
};

bool start(Running &r, const QString &input, const QString &output, REFERENCE_TIME from, REFERENCE_TIME to)
{
    r.job = std::make_unique<CutJob>(input, output, from, to);
    r.receiver.job = r.job.get();
    return r.job->build() && r.job->run(&r.receiver);
}
} // namespace

class TestCutGraph : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildFailures_data();
    void buildFailures();
    void writeFailureIsAnErrorEvent();
    void missingOutputFolderFailsRun();
    void failureToldAtOnce_data();
    void failureToldAtOnce();
    void progressRisesToTheEnd();
    void stopInTheMiddle();
    void releaseWhileRunning();
    void getEventWaitsBriefly();
    void costDoesNotDependOnWhere_data();
    void costDoesNotDependOnWhere();
    void costWithAStreamEndingEarly_data();
    void costWithAStreamEndingEarly();
    void inputTruncatedWhileCut();

private:
    QTemporaryDir m_dir;
    QString m_short;
    QString m_long;
};

void TestCutGraph::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_short = m_dir.filePath(QStringLiteral("short.ogg"));
    QVERIFY(writeVorbisFixture(m_short, 44100, 2, 3.0));
    m_long = m_dir.filePath(QStringLiteral("long.ogg"));
    VorbisFixtureOptions opt;
    opt.quality = -0.1f;
    QVERIFY(writeVorbisFixture(m_long, 8000, 1, 1200.0, opt));
}

void TestCutGraph::buildFailures_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("splitter not registered") << 0 << Texts::classNotRegistered();
    QTest::newRow("source without IFileSourceFilter") << 1 << Texts::interfaceNotSupported();
    QTest::newRow("no multiplexer input takes the stream") << 2
                                                           << Texts::noMuxerInput(Texts::streamName(0x51564631, QStringLiteral("Vorbis")));
}

void TestCutGraph::buildFailures()
{
    QFETCH(int, which);
    QFETCH(QString, message);
    // A writer stands in where another filter is expected: it has one input pin and no other interface.
    auto writer = [] { return std::make_shared<FileWriter>(); };
    std::unique_ptr<ScopedClassOverride> override;
    if (which == 0)
        override = std::make_unique<ScopedClassOverride>(cutClasses(), CLSID_OggSplitter, nullptr);
    else if (which == 1)
        override = std::make_unique<ScopedClassOverride>(cutClasses(), CLSID_AsyncReader, writer);
    else
        override = std::make_unique<ScopedClassOverride>(cutClasses(), CLSID_OggMuxer, writer);
    CutGraphHolder cut;
    const CutGraphResult result = buildCutGraph(cut, m_short, m_dir.filePath(QStringLiteral("x.ogg")), sec(1), sec(2));
    QVERIFY(!result.ok());
    QCOMPARE(result.message, message);
    // What was built is released without harm.
    QVERIFY(cut.graph);
    cut.release();
    override.reset();
    // With the stock classes back, the same build succeeds.
    CutGraphHolder again;
    QVERIFY(buildCutGraph(again, m_short, m_dir.filePath(QStringLiteral("x.ogg")), sec(1), sec(2)).ok());
}

void TestCutGraph::writeFailureIsAnErrorEvent()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    const CutOutcome outcome = runCut(m_short, QStringLiteral("/dev/full"), sec(0.5), sec(2.5));
    QVERIFY(outcome.built && !outcome.runFailed && !outcome.timedOut);
    QCOMPARE(outcome.complete, 0);
    QCOMPARE(outcome.errors, 1);
    QCOMPARE(outcome.message, QString::fromLocal8Bit(strerror(ENOSPC)));
}

void TestCutGraph::missingOutputFolderFailsRun()
{
    const CutOutcome outcome = runCut(m_short, m_dir.filePath(QStringLiteral("no/such/folder/x.ogg")), sec(0.5), sec(2.5));
    QVERIFY(outcome.built);
    QVERIFY(outcome.runFailed);
    QCOMPARE(outcome.message, QString::fromLocal8Bit(strerror(ENOENT)));
}

// A file that cannot be read or written is told by the step that meets it, with the system's reason, before
// anything streams: the build for the input, Run for the output (the writer creates it when the graph runs).
void TestCutGraph::failureToldAtOnce_data()
{
    QTest::addColumn<QString>("input"); // in the test's folder; "<short>": the good input
    QTest::addColumn<QString>("output"); // in the test's folder; "<none>": an empty name
    QTest::addColumn<CutJob::State>("state");
    QTest::addColumn<QString>("message");

    const QString good = QStringLiteral("<short>");
    QTest::newRow("missing input") << "missing.ogg" << "out.ogg" << CutJob::State::Unbuilt
                                   << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("input is a folder") << "folder" << "out.ogg" << CutJob::State::Unbuilt
                                       << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("input is not Ogg") << "text.txt" << "out.ogg" << CutJob::State::Unbuilt << Texts::notAnOggFile();
    // Refused by the writer as it is named, not only when the graph runs.
    QTest::newRow("no output name") << good << "<none>" << CutJob::State::Unbuilt << messageForHResult(E_INVALIDARG);
    QTest::newRow("output folder is a file") << good << "text.txt/out.ogg" << CutJob::State::Failed
                                             << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("output folder not writable") << good << "read-only/out.ogg" << CutJob::State::Failed
                                                << QString::fromLocal8Bit(std::strerror(EACCES));
}

void TestCutGraph::failureToldAtOnce()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(CutJob::State, state);
    QFETCH(QString, message);

    QDir dir(m_dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("folder")));
    {
        QFile text(m_dir.filePath(QStringLiteral("text.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Not a sound at all.\n").repeated(50));
    }
    const QString readOnly = m_dir.filePath(QStringLiteral("read-only"));
    if (output.startsWith(QLatin1String("read-only/"))) {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QVERIFY(dir.mkpath(QStringLiteral("read-only")));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    }

    const QString in = input == QLatin1String("<short>") ? m_short : m_dir.filePath(input);
    const QString out = output == QLatin1String("<none>") ? QString() : m_dir.filePath(output);
    CutJob job(in, out, sec(0.5), sec(2.5));
    CutEventReceiver receiver;
    receiver.job = &job;
    const bool built = job.build();
    QCOMPARE(built, state != CutJob::State::Unbuilt);
    if (built)
        QVERIFY(!job.run(&receiver));
    QCOMPARE(job.state(), state);
    QCOMPARE(job.failureMessage(), message);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.posted, 0);
    const bool written = !out.isEmpty() && QFileInfo::exists(out);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
}

// Polled like the progress dialog does: the position starts at CutStart, never goes back, stays in the range
// and is CutEnd once EC_COMPLETE has arrived.
void TestCutGraph::progressRisesToTheEnd()
{
    ScopedClassOverride slow(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::delayMs = 20;
    Running r;
    const REFERENCE_TIME from = sec(100), to = sec(700);
    QVERIFY(start(r, m_long, m_dir.filePath(QStringLiteral("progress.ogg")), from, to));
    std::vector<REFERENCE_TIME> seen;
    QElapsedTimer timer;
    timer.start();
    while (!r.receiver.complete && !r.receiver.errors && timer.elapsed() < 30000) {
        REFERENCE_TIME now = -1;
        if (const auto position = r.job->position())
            now = *position;
        seen.push_back(now);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    SourceStats::delayMs = 0;
    QCOMPARE(r.receiver.complete, 1);
    QVERIFY(seen.size() > 3);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QVERIFY(seen[i] >= from && seen[i] <= to);
        if (i)
            QVERIFY(seen[i] >= seen[i - 1]);
    }
    QVERIFY2(seen.back() > from, "the position never moved");
    QCOMPARE(r.job->position(), std::optional<REFERENCE_TIME>(to));
}

void TestCutGraph::stopInTheMiddle()
{
    ScopedClassOverride slow(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::delayMs = 40;
    const QString output = m_dir.filePath(QStringLiteral("stopped.ogg"));
    Running r;
    QVERIFY(start(r, m_long, output, sec(10), sec(1190)));
    QTest::qWait(150);
    QCOMPARE(r.receiver.complete, 0);
    // The streaming thread has ended when stop returns: the output's size no longer changes.
    QCOMPARE(r.job->stop(), CutJob::State::Stopped);
    SourceStats::delayMs = 0;
    const qint64 written = QFileInfo(output).size();
    QTest::qWait(100);
    QCOMPARE(QFileInfo(output).size(), written);
    QCOMPARE(r.job->takeEvent(), CutJob::Event::None);
    QCOMPARE(r.receiver.complete, 0);
    QCOMPARE(r.job->state(), CutJob::State::Stopped);
    // What was written stays; it is not the whole excerpt.
    QVERIFY(QFileInfo::exists(output));
    QVERIFY(QFileInfo(output).size() < QFileInfo(m_long).size() / 2);
    // Stopping again, and releasing, are harmless.
    QCOMPARE(r.job->stop(), CutJob::State::Stopped);
    r.job.reset();
}

void TestCutGraph::releaseWhileRunning()
{
    ScopedClassOverride slow(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::delayMs = 20;
    {
        Running r;
        QVERIFY(start(r, m_long, m_dir.filePath(QStringLiteral("released.ogg")), sec(0), sec(1000)));
        QTest::qWait(50);
        r.receiver.job = nullptr;
        r.job.reset(); // joins the streaming thread
        QCOMPARE(r.receiver.complete, 0);
    }
    SourceStats::delayMs = 0;
    QTest::qWait(50);
}

void TestCutGraph::getEventWaitsBriefly()
{
    Running r;
    QVERIFY(start(r, m_short, m_dir.filePath(QStringLiteral("events.ogg")), sec(1), sec(2)));
    QTRY_COMPARE_WITH_TIMEOUT(r.receiver.complete, 1, 20000);
    // One posted event per queued event; the queue is empty afterwards.
    QCOMPARE(r.receiver.posted, 1);
    QCOMPARE(r.job->state(), CutJob::State::Complete);
    QCOMPARE(r.job->takeEvent(), CutJob::Event::None);
}

// The start is found by bisection: a 30 s excerpt costs about the same reading wherever it lies in a
// 20-minute file, and far less than the file.
void TestCutGraph::costDoesNotDependOnWhere_data()
{
    QTest::addColumn<double>("at");
    QTest::newRow("start") << 0.0;
    QTest::newRow("a third in") << 400.3;
    QTest::newRow("middle") << 600.0;
    QTest::newRow("end") << 1169.9;
}

void TestCutGraph::costDoesNotDependOnWhere()
{
    QFETCH(double, at);
    ScopedClassOverride counting(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::bytesRead = 0;
    const QString output = m_dir.filePath(QStringLiteral("cost.ogg"));
    const CutOutcome outcome = runCut(m_long, output, sec(at), sec(at + 30));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const qint64 fileSize = QFileInfo(m_long).size();
    const qint64 excerptSize = QFileInfo(output).size();
    const qint64 read = SourceStats::bytesRead;
    // The excerpt's own bytes, plus a bounded search: headers, the end of the file, a few probes.
    QVERIFY2(read < excerptSize + 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    QVERIFY2(read < fileSize / 2, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(fileSize)));
}

// A second stream that ends after 10 s of a long file: the search for its pages must not read on through the
// rest of the file. The first stream's pages are large (quality 1), so that the file is some megabytes.
void TestCutGraph::costWithAStreamEndingEarly_data()
{
    QTest::addColumn<double>("at");
    QTest::newRow("near the end") << 225.0;
    QTest::newRow("middle") << 120.0;
    QTest::newRow("across the short stream's end") << 5.0;
}

void TestCutGraph::costWithAStreamEndingEarly()
{
    QFETCH(double, at);
    const QString grouped = m_dir.filePath(QStringLiteral("early-end.ogg"));
    if (!QFile::exists(grouped)) {
        VorbisFixtureOptions longOpt, shortOpt;
        longOpt.serialNumber = 1111;
        longOpt.quality = 1.0f;
        shortOpt.serialNumber = 2222;
        shortOpt.seed = 5;
        const QString a = m_dir.filePath(QStringLiteral("early-long.ogg"));
        const QString b = m_dir.filePath(QStringLiteral("early-short.ogg"));
        QVERIFY(writeVorbisFixture(a, 44100, 2, 240.0, longOpt));
        QVERIFY(writeVorbisFixture(b, 22050, 1, 10.0, shortOpt));
        QVERIFY(groupFiles(a, b, grouped));
    }
    ScopedClassOverride counting(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::bytesRead = 0;
    const QString output = m_dir.filePath(QStringLiteral("early-end-out.ogg"));
    const CutOutcome outcome = runCut(grouped, output, sec(at), sec(at + 10));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    const qint64 fileSize = QFileInfo(grouped).size();
    const qint64 excerptSize = QFileInfo(output).size();
    const qint64 read = SourceStats::bytesRead;
    // The excerpt, the end of the file and a search of a few probes, each some seconds of the long stream.
    QVERIFY2(read < excerptSize + 8 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read for %2").arg(read).arg(excerptSize)));
    QVERIFY2(read < fileSize / 2, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(fileSize)));
}

// Another program truncates the input while it is cut: the cut fails with a message that says so, never an
// excerpt that ends early reported complete.
void TestCutGraph::inputTruncatedWhileCut()
{
    const QString input = m_dir.filePath(QStringLiteral("shrinking.ogg"));
    QFile::remove(input);
    QVERIFY(QFile::copy(m_long, input));
    ScopedClassOverride slow(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::delayMs = 20;
    Running r;
    QVERIFY(start(r, input, m_dir.filePath(QStringLiteral("shrinking-out.ogg")), sec(10), sec(1190)));
    QTest::qWait(100);
    QCOMPARE(r.receiver.complete + r.receiver.errors, 0);
    QVERIFY(QFile::resize(input, QFileInfo(input).size() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(r.receiver.complete + r.receiver.errors > 0, 20000);
    SourceStats::delayMs = 0;
    QCOMPARE(r.receiver.complete, 0);
    QCOMPARE(r.receiver.errors, 1);
    QCOMPARE(r.job->failureMessage(), Texts::inputChanged());
}

QTEST_GUILESS_MAIN(TestCutGraph)
#include "tst_cut_graph.moc"
