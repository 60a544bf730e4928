// The cut graph as the progress dialog and the command-line cutter drive it: how it is built and fails to
// build, progress, the end events, write failures, Stop in the middle and release while running, and the cost
// of finding the start.

#include "core/FileNames.h"
#include "core/Texts.h"
#include "CountingSource.h"
#include "cut/CutGraph.h"
#include "cut/filters/FileWriter.h"
#include "cut/graph/ClassRegistry.h"
#include "CutTestSupport.h"
#include "GroupFiles.h"
#include "fixtures/VorbisFixture.h"
#include "support/ByteNames.h"
#include "support/WriterFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool makeNode(const QString &path, mode_t mode, dev_t device = 0)
{
    return ::mknod(QFile::encodeName(path).constData(), mode, device) == 0;
}

bool isCharacterDevice(const QString &path, dev_t device)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// Reads a FIFO on its own thread until the writer closes it, or reads `limit` bytes and then nothing more
// (the FIFO held open) until released.
struct FifoReader {
    explicit FifoReader(const QString &path, qint64 limit = -1)
        : thread([this, limit, name = QFile::encodeName(path)] {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char buffer[65536];
            for (ssize_t n; (limit < 0 || bytes.size() < limit) && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                bytes.append(buffer, n);
                bytesRead = bytes.size();
            }
            while (limit >= 0 && !released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        })
    {
    }
    QByteArray take()
    {
        released = true;
        thread.join();
        return bytes;
    }
    QByteArray bytes;
    std::atomic<qint64> bytesRead{0};
    std::atomic<bool> released{false};
    std::thread thread;
};
} // namespace

class TestCutGraph : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildFailures_data();
    void buildFailures();
    void writeFailureIsAnErrorEvent_data();
    void writeFailureIsAnErrorEvent();
    void failedCutLeavesOutput_data();
    void failedCutLeavesOutput();
    void completeCutReplaces_data();
    void completeCutReplaces();
    void intoDeviceOrFifo_data();
    void intoDeviceOrFifo();
    void stopWhileWaitingOnFifo_data();
    void stopWhileWaitingOnFifo();
    void missingOutputFolderFailsRun();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void failureToldAtOnce_data();
    void failureToldAtOnce();
    void progressRisesToTheEnd();
    void stopInTheMiddle_data();
    void stopInTheMiddle();
    void releaseWhileRunning();
    void getEventWaitsBriefly();
    void costDoesNotDependOnWhere_data();
    void costDoesNotDependOnWhere();
    void costWithAStreamEndingEarly_data();
    void costWithAStreamEndingEarly();
    void inputTruncatedWhileCut();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString m_short;
    QString m_long;
    QString m_large; // long enough for the pages to be read ahead and the writes to go on a thread of their own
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
    m_large = m_dir.filePath(QStringLiteral("large.ogg"));
    VorbisFixtureOptions large;
    large.quality = 1.0f;
    QVERIFY(writeVorbisFixture(m_large, 44100, 2, 250.0, large));
    QVERIFY(QFileInfo(m_large).size() > 14 * 1024 * 1024);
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

void TestCutGraph::writeFailureIsAnErrorEvent_data()
{
    QTest::addColumn<bool>("device");
    QTest::newRow("full device") << true;
    // The writes of a long excerpt fail on the writer's thread.
    QTest::newRow("file that may not grow, long excerpt") << false;
}

void TestCutGraph::writeFailureIsAnErrorEvent()
{
    QFETCH(bool, device);
    if (device) {
        // A full device of the test's own: written into, failing, and never replaced.
        const QString full = m_dir.filePath(QStringLiteral("full"));
        if (!makeNode(full, S_IFCHR | 0600, makedev(1, 7)))
            QSKIP("device nodes cannot be made here");
        const CutOutcome outcome = runCut(m_short, full, sec(0.5), sec(2.5));
        QVERIFY(outcome.built && !outcome.runFailed && !outcome.timedOut);
        QCOMPARE(outcome.complete, 0);
        QCOMPARE(outcome.errors, 1);
        QCOMPARE(outcome.message, Texts::aboutFile(full, QString::fromLocal8Bit(strerror(ENOSPC))));
        QVERIFY(isCharacterDevice(full, makedev(1, 7)));
        QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
        QVERIFY(QFile::remove(full));
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("limited.ogg"));
    QVERIFY(writeAll(output, "an older excerpt"));
    // While the cut runs, no file of this process may grow past 3 MB: a write beyond fails with EFBIG
    // (the signal it would raise is ignored).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 3 * 1024 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const CutOutcome outcome = runCut(m_large, output, sec(10), sec(240));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    QVERIFY(outcome.built && !outcome.runFailed && !outcome.timedOut);
    QCOMPARE(outcome.complete, 0);
    QCOMPARE(outcome.errors, 1);
    QCOMPARE(outcome.message, Texts::aboutFile(output, QString::fromLocal8Bit(strerror(EFBIG))));
    QCOMPARE(readAll(output), QByteArray("an older excerpt"));
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

// A cut that fails, wherever it fails, leaves an existing output as it was and no temporary file; swapping
// INPUT and OUTPUT by mistake cannot destroy the real file.
void TestCutGraph::failedCutLeavesOutput_data()
{
    QTest::addColumn<QString>("input"); // in the folder; "<short>": the good input
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("message");

    QTest::newRow("names swapped: input missing") << "missing.ogg" << 0.5 << 2.5
                                                  << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("input not Ogg") << "text.txt" << 0.5 << 2.5 << Texts::notAnOggFile();
    QTest::newRow("selection after the end") << "<short>" << 10.0 << 11.0 << Texts::selectionOutsideFile();
}

void TestCutGraph::failedCutLeavesOutput()
{
    QFETCH(QString, input);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeAll(dir.filePath(QStringLiteral("text.txt")), QByteArray("Not a sound at all.\n").repeated(50)));
    const QString output = dir.filePath(QStringLiteral("real.ogg"));
    QVERIFY(QFile::copy(m_short, output));
    const QByteArray before = readAll(output);

    const QString in = input == QLatin1String("<short>") ? m_short : dir.filePath(input);
    const CutOutcome outcome = runCut(in, output, sec(from), sec(to));
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.message, Texts::aboutFile(in, message));
    QCOMPARE(readAll(output), before);
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

// A complete excerpt replaces the file an output leads to, with the permissions of a new file; a link
// stays a link.
void TestCutGraph::completeCutReplaces_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("new file") << "new";
    QTest::newRow("existing file") << "existing";
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("dangling symbolic link") << "dangling";
}

void TestCutGraph::completeCutReplaces()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString output = dir.filePath(QStringLiteral("out.ogg"));
    const QString target = kind == QLatin1String("link") || kind == QLatin1String("dangling")
        ? dir.filePath(QStringLiteral("elsewhere/kept.ogg"))
        : output;
    if (kind != QLatin1String("new") && kind != QLatin1String("dangling")) {
        QVERIFY(writeAll(target, "an older excerpt"));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("elsewhere/kept.ogg"), output));

    const mode_t umaskBefore = ::umask(027);
    const CutOutcome outcome = runCut(m_short, output, sec(0.5), sec(2.5));
    ::umask(umaskBefore);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));

    const QString problems = validateOgg(target);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (target != output) {
        QVERIFY(QFileInfo(output).isSymLink());
        QCOMPARE(QFileInfo(output).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    }
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    QCOMPARE(hiddenFiles(dir.filePath(QStringLiteral("elsewhere"))), QStringList());
}

// A device or a FIFO is written into as it is: the same bytes as a file gets, the node left in place.
void TestCutGraph::intoDeviceOrFifo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("null device") << "null";
    QTest::newRow("FIFO with a reader") << "fifo";
    QTest::newRow("symbolic link to a FIFO") << "link to fifo";
}

void TestCutGraph::intoDeviceOrFifo()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file.ogg"));
    QVERIFY(runCut(m_short, file, sec(0.5), sec(2.5)).ok());

    const QString node = dir.filePath(QStringLiteral("node"));
    QString output = node;
    if (kind == QLatin1String("null")) {
        if (!makeNode(node, S_IFCHR | 0600, makedev(1, 3)))
            QSKIP("device nodes cannot be made here");
    } else {
        QVERIFY(makeNode(node, S_IFIFO | 0600));
        if (kind == QLatin1String("link to fifo")) {
            output = dir.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(node, output));
        }
    }
    std::optional<FifoReader> reader;
    if (kind != QLatin1String("null"))
        reader.emplace(node);
    const CutOutcome outcome = runCut(m_short, output, sec(0.5), sec(2.5));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    if (reader)
        QCOMPARE(reader->take(), readAll(file));

    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(node).constData(), &st), 0);
    QVERIFY(kind == QLatin1String("null") ? isCharacterDevice(node, makedev(1, 3)) : S_ISFIFO(st.st_mode));
    if (output != node)
        QVERIFY(QFileInfo(output).isSymLink());
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

// A FIFO that nobody reads, or a reader that stops reading: a stop ends the cut all the same. With a long
// excerpt the reader stops after some MB: the pages read ahead fill their queue and the reading thread
// waits for room while the writer waits for the FIFO.
void TestCutGraph::stopWhileWaitingOnFifo_data()
{
    QTest::addColumn<bool>("reader");
    QTest::addColumn<qint64>("readBytes"); // > 0: of the long excerpt, then nothing
    QTest::newRow("no reader") << false << qint64(0);
    QTest::newRow("reader that reads nothing") << true << qint64(0);
    QTest::newRow("reader that stops reading, read-ahead queue full") << true << qint64(8 * 1024 * 1024);
}

void TestCutGraph::stopWhileWaitingOnFifo()
{
    QFETCH(bool, reader);
    QFETCH(qint64, readBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(makeNode(fifo, S_IFIFO | 0600));
    int fd = -1;
    if (reader && readBytes == 0) {
        fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
    }
    std::optional<FifoReader> partReader;
    if (readBytes > 0)
        partReader.emplace(fifo, readBytes);
    Running r;
    if (readBytes > 0) {
        QVERIFY(start(r, m_large, fifo, sec(0), sec(249)));
        QTRY_VERIFY_WITH_TIMEOUT(partReader->bytesRead >= readBytes, 30000);
    } else {
        QVERIFY(start(r, m_long, fifo, sec(0), sec(1190)));
    }
    // Long enough for the writer to wait on the FIFO: for a reader, or with the pipe full.
    QTest::qWait(300);
    QCOMPARE(r.receiver.complete + r.receiver.errors, 0);
    QCOMPARE(r.job->stop(), CutJob::State::Stopped);
    if (fd >= 0)
        ::close(fd);
    if (partReader)
        QVERIFY(partReader->take().size() >= readBytes);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("fifo")});
}

// A job on names that are not UTF-8 reads and writes the files of exactly those bytes: the source opens the
// input, the writer's temporary file is made beside the output and renamed over it (also when the writes go on
// the writer's thread), and the excerpt is the one a plain name gets. A failure names the file by its bytes.
void TestCutGraph::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("longExcerpt");
    const std::pair<const char *, QByteArray> names[] = {
        {"Latin-1 byte", QByteArray("caf\xe9.ogg")},
        {"invalid continuation", QByteArray("a\xc3(b.ogg")},
        {"spaces, percent and hash", QByteArray("100% live #1 \xe9.ogg")},
    };
    for (const auto &[tag, name] : names)
        QTest::addRow("%s", tag) << name << false;
    QTest::addRow("Latin-1 byte, long excerpt") << QByteArray("caf\xe9.ogg") << true;
}

void TestCutGraph::namesThatAreNotUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, longExcerpt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString source = longExcerpt ? m_large : m_short;
    const REFERENCE_TIME from = longExcerpt ? sec(10) : sec(0.5);
    const REFERENCE_TIME to = longExcerpt ? sec(130) : sec(2.5);

    const QString plainOutput = dir.filePath(QStringLiteral("plain.ogg"));
    QVERIFY(runCut(source, plainOutput, from, to, 120000).ok());
    const QByteArray plain = readAll(plainOutput);
    QVERIFY(QFile::remove(plainOutput));

    const QByteArray inputBytes = folder + '/' + name;
    const QByteArray outputBytes = folder + "/out " + name;
    QCOMPARE(::symlink(QFile::encodeName(source).constData(), inputBytes.constData()), 0);
    const QString input = fileNameFromBytes(inputBytes);
    const QString output = fileNameFromBytes(outputBytes);
    for (int pass = 0; pass < 2; ++pass) { // a new output, then the same replaced
        const CutOutcome outcome = runCut(input, output, from, to, 120000);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(namesIn(folder), (QList<QByteArray>{name, "out " + name}));
        QFile written;
        QCOMPARE(openForReading(written, output), QString());
        QVERIFY(written.readAll() == plain);
    }

    const QByteArray missingFolder = folder + "/gone " + name;
    const CutOutcome failed = runCut(input, fileNameFromBytes(missingFolder + "/x.ogg"), from, to);
    QVERIFY(failed.runFailed);
    QCOMPARE(fileNameBytes(failed.message), "\"" + missingFolder + "/x.ogg\": " + QByteArray(std::strerror(ENOENT)));
    QCOMPARE(namesIn(folder), (QList<QByteArray>{name, "out " + name}));
}

void TestCutGraph::cleanupTestCase()
{
    struct stat st {};
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/full"})
        QVERIFY2(::stat(device, &st) == 0 && S_ISCHR(st.st_mode), device);
}

void TestCutGraph::missingOutputFolderFailsRun()
{
    const QString output = m_dir.filePath(QStringLiteral("no/such/folder/x.ogg"));
    const CutOutcome outcome = runCut(m_short, output, sec(0.5), sec(2.5));
    QVERIFY(outcome.built);
    QVERIFY(outcome.runFailed);
    QCOMPARE(outcome.message, Texts::aboutFile(output, QString::fromLocal8Bit(strerror(ENOENT))));
}

// A file that cannot be read or written is told by the step that meets it, with the system's reason, before
// anything streams: the build for the input, Run for the output (the writer creates it when the graph runs).
void TestCutGraph::failureToldAtOnce_data()
{
    QTest::addColumn<QString>("input"); // in the test's folder; "<short>": the good input
    QTest::addColumn<QString>("output"); // in the test's folder; "<none>": an empty name
    QTest::addColumn<CutJob::State>("state");
    QTest::addColumn<QString>("about"); // the file the message names: "input", "output" or none
    QTest::addColumn<QString>("message");

    const QString good = QStringLiteral("<short>");
    const QString in = QStringLiteral("input");
    const QString out = QStringLiteral("output");
    QTest::newRow("missing input") << "missing.ogg" << "out.ogg" << CutJob::State::Unbuilt << in
                                   << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("input is a folder") << "folder" << "out.ogg" << CutJob::State::Unbuilt << in
                                       << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("input is not Ogg") << "text.txt" << "out.ogg" << CutJob::State::Unbuilt << in << Texts::notAnOggFile();
    // Refused by the writer as it is named, not only when the graph runs.
    QTest::newRow("no output name") << good << "<none>" << CutJob::State::Unbuilt << QString() << messageForHResult(E_INVALIDARG);
    QTest::newRow("output is a folder") << good << "folder" << CutJob::State::Unbuilt << out << Texts::cannotReplaceOutput();
    QTest::newRow("output folder is a file") << good << "text.txt/out.ogg" << CutJob::State::Failed << out
                                             << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("output folder not writable") << good << "read-only/out.ogg" << CutJob::State::Failed << out
                                                << QString::fromLocal8Bit(std::strerror(EACCES));
}

void TestCutGraph::failureToldAtOnce()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(CutJob::State, state);
    QFETCH(QString, about);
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
    const QString named = about == QLatin1String("input") ? in : about == QLatin1String("output") ? out : QString();
    QCOMPARE(job.failureMessage(), named.isEmpty() ? message : Texts::aboutFile(named, message));
    QCoreApplication::processEvents();
    QCOMPARE(receiver.posted, 0);
    const bool written = !out.isEmpty() && QFileInfo(out).isFile();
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

void TestCutGraph::stopInTheMiddle_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("large"); // pages read ahead and writes on the writer's thread when it stops
    QTest::newRow("new output") << false << false;
    QTest::newRow("existing output") << true << false;
    QTest::newRow("new output, long excerpt") << false << true;
    QTest::newRow("existing output, long excerpt") << true << true;
}

void TestCutGraph::stopInTheMiddle()
{
    QFETCH(bool, existing);
    QFETCH(bool, large);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("stopped.ogg"));
    if (existing)
        QVERIFY(writeAll(output, "an older excerpt"));

    ScopedClassOverride slow(cutClasses(), CLSID_AsyncReader, [] { return std::make_shared<CountingSource>(); });
    SourceStats::delayMs = 40;
    SourceStats::bytesRead = 0;
    Running r;
    if (large) {
        QVERIFY(start(r, m_large, output, sec(1), sec(249)));
        // Past where reading ahead begins, and the writer's thread has buffers to write.
        QTRY_VERIFY_WITH_TIMEOUT(SourceStats::bytesRead >= 6 * 1024 * 1024, 30000);
    } else {
        QVERIFY(start(r, m_long, output, sec(10), sec(1190)));
        QTest::qWait(150);
    }
    QCOMPARE(r.receiver.complete, 0);
    // While it runs, the excerpt grows in a temporary file beside the output; the output is as it was.
    const QStringList temporary = hiddenFiles(dir.path());
    QCOMPARE(temporary.size(), 1);
    QVERIFY2(temporary.front().startsWith(QStringLiteral(".stopped.ogg.")), qPrintable(temporary.front()));
    QCOMPARE(QFileInfo::exists(output), existing);
    QCOMPARE(r.job->stop(), CutJob::State::Stopped);
    SourceStats::delayMs = 0;
    QCOMPARE(r.job->takeEvent(), CutJob::Event::None);
    QCOMPARE(r.receiver.complete, 0);
    QCOMPARE(r.job->state(), CutJob::State::Stopped);
    // Nothing of the stopped cut is left: no temporary file, and an older output untouched.
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    if (existing)
        QCOMPARE(readAll(output), QByteArray("an older excerpt"));
    else
        QVERIFY(!QFileInfo::exists(output));
    // Stopping again, and releasing, are harmless.
    QCOMPARE(r.job->stop(), CutJob::State::Stopped);
    r.job.reset();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), existing ? 1 : 0);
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
    if (!QFile::exists(grouped))
        QVERIFY(writeStreamEndingEarly(grouped, 240.0, 22050));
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
    QCOMPARE(r.job->failureMessage(), Texts::aboutFile(input, Texts::inputChanged()));
}

QTEST_GUILESS_MAIN(TestCutGraph)
#include "tst_cut_graph.moc"
