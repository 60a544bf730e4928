// Many excerpts in one quorvane-cut call against one call per excerpt and against other tools:
//  - a 2-hour Ogg Vorbis file split into 40 tracks by a cue sheet (one call; a shell loop of 40 calls; mp3splt -c)
//  - the same 30 s range out of 200 small files with -j 1 and -j 4 (against a shell loop of 200 calls)
//  - per-excerpt cost with 100 excerpts of a 0.1 MB file in one call, against single shots of quorvane-cut,
//    oggz-chop -k and vcut on that file, and what this disk charges for the two syncs of each excerpt (the
//    writer's file steps, timed in process with and without them)
//  - start-up: quorvane-cut --version against a QtCore hello-world built with the bench
//  - the cost of reading back a 30 s excerpt: the cut with and without --no-verify
// Prints the median wall time of each.
//
// batch-bench [--runs N] [--cache DIR]

#include "fixtures/VorbisFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Starts one child and returns the wall time in milliseconds, from just before the start until it
// has exited, so process creation and loading are part of each figure. Callers clear old output
// before calling, which keeps that work out of the time.
double runMs(const QString &program, const QStringList &arguments, bool *ok = nullptr, const QString &folder = {})
{
    QProcess process;
    // Both streams go to the null device, so a child that prints a lot isn't slowed by a pipe or a
    // terminal.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // -1 waits without a limit; the default of 30 seconds would cut off the measurement of a long
    // child.
    process.waitForFinished(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ms;
}

// Takes the values by copy, so sorting leaves the caller's order alone. An even count averages the
// middle pair: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. The list must not be empty, which holds because
// runs is at least 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What writing one excerpt costs the file system, per file over `count` files of `bytes` each: a temporary file
// created, written, synced, closed, renamed over the output, and the folder synced, as the file writer does;
// and the same without the two syncs.
struct SyncCost {
    double withSyncMs = 0;
    double withoutSyncMs = 0;
};

// Returns the mean time per file, so it can be set beside a batch time divided by its 100
// excerpts. The folder must exist and hold none of the temporary names, hence the clean() before
// each call.
double writeFilesMs(const QString &folder, int count, qint64 bytes, bool sync)
{
    // The buffer is filled before the timer starts, so only the file steps are measured.
    const QByteArray data(int(bytes), 'x');
    const QByteArray dir = QFile::encodeName(folder);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray temporary = dir + "/.e" + QByteArray::number(i) + ".tmp";
        const QByteArray target = dir + "/e" + QByteArray::number(i) + ".ogg";
        // O_EXCL makes the open fail if the temporary name is already there, rather than writing
        // into a leftover file.
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        // A short write counts as a failure too, since the returned count must equal the full
        // size.
        const bool written = ::write(fd, data.constData(), std::size_t(data.size())) == data.size();
        // The data is synced before the rename, so the final name can't end up on disk pointing at
        // contents that were never written out.
        if (sync)
            ::fsync(fd);
        ::close(fd);
        if (!written || ::rename(temporary.constData(), target.constData()) != 0)
            return -1;
        // Syncing the file doesn't cover its directory entry; the rename itself is made durable by
        // syncing the folder, which has to be opened for that. The open and close are therefore
        // counted as part of the cost of syncing.
        if (sync) {
            const int folderFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(folderFd);
            ::close(folderFd);
        }
    }
    return double(timer.nsecsElapsed()) / 1e6 / count;
}

// Calls f once per run and takes the median of what it returns. f does its own timing, so a lambda
// can prepare the folder first without that preparation being counted.
template <typename F>
double medianOf(int runs, F &&f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back(f());
    return median(values);
}

// Formats a position as minutes, seconds and frames, at 75 frames a second as cue sheets count
// them. 13507 frames are 180 whole seconds and 7 frames, which gives 03:00:07. Minutes aren't
// wrapped into hours: the last track starts at 117:00:48.
QString cueTime(long long frames)
{
    return QString::asprintf("%02lld:%02lld:%02lld", frames / 75 / 60, frames / 75 % 60, frames % 75);
}

// Deletes the folder with everything in it and creates it again empty, so each run writes fresh
// files. Pass it only a folder the bench owns.
void clean(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// The path is fixed at build time by a macro, so the program isn't looked up in PATH as mp3splt,
// oggz-chop and vcut are.
const QString Cut = QStringLiteral(QUORVANE_CUT_BINARY);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering shows each result as soon as it is printed, even into a pipe or a file. It
    // has to be set before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 3;
    QString cacheDir = QStringLiteral(QUORVANE_BENCH_CACHE);
    const QStringList args = app.arguments();
    // An option counts only when a value follows it, and ++i then skips that value. A trailing
    // --runs without a number therefore ends in the usage message, while a number that can't be
    // parsed reads as 0 and is raised to 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else {
            std::fprintf(stderr, "usage: batch-bench [--runs N] [--cache DIR]\n");
            return 2;
        }
    }
    QDir().mkpath(cacheDir);
    const QString longFile = QDir(cacheDir).filePath(QStringLiteral("two-hours-44k-stereo.ogg"));
    // The size is 0 for a missing file as well as an empty one. The fixture is written under a
    // .part name and renamed when complete, so an interrupted run doesn't leave a truncated file
    // that later runs would take for the real one.
    if (QFileInfo(longFile).size() == 0) {
        std::fprintf(stderr, "writing %s (2 hours) ...\n", qPrintable(longFile));
        VorbisFixtureOptions options;
        options.quality = -0.1f;
        QString error;
        if (!writeVorbisFixture(longFile + QStringLiteral(".part"), 44100, 2, 7200, options, &error)
            || !QFile::rename(longFile + QStringLiteral(".part"), longFile)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(longFile), qPrintable(error));
            return 1;
        }
    }
    // All outputs and small inputs live in a temporary folder inside the cache folder, so the sync
    // costs measured later are those of the disk that holds the cache. The folder is removed when
    // work goes out of scope.
    QTemporaryDir work(QDir(cacheDir).filePath(QStringLiteral("batch-XXXXXX")));
    const QString out = work.filePath(QStringLiteral("out"));
    std::printf("median of %d runs\n\n", runs);

    // --- 40 tracks of 3 minutes out of 2 hours by a cue sheet ----------------------------------------------
    QByteArray cue = "PERFORMER \"Bench\"\nTITLE \"Two hours\"\nFILE \"two-hours-44k-stereo.ogg\" WAVE\n";
    std::vector<long long> starts;
    for (int i = 0; i < 40; ++i) {
        // The added frames stay below 75, so they never carry into the next second: track 2 starts
        // at 13500 + 7 frames, and track 12 at 148500 + 2, because 77 % 75 is 2.
        starts.push_back((i * 180LL) * 75 + (i * 7) % 75); // every 3 minutes, off the second
        cue += QStringLiteral("  TRACK %1 AUDIO\n    TITLE \"Track %1\"\n    INDEX 01 %2\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0')).arg(cueTime(starts.back())).toUtf8();
    }
    const QString cueFile = work.filePath(QStringLiteral("two-hours.cue"));
    {
        // The inner scope closes the file, which flushes the sheet to disk before a child process
        // reads it.
        QFile f(cueFile);
        f.open(QIODevice::WriteOnly);
        f.write(cue);
    }
    bool ok = true;
    const double oneCall = medianOf(runs, [&] { clean(out); return runMs(Cut, {longFile, QStringLiteral("--cue"), cueFile, QStringLiteral("-d"), out}, &ok); });
    const double oneCallJ4 = medianOf(runs, [&] { clean(out); return runMs(Cut, {longFile, QStringLiteral("--cue"), cueFile, QStringLiteral("-d"), out, QStringLiteral("-j"), QStringLiteral("4")}); });
    const double oneCallNoVerify = medianOf(runs, [&] { clean(out); return runMs(Cut, {longFile, QStringLiteral("--cue"), cueFile, QStringLiteral("-d"), out, QStringLiteral("--no-verify")}); });
    QString loop;
    for (int i = 0; i < 40; ++i) {
        // The loop cuts the same ranges as the sheet: each track ends where the next begins, and
        // the last at the file's 7200 seconds. Frames become seconds with seven decimals, so 13507
        // / 75 is passed as 180.0933333.
        const double from = double(starts[i]) / 75;
        const double to = i + 1 < 40 ? double(starts[i + 1]) / 75 : 7200.0;
        loop += QStringLiteral("'%1' '%2' '%3/t%4.ogg' %5 %6 || exit 1\n").arg(Cut, longFile, out).arg(i).arg(from, 0, 'f', 7).arg(to, 0, 'f', 7);
    }
    const double shellLoop = medianOf(runs, [&] { clean(out); return runMs(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop}); });
    bool mp3spltOk = false;
    const double mp3splt = medianOf(runs, [&] {
        clean(out);
        return runMs(QStringLiteral("mp3splt"), {QStringLiteral("-q"), QStringLiteral("-c"), cueFile, QStringLiteral("-d"), out, longFile}, &mp3spltOk);
    });
    // This has to be read before the next clean(out). Each run empties the folder first, so the
    // count is that of the last mp3splt run alone.
    const int mp3spltFiles = int(QDir(out).entryList({QStringLiteral("*.ogg")}, QDir::Files).size());
    std::printf("2-hour Vorbis into 40 tracks by a cue sheet%s\n", ok ? "" : " (FAILED)");
    std::printf("  quorvane-cut --cue, -j 1             %9.1f ms\n", oneCall);
    std::printf("  quorvane-cut --cue, -j 4             %9.1f ms\n", oneCallJ4);
    std::printf("  quorvane-cut --cue, -j 1, no verify  %9.1f ms\n", oneCallNoVerify);
    std::printf("  shell loop of 40 quorvane-cut calls  %9.1f ms  (one call is %.1fx faster)\n", shellLoop, shellLoop / oneCall);
    // Without the tool the runs above timed only a failed start, so that number is replaced by a
    // note.
    if (QStandardPaths::findExecutable(QStringLiteral("mp3splt")).isEmpty())
        std::printf("  mp3splt -c (same sheet, same input)  not installed (apt-get install mp3splt)\n\n");
    else
        std::printf("  mp3splt -c (same sheet, same input)  %9.1f ms  (%s, %d files)\n\n", mp3splt, mp3spltOk ? "exit 0" : "failed", mp3spltFiles);

    // --- the same 30 s range out of 200 small files --------------------------------------------------------
    const QString small = work.filePath(QStringLiteral("small"));
    QDir().mkpath(small);
    QStringList smallFiles;
    for (int i = 0; i < 200; ++i) {
        const QString f = QDir(small).filePath(QStringLiteral("f%1.ogg").arg(i, 3, 10, QLatin1Char('0')));
        // Only the first file is encoded and the other 199 are copies, so every input costs the
        // same to cut. Its 40 seconds leave room for the range from 5 to 35.
        if (i == 0) {
            VorbisFixtureOptions options;
            options.quality = -0.1f;
            writeVorbisFixture(f, 22050, 1, 40, options);
        } else {
            QFile::copy(smallFiles.first(), f);
        }
        smallFiles << f;
    }
    const double smallMb = double(QFileInfo(smallFiles.first()).size()) / 1e6;
    const QStringList rangeArgs = {QStringLiteral("--range"), QStringLiteral("5"), QStringLiteral("35"), QStringLiteral("-d"), out};
    const double j1 = medianOf(runs, [&] { clean(out); return runMs(Cut, rangeArgs + smallFiles); });
    const double j4 = medianOf(runs, [&] { clean(out); return runMs(Cut, rangeArgs + QStringList{QStringLiteral("-j"), QStringLiteral("4")} + smallFiles); });
    QString smallLoop;
    for (const QString &f : smallFiles)
        smallLoop += QStringLiteral("'%1' '%2' '%3/%4' 5 35 || exit 1\n").arg(Cut, f, out, QFileInfo(f).fileName());
    const double smallShell = medianOf(runs, [&] { clean(out); return runMs(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), smallLoop}); });
    std::printf("the same 30 s out of 200 files of %.2f MB (40 s, 22 kHz mono)\n", smallMb);
    std::printf("  quorvane-cut --range, -j 1           %9.1f ms  (%.2f ms a file)\n", j1, j1 / 200);
    std::printf("  quorvane-cut --range, -j 4           %9.1f ms  (%.2f ms a file)\n", j4, j4 / 200);
    std::printf("  shell loop of 200 calls              %9.1f ms  (%.2f ms a file; -j 1 is %.1fx faster)\n\n", smallShell, smallShell / 200, smallShell / j1);

    // --- per-excerpt cost on a 0.1 MB file ------------------------------------------------------------------
    const QString tenth = work.filePath(QStringLiteral("tenth.ogg"));
    {
        VorbisFixtureOptions options;
        options.quality = -0.1f;
        writeVorbisFixture(tenth, 22050, 1, 30, options);
    }
    QStringList hundred = {tenth, QStringLiteral("-o"), QDir(out).filePath(QStringLiteral("e%n.ogg"))};
    // The copy is taken before the ranges are added; the loop below then gives both lists the same
    // 100 ranges, and they differ only in --no-verify.
    QStringList hundredNoVerify = hundred + QStringList{QStringLiteral("--no-verify")};
    for (int i = 0; i < 100; ++i) {
        // Quarter seconds are exact with two decimals. The ranges run back to back from 0.00-0.25
        // to 24.75-25.00, inside the 30-second file.
        const QString range = QStringLiteral("%1-%2").arg(i * 0.25, 0, 'f', 2).arg(i * 0.25 + 0.25, 0, 'f', 2);
        hundred << range;
        hundredNoVerify << range;
    }
    // Shorter jobs get more runs: with the default of 3 there are 9 here, 15 for the single shots
    // and 60 for start-up.
    const double batch100 = medianOf(runs * 3, [&] { clean(out); return runMs(Cut, hundred); });
    const double batch100NoVerify = medianOf(runs * 3, [&] { clean(out); return runMs(Cut, hundredNoVerify); });
    const QString single = QDir(out).filePath(QStringLiteral("single.ogg"));
    // Removes just its own output instead of cleaning the folder, which still exists from the
    // batch runs before.
    const double shot = medianOf(runs * 5, [&] { QFile::remove(single); return runMs(Cut, {tenth, single, QStringLiteral("10"), QStringLiteral("10.25")}); });
    const double shotNoVerify = medianOf(runs * 5, [&] { QFile::remove(single); return runMs(Cut, {QStringLiteral("--no-verify"), tenth, single, QStringLiteral("10"), QStringLiteral("10.25")}); });
    const double chop = medianOf(runs * 5, [&] { QFile::remove(single); return runMs(QStringLiteral("oggz-chop"), {QStringLiteral("-k"), QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-e"), QStringLiteral("10.25"), QStringLiteral("-o"), single, tenth}); });
    // vcut splits the file in two at 10 s and writes both parts, so it does different work from
    // the tools that write only a quarter second.
    const double vcut = medianOf(runs * 5, [&] {
        QFile::remove(single);
        return runMs(QStringLiteral("vcut"), {tenth, single, QDir(out).filePath(QStringLiteral("rest.ogg")), QStringLiteral("+10")});
    });
    std::printf("a %.2f MB file: 100 excerpts of 0.25 s in one call\n", double(QFileInfo(tenth).size()) / 1e6);
    std::printf("  quorvane-cut, 100 in one call        %9.1f ms  (%.2f ms an excerpt)\n", batch100, batch100 / 100);
    std::printf("  the same without verification        %9.1f ms  (%.2f ms an excerpt)\n", batch100NoVerify, batch100NoVerify / 100);
    std::printf("  quorvane-cut, single shot            %9.2f ms  (%.2f ms with --no-verify)\n", shot, shotNoVerify);
    std::printf("  oggz-chop -k, single shot            %9.2f ms\n", chop);
    std::printf("  vcut (cuts at one point), single     %9.2f ms\n", vcut);
    // The syncs that make each excerpt safe on disk, measured apart: what this disk charges for them.
    qint64 excerptBytes = 0;
    {
        // One untimed run into an empty folder gives the average excerpt size, so the file steps
        // below are timed with a realistic amount of data. The divisor is at least 1 in case no
        // output was written.
        clean(out);
        runMs(Cut, hundredNoVerify);
        const QFileInfoList written = QDir(out).entryInfoList({QStringLiteral("e*.ogg")}, QDir::Files);
        for (const QFileInfo &info : written)
            excerptBytes += info.size();
        excerptBytes /= std::max<qsizetype>(1, written.size());
    }
    const double withSync = medianOf(runs * 3, [&] { clean(out); return writeFilesMs(out, 100, excerptBytes, true); });
    const double withoutSync = medianOf(runs * 3, [&] { clean(out); return writeFilesMs(out, 100, excerptBytes, false); });
    // The share of the syncs is the difference of two medians, so it is an estimate. With 0.50 ms
    // and 0.10 ms it is 0.40, and a batch cost of 0.90 ms an excerpt would be shown as 0.50 less
    // the syncs.
    const double syncs = withSync - withoutSync;
    const double fastest = std::min(chop, vcut);
    std::printf("  the writer's file steps alone        %9.2f ms an excerpt of %lld bytes (%.2f ms without the two syncs)\n",
                withSync, static_cast<long long>(excerptBytes), withoutSync);
    std::printf("  an excerpt vs the fastest single shot %8.2f ms  (%.2f ms less the syncs) vs %.2f ms: %s (%s less the syncs)\n\n",
                batch100NoVerify / 100, batch100NoVerify / 100 - syncs, fastest,
                batch100NoVerify / 100 <= fastest ? "met" : "MISSED", batch100NoVerify / 100 - syncs <= fastest ? "met" : "MISSED");

    // --- start-up ---------------------------------------------------------------------------------------------
    const double hello = medianOf(runs * 20, [&] { return runMs(QStringLiteral(QUORVANE_QTCORE_HELLO), {}); });
    // Subtracting the hello-world's time leaves what quorvane-cut adds to the start of a bare
    // QtCore process.
    const double version = medianOf(runs * 20, [&] { return runMs(Cut, {QStringLiteral("--version")}); });
    std::printf("start-up\n");
    std::printf("  QtCore hello-world                   %9.2f ms\n", hello);
    std::printf("  quorvane-cut --version               %9.2f ms  (%+.2f ms; target within 1 ms: %s)\n\n", version,
                version - hello, version - hello <= 1.0 ? "met" : "MISSED");

    // --- reading back a 30 s excerpt of the 2-hour file -------------------------------------------------------
    const QString thirty = QDir(out).filePath(QStringLiteral("thirty.ogg"));
    // The range runs from second 3600 to 3630 of 7200, so the cutter has to find a place deep
    // inside the file. The output folder is the one left by the sync runs above.
    const double verified = medianOf(runs * 3, [&] { QFile::remove(thirty); return runMs(Cut, {longFile, thirty, QStringLiteral("1:00:00"), QStringLiteral("1:00:30")}); });
    const double unverified = medianOf(runs * 3, [&] { QFile::remove(thirty); return runMs(Cut, {QStringLiteral("--no-verify"), longFile, thirty, QStringLiteral("1:00:00"), QStringLiteral("1:00:30")}); });
    std::printf("a 30 s excerpt from the middle of the 2-hour file\n");
    std::printf("  cut and verify                       %9.2f ms\n", verified);
    // The percentage is relative to the cut alone: 20 ms verified against 16 ms unverified is 4
    // ms, or 25%.
    std::printf("  cut only (--no-verify)               %9.2f ms  (verification adds %.2f ms, %.0f%%)\n", unverified,
                verified - unverified, (verified - unverified) / unverified * 100);
    // A missed target is only printed and doesn't change the exit code; 1 means the long input
    // could not be made, and 2 a usage error.
    return 0;
}
