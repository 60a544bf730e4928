// The quorvane-cut program, run as a separate process: exit statuses, messages, the file checks, exact
// excerpts, failures of the cut and Ctrl+C.

#include "cli/CutArguments.h"
#include "core/BuildConfig.h"
#include "core/Texts.h"
#include "core/TimeText.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"
#include "support/ByteNames.h"
#include "support/WriterFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What one run of the cutter gave back. The -1 stays when the process did not end by itself, so a
// crash or a timeout can never be taken for one of the statuses 0, 1 or 2 that the tests expect.
struct CutRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the cutter to its end and collects both streams as text. A run that does not finish within
// 120 seconds is killed and reported as a default CutRun, with -1 and empty output, so the
// caller's comparison of the exit status fails instead of the test hanging.
CutRun runCut(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), arguments);
    if (!process.waitForFinished(120'000)) {
        // The second wait collects the killed process, so QProcess is not destroyed while its
        // child still runs.
        process.kill();
        process.waitForFinished();
        return {};
    }
    CutRun run;
    // exitCode() means something only after a normal exit; a process ended by a signal is mapped
    // to -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// SHA-256 of a file's content, read through the open file in pieces. The result is an empty array
// when the file cannot be opened, which never equals the 32 bytes of a real digest, so a file that
// has vanished shows up as a change.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// True when the path leads to a character device. stat follows symbolic links, so it is what the
// name leads to that counts.
bool isCharacterDevice(const char *path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Makes a FIFO or a device node; `mode` holds both the file type and the permission bits, and
// `device` matters only for device types. Making device nodes normally needs privileges, so
// callers treat false as a reason to skip rather than as a failure.
bool makeNode(const QString &path, mode_t mode, dev_t device = 0)
{
    return ::mknod(QFile::encodeName(path).constData(), mode, device) == 0;
}

// quorvane-cut run with arguments given as bytes (QProcess would pass them through QFile::encodeName, which
// loses bytes that are not UTF-8), under the locale `lang`. Its output and errors go through files in `folder`.
struct ByteRun {
    // Stays -1 when the program could not be started or was ended by a signal.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Builds the argument and environment arrays by hand, sends the output into two files, waits for
// the child and reads the files back. Both files are removed before returning, so a caller that
// lists `folder` afterwards finds only what it made itself and what the cutter left.
ByteRun runCutBytes(const QList<QByteArray> &arguments, const QByteArray &lang, const QByteArray &folder)
{
    QList<QByteArray> args{QByteArray(QUORVANE_CUT_BINARY)};
    args += arguments;
    // Holds bare pointers into the arrays of `args`, so `args` must not change or go away until
    // the process has been spawned.
    std::vector<char *> argv;
    // The loop has to go by reference: with a copy, data() would point into an array that is gone
    // after each turn.
    for (QByteArray &a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer, and the end of the
    // environment by the one added below.
    argv.push_back(nullptr);
    QList<QByteArray> environment;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // An inherited LC_ALL would outrank LANG and hide the locale under test, and LANGUAGE
        // could choose another translation of the messages. Dropping the old entries also keeps
        // each name from appearing twice.
        if (!entry.startsWith("LANG=") && !entry.startsWith("LC_ALL=") && !entry.startsWith("LANGUAGE="))
            environment << entry;
    }
    environment << "LANG=" + lang << "LANGUAGE=en";
    std::vector<char *> envp;
    for (QByteArray &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QByteArray outFile = folder + "/run.out";
    const QByteArray errFile = folder + "/run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so the child cannot wait for, or take, input meant for the test
    // run.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The result is an error number, with 0 for success; errno is not used. The program is given
    // by its path, without a search through PATH.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ByteRun run;
    int status = 0;
    // The order matters: after a failed spawn there is no child to wait for, and waitpid with a
    // pid of -1 would wait for any child of the test.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](const QByteArray &path) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    ::unlink(outFile.constData());
    ::unlink(errFile.constData());
    return run;
}

// Reads a file under exactly the bytes of its name, which a QString could not carry for names that
// are not UTF-8. A file that cannot be opened gives an empty array, the same as an empty file, so
// a reference read this way must be checked for being empty before it is compared.
QByteArray readBytes(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    ssize_t n;
    // Ends at 0, the end of the file, and at -1, an error; in the second case what was read so far
    // is returned.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// The form of a message on standard error, without the newline: callers add it themselves, either
// to compare the whole stream or only its beginning.
QString errorLine(const QString &message)
{
    return QStringLiteral("quorvane-cut: ") + message;
}

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last, and runs a slot once for each row of
// the slot named like it with _data. The tests share m_dir and m_input; those that list a folder
// or check what is left in it make a folder of their own, so files of other tests cannot disturb
// them.
class TestQuorvaneCut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void sameFileRefused_data();
    void sameFileRefused();
    void exactExcerpt_data();
    void exactExcerpt();
    void everyCodecVerified_data();
    void everyCodecVerified();
    void progressOnTerminal();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void cutFailures_data();
    void cutFailures();
    void standardOutput();
    void standardOutputNotATerminal();
    void interruptStopsTheCut_data();
    void interruptStopsTheCut();
    void cleanupTestCase();

private:
    // Lives as long as the test object and is removed with it; generated inputs and plain outputs
    // gather here.
    QTemporaryDir m_dir;
    // Made once by initTestCase. Tests in which a wrong cut could overwrite the input work on a
    // copy.
    QString m_input; // 6 s, 44.1 kHz stereo
};

void TestQuorvaneCut::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("input.ogg"));
    QString error;
    // A failure here makes Qt Test leave out all the test functions, since none of them can do
    // without this input.
    QVERIFY2(writeVorbisFixture(m_input, 44100, 2, 6.0, {}, &error), qPrintable(error));
}

// Each row is a command line and the message it must give. The operands are bare names here;
// usageErrors puts the folder in front of them.
void TestQuorvaneCut::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString in = QStringLiteral("input.ogg");
    const QString out = QStringLiteral("usage-out.ogg");
    QTest::newRow("no arguments") << QStringList() << Texts::cutArgumentCount();
    QTest::newRow("no end") << QStringList({in, out, QStringLiteral("1")}) << Texts::cutArgumentCount();
    QTest::newRow("bad start") << QStringList({in, out, QStringLiteral("1.5s"), QStringLiteral("2")})
                               << Texts::cutInvalidTime(QStringLiteral("1.5s"));
    // With minutes given, 61 is no valid number of seconds, and the message quotes the start time
    // as it was typed. The end is valid, so only the start can be the reason.
    QTest::newRow("seconds out of range") << QStringList({in, out, QStringLiteral("0:61"), QStringLiteral("2:00")})
                                          << Texts::cutInvalidTime(QStringLiteral("0:61"));
    // Both texts mean the same moment. The row passes only if the times are compared as values and
    // an empty selection counts as an error.
    QTest::newRow("end not after start") << QStringList({in, out, QStringLiteral("2"), QStringLiteral("2.0")})
                                         << Texts::cutEndNotAfterStart();
    // The option makes five arguments out of four, and still the message must be about the option
    // and not about the count.
    QTest::newRow("unknown option") << QStringList({QStringLiteral("-q"), in, out, QStringLiteral("0"), QStringLiteral("1")})
                                    << Texts::cutUnknownOption(QStringLiteral("-q"));
}

void TestQuorvaneCut::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Operands name files in the test folder, so a wrong acceptance would show as a written file.
    for (QString &argument : arguments)
        if (argument.endsWith(QLatin1String(".ogg")))
            argument = m_dir.filePath(argument);

    const CutRun run = runCut(arguments);
    // A wrong command line gives 2, while a cut that was tried and failed gives 1, as in
    // cutFailures.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    // The message has to come first and fill a line; the usage text follows it, which is why only
    // the beginning is compared.
    QVERIFY2(run.err.startsWith(errorLine(message) + QLatin1Char('\n')), qPrintable(run.err));
    QVERIFY(run.err.contains(Texts::cutUsage()));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("usage-out.ogg"))));
}

// Text that was asked for goes to standard output with status 0, unlike the usage text after an
// error, which goes to standard error.
void TestQuorvaneCut::helpAndVersion()
{
    const CutRun help = runCut({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.err.isEmpty());
    QVERIFY(help.out.startsWith(Texts::cutUsage()));
    QVERIFY(help.out.contains(Texts::cutHelp()));

    const CutRun version = runCut({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The literals are joined by the compiler, so QUORVANE_VERSION must be a string literal. The
    // whole output is compared, so even one extra line fails.
    QCOMPARE(version.out, QStringLiteral("quorvane-cut " QUORVANE_VERSION "\n"));
}

void TestQuorvaneCut::sameFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("other letter case") << QStringLiteral("case");
    QTest::newRow("symbolic link") << QStringLiteral("symlink");
    QTest::newRow("hard link") << QStringLiteral("hardlink");
    QTest::newRow("path through ..") << QStringLiteral("dotdot");
}

// Gives the cutter its own input under a second name and expects a refusal before anything is
// written. The hash taken before the run shows that the input kept its content.
void TestQuorvaneCut::sameFileRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("song.ogg"));
    QVERIFY(QFile::copy(m_input, input));
    const QByteArray before = fileHash(input);

    QString output;
    if (kind == QLatin1String("case")) {
        // Nothing exists under this name where letter case counts, so the refusal can come only
        // from comparing names, not from looking at the files.
        output = dir.filePath(QStringLiteral("SONG.OGG"));
    } else if (kind == QLatin1String("symlink")) {
        output = dir.filePath(QStringLiteral("link.ogg"));
        QVERIFY(QFile::link(input, output));
    } else if (kind == QLatin1String("hardlink")) {
        output = dir.filePath(QStringLiteral("hard.ogg"));
        // QFile::link makes symbolic links on Unix, so the hard link needs the system call.
        QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
    } else {
        // The folder must really exist: the system looks up `sub` before it follows the two dots.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        output = dir.filePath(QStringLiteral("sub/../song.ogg"));
    }

    const CutRun run = runCut({input, output, QStringLiteral("1"), QStringLiteral("2")});
    QCOMPARE(run.exitCode, 1);
    // The whole stream is compared: one line, without the usage text that follows a wrong command
    // line.
    QCOMPARE(run.err, errorLine(Texts::inputOutputMustDiffer()) + QLatin1Char('\n'));
    QCOMPARE(fileHash(input), before);
    // Here the output name never belonged to a file, so it must still be absent; the other kinds
    // lead to the input and must show its old content.
    if (kind == QLatin1String("case"))
        QVERIFY(!QFile::exists(output));
    else
        QCOMPARE(fileHash(output), before); // the other name is still there
}

void TestQuorvaneCut::exactExcerpt_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("existingOutput");

    // Seven decimals are the finest step of the time unit, 100 ns. The start falls between two
    // samples: 12,345,678 × 44100 / 10,000,000 is 54444.4, so the excerpt begins at sample 54444.
    QTest::newRow("stereo, seven decimals") << 44100 << 2 << QStringLiteral("1.2345678") << QStringLiteral("3.5")
                                            << false;
    // 0.010 s is sample 441 exactly, and 2.999 s is 132255.9, cut down to 132255, which leaves
    // 131814 samples for each channel.
    QTest::newRow("stereo, MM:SS.mmm, older output replaced")
        << 44100 << 2 << QStringLiteral("00:00.010") << QStringLiteral("00:02.999") << true;
    // The end equals the length of the 6 second input, so the last sample must be included and the
    // selection must not count as lying outside the file.
    QTest::newRow("mono 22.05 kHz up to the end") << 22050 << 1 << QStringLiteral("0:00:04.321")
                                                 << QStringLiteral("6") << false;
    // Both ends fall at 0.8 of a sample: 16000.8 becomes 16000 and 17600.8 becomes 17600, so
    // exactly 1600 samples remain.
    QTest::newRow("mono 8 kHz, a fifth of a second") << 8000 << 1 << QStringLiteral("2.0001")
                                                   << QStringLiteral("2.2001") << true;
}

// An excerpt of each kind of input is written and passes the check that reads it back (exit 0, nothing on
// standard error): the check must know every codec the cut writes.
void TestQuorvaneCut::everyCodecVerified_data()
{
    // Chooses in everyCodecVerified which input is made; an unknown kind would fall through to the
    // Ogg Media file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("Vorbis") << QStringLiteral("vorbis") << QStringLiteral("1.234") << QStringLiteral("4.321");
    QTest::newRow("Opus") << QStringLiteral("opus") << QStringLiteral("1.234") << QStringLiteral("4.321");
    QTest::newRow("Opus from the start") << QStringLiteral("opus") << QStringLiteral("0") << QStringLiteral("2.5");
    QTest::newRow("FLAC") << QStringLiteral("flac") << QStringLiteral("1.234") << QStringLiteral("4.321");
    QTest::newRow("Ogg Media") << QStringLiteral("ogm") << QStringLiteral("1") << QStringLiteral("3");
    QTest::newRow("Theora") << QStringLiteral("theora") << QStringLiteral("1.234") << QStringLiteral("4.321");
    QTest::newRow("Theora and Vorbis") << QStringLiteral("theora-vorbis") << QStringLiteral("1.234")
                                       << QStringLiteral("4.321");
    QTest::newRow("Theora and Opus") << QStringLiteral("theora-opus") << QStringLiteral("1.234")
                                     << QStringLiteral("4.321");
    QTest::newRow("Theora and FLAC") << QStringLiteral("theora-flac") << QStringLiteral("1.234")
                                     << QStringLiteral("4.321");
}

// Makes or picks an input of the given kind, cuts it and relies on the cutter's own check of the
// result. The samples are not compared here; exactExcerpt does that for Vorbis.
void TestQuorvaneCut::everyCodecVerified()
{
    QFETCH(QString, kind);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString input;
    QString error;
    if (kind == QLatin1String("vorbis")) {
        input = dir.filePath(QStringLiteral("in.ogg"));
        QVERIFY2(writeVorbisFixture(input, 44100, 2, 6.0, {}, &error), qPrintable(error));
    } else if (kind == QLatin1String("opus")) {
        input = dir.filePath(QStringLiteral("in.opus"));
        QVERIFY2(writeOpusFixture(input, 2, 6.0, {}, nullptr, &error), qPrintable(error));
    } else if (kind == QLatin1String("flac")) {
        input = dir.filePath(QStringLiteral("in.oga"));
        QVERIFY2(writeOggFlacFixture(input, 44100, 2, 6.0, {}, nullptr, &error), qPrintable(error));
    } else if (kind.startsWith(QLatin1String("theora"))) {
        input = dir.filePath(QStringLiteral("in.ogv"));
        TheoraFixtureOptions opt;
        // The plain kind "theora" matches none of the endings and keeps the default of the
        // options.
        if (kind.endsWith(QLatin1String("-vorbis")))
            opt.sound = TheoraSound::Vorbis;
        else if (kind.endsWith(QLatin1String("-opus")))
            opt.sound = TheoraSound::Opus;
        else if (kind.endsWith(QLatin1String("-flac")))
            opt.sound = TheoraSound::Flac;
        QVERIFY2(writeTheoraFixture(input, 6.0, opt, nullptr, &error), qPrintable(error));
    } else {
        // This input is not generated: QUORVANE_FIXTURES must name the folder that holds it when
        // the test is run.
        input = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/xvid-vorbis-text.ogm");
    }
    // The excerpt keeps the input's suffix, so in.opus gives excerpt.opus.
    const QString output = dir.filePath(QStringLiteral("excerpt.") + QFileInfo(input).suffix());
    const CutRun run = runCut({input, output, start, end});
    // Checked before the status, so that a failing row prints the cutter's own message and not
    // just a number.
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(output).size() > 0);
}

// Decodes the input and the excerpt and compares them sample by sample, so both the place of the
// cut and the sound itself are checked.
void TestQuorvaneCut::exactExcerpt()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, existingOutput);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.ogg"));
    const QString output = dir.filePath(QStringLiteral("excerpt.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(input, rate, channels, 6.0, {}, &error), qPrintable(error));
    if (existingOutput) {
        QFile older(output);
        QVERIFY(older.open(QIODevice::WriteOnly));
        // 2 MiB is far longer than a few seconds of this sound, so if the old file were merely
        // written over, its tail would remain behind the new excerpt.
        older.write(QByteArray(2 * 1024 * 1024, 'x'));
    }

    const CutRun run = runCut({input, output, start, end});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err)); // no progress bar when standard error is no terminal
    QVERIFY(run.out.isEmpty());

    // Times are counted in units of 100 ns, 10,000,000 to the second. The product is formed before
    // the division, which rounds down, so both ends are sample numbers for one channel; for
    // example 35,000,000 × 44100 / 10,000,000 is 154350.
    const qint64 s0 = *parseTimeText(start) * rate / 10'000'000;
    const qint64 s1 = *parseTimeText(end) * rate / 10'000'000;
    const std::vector<float> whole = decodeWithVorbisfile(input);
    const std::vector<float> excerpt = decodeWithVorbisfile(output, nullptr, nullptr, &error);
    QVERIFY2(!excerpt.empty(), qPrintable(error));
    // The decoded samples are interleaved, so a stereo excerpt has two floats for each sample
    // number. This must come before the comparison below, which takes its length from the excerpt
    // and could otherwise run past the end of `whole`.
    QCOMPARE(qint64(excerpt.size()), (s1 - s0) * channels);
    // There is no tolerance: the floats must be equal, beginning at the first sample of the
    // selection.
    QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * channels));
}

// Gives the cutter a pseudo-terminal as standard error and reads back what it drew there.
void TestQuorvaneCut::progressOnTerminal()
{
    int master = -1;
    int slave = -1;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const QString output = m_dir.filePath(QStringLiteral("progress.ogg"));

    QProcess process;
    // Runs in the child after QProcess has set up its own pipes and before the program starts, so
    // the terminal takes the place of the pipe for standard error only.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), {m_input, output, QStringLiteral("0.5"), QStringLiteral("5.5")});
    QVERIFY(process.waitForFinished(120'000));
    ::close(slave);
    QCOMPARE(process.exitCode(), 0);

    QByteArray terminal;
    char buffer[4096];
    pollfd pfd{master, POLLIN, 0};
    // The slave is closed by now, so what is left in the terminal can be read until the hang-up.
    // That shows as POLLHUP without POLLIN or as a failed read, and either ends the loop.
    while (::poll(&pfd, 1, 1000) > 0 && (pfd.revents & POLLIN)) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        terminal.append(buffer, n);
    }
    ::close(master);
    // The last state drawn is the full bar with the end time, and the line is ended.
    const QByteArray full = "100% [" + QByteArray(30, '#') + "] 00:00:05.500 / 00:00:05.500";
    // The carriage return shows that the bar is drawn over the earlier one from the start of the
    // line.
    QVERIFY2(terminal.contains('\r' + full), terminal.constData());
    // A terminal turns the final newline into a carriage return and a newline; trimmed() takes
    // both away.
    QVERIFY(terminal.trimmed().endsWith(full));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// INPUT and OUTPUT are opened and written under their own bytes, whatever the locale: the excerpt appears under
// exactly the name given (replaced the same way), with the bytes a plain name gets, and a message names the
// file with its bytes.
void TestQuorvaneCut::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("lang");
    // 0xE9 alone is é in Latin-1, but in UTF-8 it starts a longer sequence that the dot breaks
    // off. 0xC3 needs a following byte from 0x80 to 0xBF, and the bracket is 0x28. The last name
    // is valid UTF-8, to show that ordinary names work the same way.
    const std::pair<const char *, QByteArray> names[] = {
        {"Latin-1 byte", QByteArray("caf\xe9.ogg")},
        {"invalid continuation", QByteArray("a\xc3(b.ogg")},
        {"spaces, percent and hash", QByteArray("100% live #1 \xe9.ogg")},
        {"UTF-8", QByteArray("caf\xc3\xa9.ogg")},
    };
    // Four names under two locales give eight rows. The tag is used in the row's name because the
    // raw bytes would not be readable there.
    for (const auto &[tag, name] : names) {
        for (const char *lang : {"C.UTF-8", "C"})
            QTest::addRow("%s, LANG=%s", tag, lang) << name << QByteArray(lang);
    }
}

// The steps build on each other in one folder: a reference excerpt, a new output, the same output
// replaced, then two refusals that must leave the files alone. Changing their order changes what
// the later listings and comparisons expect.
void TestQuorvaneCut::namesThatAreNotUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, lang);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray sound = readBytes(QFile::encodeName(m_input));
    const QByteArray input = folder + '/' + name;
    const QByteArray output = folder + "/out " + name;
    QVERIFY(writeBytes(input, sound));

    // The excerpt a plain name gets, to compare with.
    QVERIFY(writeBytes(folder + "/plain.ogg", sound));
    const QList<QByteArray> range{"0.5", "2.5"};
    QCOMPARE(runCutBytes(QList<QByteArray>{folder + "/plain.ogg", folder + "/plain-out.ogg"} + range, lang, folder).exitCode, 0);
    const QByteArray plain = readBytes(folder + "/plain-out.ogg");
    // Without this, an excerpt that could not be read would equal another that could not be read.
    QVERIFY(!plain.isEmpty());
    // The plain files must go, because the listings below expect exactly two names in the folder.
    QCOMPARE(::unlink((folder + "/plain.ogg").constData()), 0);
    QCOMPARE(::unlink((folder + "/plain-out.ogg").constData()), 0);

    ByteRun run = runCutBytes(QList<QByteArray>{input, output} + range, lang, folder);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The complete listing is compared, so a name written with other bytes fails, and so does any
    // extra file.
    QCOMPARE(namesIn(folder), (QList<QByteArray>{name, "out " + name}));
    QCOMPARE(readBytes(output), plain);

    // An existing output of that name is replaced through a temporary file beside it, which goes.
    QVERIFY(writeBytes(output, "an older excerpt"));
    run = runCutBytes(QList<QByteArray>{input, output} + range, lang, folder);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(namesIn(folder), (QList<QByteArray>{name, "out " + name}));
    QCOMPARE(readBytes(output), plain);

    // The same file under another path is refused, and stays.
    run = runCutBytes(QList<QByteArray>{input, folder + "/./" + name} + range, lang, folder);
    // The path has a different text but leads to the input, so this is a failure with status 1 and
    // not a usage error.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readBytes(input), sound);

    // A message names the file with the bytes it was given.
    const QByteArray missing = folder + "/gone " + name;
    run = runCutBytes(QList<QByteArray>{missing, output} + range, lang, folder);
    QCOMPARE(run.exitCode, 1);
    // The whole stream is compared as bytes, so a name that was decoded and encoded again on its
    // way to the message would show.
    QCOMPARE(run.err, "quorvane-cut: \"" + missing + "\": " + QByteArray(std::strerror(ENOENT)) + '\n');
    QCOMPARE(readBytes(output), plain);
}

// The names belong to files that cutFailures makes in its folder, or to ones it leaves out on
// purpose. An output that is not there yet is created as an older file first, wherever its folder
// exists.
void TestQuorvaneCut::cutFailures_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("aboutOutput"); // the message names the output, else the input
    QTest::addColumn<QString>("message");

    const QString noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("not an Ogg file") << QStringLiteral("text.txt") << QStringLiteral("out.ogg") << false << Texts::notAnOggFile();
    // INPUT and OUTPUT swapped by mistake: the real file is the output, and stays.
    QTest::newRow("names swapped") << QStringLiteral("new.ogg") << QStringLiteral("real.ogg") << false << noSuchFile;
    QTest::newRow("missing input") << QStringLiteral("missing.ogg") << QStringLiteral("out.ogg") << false << noSuchFile;
    QTest::newRow("input is a folder") << QStringLiteral(".") << QStringLiteral("out.ogg") << false
                                       << QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("empty input") << QStringLiteral("empty.ogg") << QStringLiteral("out.ogg") << false << Texts::inputEmpty();
    QTest::newRow("only a Skeleton stream") << QStringLiteral("skeleton.ogg") << QStringLiteral("out.ogg") << false
                                            << Texts::noStreamToCut();
    QTest::newRow("selection after the end") << QStringLiteral("input.ogg") << QStringLiteral("out.ogg") << false
                                             << Texts::selectionOutsideFile();
    QTest::newRow("output folder missing") << QStringLiteral("input.ogg") << QStringLiteral("no/such/out.ogg") << true
                                           << noSuchFile;
    QTest::newRow("output folder is a file") << QStringLiteral("input.ogg") << QStringLiteral("text.txt/out.ogg") << true
                                             << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    QTest::newRow("output is a folder") << QStringLiteral("input.ogg") << QStringLiteral("folder") << true
                                        << Texts::cannotReplaceOutput();
    QTest::newRow("output is a block device") << QStringLiteral("input.ogg") << QStringLiteral("block") << true
                                              << Texts::cannotReplaceOutput();
    // Making the output is no problem here; the error comes only when data is written to the
    // device.
    QTest::newRow("disk full") << QStringLiteral("input.ogg") << QStringLiteral("full") << true
                               << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// Every failure must give status 1, a single line that names the right file, an older output with
// its old content and no temporary file.
void TestQuorvaneCut::cutFailures()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, aboutOutput);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(m_input, dir.filePath(QStringLiteral("input.ogg"))));
    // Opening for writing is enough to create the file with no content; it is closed again at the
    // end of the statement.
    QVERIFY(QFile(dir.filePath(QStringLiteral("empty.ogg"))).open(QIODevice::WriteOnly));
    {
        // The block closes the file, which writes out the buffered bytes before the cutter reads
        // them.
        QFile file(dir.filePath(QStringLiteral("skeleton.ogg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length 12 has to be given because the literal contains zero bytes and would
        // otherwise end after "fishead". With the 52 zeros the packet has 64 bytes.
        file.write(oggBosPage(99, QByteArray("fishead\0\3\0\0\0", 12) + QByteArray(52, '\0')));
    }
    {
        QFile file(dir.filePath(QStringLiteral("text.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("This is a text file, not a sound.\n").repeated(100));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Device nodes of the test's own: a full device (c 1 7) and a block device that is never opened.
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString block = dir.filePath(QStringLiteral("block"));
    // The nodes are made for every row, because their survival is checked after every failure.
    // Without the right to make them, only the two rows that use them as output are skipped.
    const bool devices = makeNode(full, S_IFCHR | 0600, makedev(1, 7)) && makeNode(block, S_IFBLK | 0600, makedev(7, 0));
    if (!devices && (output == QLatin1String("full") || output == QLatin1String("block")))
        QSKIP("device nodes cannot be made here");

    const QString in = dir.filePath(input);
    const QString out = dir.filePath(output);
    // An output that already exists as a file is as it was after the failure.
    const bool olderOutput = QFileInfo(out).absoluteDir().exists() && !QFileInfo::exists(out);
    // True for out.ogg and real.ogg. It is false for no/such/out.ogg and text.txt/out.ogg, whose
    // parent is no folder, and for outputs that exist already, such as `folder`.
    if (olderOutput)
        QVERIFY(QFile::copy(m_input, out));
    const QByteArray before = olderOutput ? fileHash(out) : QByteArray();
    // Only this row asks for 10 to 11 seconds, beyond the 6 seconds of the input; the others use 1
    // to 5, which is valid, so that their own cause is what fails.
    const bool afterTheEnd = QTest::currentDataTag() == QByteArray("selection after the end");
    const CutRun run = runCut({in, out, afterTheEnd ? QStringLiteral("10") : QStringLiteral("1"),
                               afterTheEnd ? QStringLiteral("11") : QStringLiteral("5")});

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("quorvane-cut: ")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1Char('\n')) && run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
    // The message names the file it is about as it was given.
    QCOMPARE(run.err, errorLine(Texts::aboutFile(aboutOutput ? out : in, message)) + QLatin1Char('\n'));
    if (olderOutput)
        QCOMPARE(fileHash(out), before);
    // Temporary files have names that begin with a dot, so an abandoned one would be listed here.
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    struct stat st {};
    if (devices) {
        // lstat looks at the name itself. A file moved over the device would be a regular file or
        // have another device number.
        QVERIFY2(::lstat(QFile::encodeName(full).constData(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7),
                 "the device was replaced");
        QVERIFY(::lstat(QFile::encodeName(block).constData(), &st) == 0 && S_ISBLK(st.st_mode));
    }
}

// OUTPUT "-": the excerpt on standard output, byte for byte what a file gets; never into a terminal.
void TestQuorvaneCut::standardOutput()
{
    // An ordinary cut with the same times gives the bytes to compare with.
    const QString file = m_dir.filePath(QStringLiteral("stdout-reference.ogg"));
    QCOMPARE(runCut({m_input, file, QStringLiteral("1"), QStringLiteral("4.5")}).exitCode, 0);
    QFile reference(file);
    QVERIFY(reference.open(QIODevice::ReadOnly));

    QProcess process;
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), {m_input, QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("4.5")});
    QVERIFY(process.waitForFinished(120'000));
    QCOMPARE(process.exitCode(), 0);
    // Standard error is a pipe here, so there must be no progress bar either.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.readAllStandardOutput(), reference.readAll());
    // A cutter that took "-" for a file name would have made the file in the working directory.
    QVERIFY(!QFile::exists(QStringLiteral("-")));
}

// Makes standard output a pseudo-terminal and expects the cutter to refuse, with its message on
// standard error.
void TestQuorvaneCut::standardOutputNotATerminal()
{
    int master = -1;
    int slave = -1;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess process;
    // Only standard output is replaced, so the message still reaches QProcess through its pipe.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), {m_input, QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("2")});
    QVERIFY(process.waitForFinished(120'000));
    ::close(slave);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             errorLine(Texts::cutStandardOutputIsTerminal()) + QLatin1Char('\n'));
    QByteArray terminal;
    char buffer[4096];
    pollfd pfd{master, POLLIN, 0};
    // Collects whatever reached the terminal; with the slave closed the loop ends at the hang-up
    // and does not need the full wait.
    while (::poll(&pfd, 1, 200) > 0 && (pfd.revents & POLLIN)) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        terminal.append(buffer, n);
    }
    ::close(master);
    QCOMPARE(terminal, QByteArray());
}

// SIGINT or SIGTERM ends the cutter whatever it waits on: a FIFO nobody opens for reading, or a pipe that
// is full because its reader stopped reading. Nothing is drained after the signal.
void TestQuorvaneCut::interruptStopsTheCut_data()
{
    // An int, so that the expected status can be computed from it as 128 plus the number.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("reader");
    QTest::newRow("Ctrl+C, full pipe") << int(SIGINT) << true;
    QTest::newRow("SIGTERM, full pipe") << int(SIGTERM) << true;
    // Opening a FIFO for writing blocks until someone opens it for reading, so here the signal
    // must end a cut that has not written anything yet.
    QTest::newRow("SIGTERM, FIFO without a reader") << int(SIGTERM) << false;
    QTest::newRow("Ctrl+C, FIFO without a reader") << int(SIGINT) << false;
}

// Brings the cutter to a point where it waits on the FIFO, sends the signal, and checks that it
// ends by itself with the right status and message and leaves the FIFO in place.
void TestQuorvaneCut::interruptStopsTheCut()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, reader);

    const QString input = m_dir.filePath(QStringLiteral("long.ogg"));
    // Made by the first row and kept in the shared folder for the others, since a minute of sound
    // takes time to encode.
    if (!QFile::exists(input)) {
        VorbisFixtureOptions options;
        // The size check below needs more than 3 MiB for 60 seconds, about 419 kbit/s, which calls
        // for a high quality.
        options.quality = 1.0f;
        QString error;
        QVERIFY2(writeVorbisFixture(input, 48000, 2, 60.0, options, &error), qPrintable(error));
    }
    const qint64 inputBytes = QFileInfo(input).size();
    QVERIFY(inputBytes > 3 * 1024 * 1024); // more than the writer's buffer and the pipe hold together

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("out.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the cutter has not been started
    // yet.
    const int readEnd = reader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;
    QVERIFY(!reader || readEnd >= 0);

    QProcess process;
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), {input, fifo, QStringLiteral("0"), QStringLiteral("59")});
    QVERIFY(process.waitForStarted());

    qint64 received = 0;
    if (reader) {
        // Some of the excerpt arrives, then the test stops reading: the pipe fills and the writer waits.
        char buffer[65536];
        QDeadlineTimer deadline(60'000);
        while (!deadline.hasExpired() && received < 16 * 1024) {
            pollfd pfd{readEnd, POLLIN, 0};
            // Nothing has arrived within 100 ms; the loop tries again until the deadline, so a
            // slow start of the cutter is no failure.
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            // A read of 0 bytes or an error adds nothing, and the loop goes on until enough has
            // arrived or the deadline passes.
            if (const ssize_t n = ::read(readEnd, buffer, sizeof buffer); n > 0)
                received += n;
        }
        QVERIFY(received >= 16 * 1024);
    }
    // Gives the cutter time to fill the pipe, or to reach the open that blocks when there is no
    // reader.
    QTest::qSleep(300);
    ::kill(process.processId(), signalNumber);
    const bool ended = process.waitForFinished(30'000);
    // The outcome is only remembered here and checked further down, so the process and the
    // descriptor are cleaned up even when the test fails.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    // Must come after the process has ended: closing the read end earlier would break the pipe,
    // and the cut would end for that reason instead of the signal.
    if (readEnd >= 0)
        ::close(readEnd);
    QVERIFY2(ended, "the signal did not end the cut");

    // A normal exit shows that the cutter handled the signal itself and was not killed by it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The usual shell convention: 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             errorLine(Texts::cutInterruptedIncomplete()) + QLatin1Char('\n'));
    QVERIFY2(received < inputBytes * 3 / 4, qPrintable(QString::number(received)));
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    // QDir::System is needed for the FIFO to be listed at all, and QDir::Hidden for a leftover
    // temporary file to be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.fifo")});
}

// Guards the machine the tests run on: with enough rights, a cut that replaced a device by a file
// would leave one of these as a regular file.
void TestQuorvaneCut::cleanupTestCase()
{
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/full"})
        QVERIFY2(isCharacterDevice(device), device);
}

// Runs the class with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestQuorvaneCut)
#include "tst_quorvanecut.moc"
