// What reading an excerpt back costs beside the cut, per audio codec: a 30 s excerpt at the start, in the middle
// and at the end of a long Vorbis, Opus and FLAC file, timed in this process (the cut from build() to Complete,
// then verify() alone) and as quorvane-cut runs it (with and without --no-verify, start-up included).
// Prints the median of N runs of each.
//
// verify-bench [--runs N] [--cache DIR] [--only vorbis|opus|flac] [--in-process] [--verify-loop N]
// (--verify-loop: cuts the middle range of each file once and reads it back N times, for a profiler)

#include "cut/CutJob.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes its argument by value, so sorting leaves the caller's order alone. The vector must hold at
// least one value; main keeps runs at 1 or more for that. An even count averages the middle pair:
// 5, 1, 9, 3 sorts to 1, 3, 5, 9 and gives (3 + 5) / 2 = 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The clock starts before the process does, so the result holds its start-up as well as its work.
// Output goes to the null device, which keeps terminal or pipe speed out of the figure, and -1
// lifts QProcess's default time limit for long runs.
double runMs(const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(QUORVANE_CUT_BINARY), arguments);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Writes `path` once with `make` (into a partial file renamed at the end), reused afterwards.
bool ensure(const QString &path, const char *what, const std::function<bool(const QString &)> &make)
{
    // size() is 0 for a missing file too, so a missing and an empty file are both written anew.
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (%s) ...\n", qPrintable(path), what);
    const QString partial = path + QStringLiteral(".part");
    if (!make(partial)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(partial));
        return false;
    }
    // QFile::rename does not replace an existing file, so an empty one left at `path` has to go
    // first.
    QFile::remove(path);
    return QFile::rename(partial, path);
}

// ok turns true only after a read-back that matched. Until then the times may still be 0, and
// message holds the job's failure or the mismatch found.
struct InProcess {
    double cutMs = 0;
    double verifyMs = 0;
    bool ok = false;
    QString message;
};

// Cuts and reads back with the same CutJob, timing each part on its own. The old output is deleted
// before the clock starts, so that deletion is not charged to the cut.
InProcess cutInProcess(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end)
{
    InProcess result;
    QFile::remove(output);
    QElapsedTimer timer;
    timer.start();
    CutJob job(input, output, start, end);
    if (!job.build() || !job.run(nullptr)) {
        result.message = job.failureMessage();
        return result;
    }
    // Only Failed and Complete end the loop; after any other event it asks again, so a slow cut is
    // waited for however long it takes.
    for (;;) {
        const CutJob::Event event = job.takeEvent(1000);
        if (event == CutJob::Event::Failed) {
            result.message = job.failureMessage();
            return result;
        }
        if (event == CutJob::Event::Complete)
            break;
    }
    // The cut's time must be read before restart() clears the clock for the read-back. Nanoseconds
    // divided by 1e6 keep the fraction of a millisecond that elapsed() would drop.
    result.cutMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const VerifyResult verified = job.verify();
    result.verifyMs = double(timer.nsecsElapsed()) / 1e6;
    result.ok = verified.ok();
    result.message = verified.mismatch;
    return result;
}

// Whole seconds only, any fraction is dropped. 3585 s gives 3585 / 3600 = 0 hours, 59 % 60 = 59
// minutes and 45 seconds: 00:59:45.
QString hms(REFERENCE_TIME t)
{
    const long long s = t / MediaTime::Second;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering lets each finished row appear at once, even when the output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 9;
    QString cacheDir = QStringLiteral(QUORVANE_BENCH_CACHE);
    QString only;
    bool inProcessOnly = false;
    int verifyLoop = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that needs a value but comes last fails the size test and falls through to the
        // usage message. A value that is not a number converts to 0 and is raised to 1.
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--in-process"))
            inProcessOnly = true;
        else if (args[i] == QLatin1String("--verify-loop") && i + 1 < args.size())
            verifyLoop = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr,
                         "usage: verify-bench [--runs N] [--cache DIR] [--only vorbis|opus|flac] [--in-process]\n");
            return 2;
        }
    }
    QDir().mkpath(cacheDir);
    struct Input {
        const char *label;
        QString path;
        // Stated here, not read from the file: it must equal the length given to the fixture
        // writer below, because the last range ends exactly at it.
        REFERENCE_TIME duration;
    };
    // The Vorbis and Opus files are cut-bench's (shared through the cache).
    const std::vector<Input> inputs{
        {"vorbis 2 h", QDir(cacheDir).filePath(QStringLiteral("two-hours-44k-stereo.ogg")), 7200 * MediaTime::Second},
        {"opus 1 h", QDir(cacheDir).filePath(QStringLiteral("one-hour-48k-stereo.opus")), 3600 * MediaTime::Second},
        {"flac 20 min", QDir(cacheDir).filePath(QStringLiteral("twenty-minutes-44k-stereo.oga")),
         1200 * MediaTime::Second},
    };
    // The calls are tied to `inputs` by index, and the first failure stops the chain. All three
    // files are made even when --only selects one.
    const bool made = ensure(inputs[0].path, "2 hours",
                             [](const QString &path) {
                                 VorbisFixtureOptions options;
                                 options.quality = -0.1f;
                                 return writeVorbisFixture(path, 44100, 2, 7200, options);
                             })
        && ensure(inputs[1].path, "1 hour",
                  [](const QString &path) {
                      OpusFixtureOptions options;
                      options.bitrate = 96000;
                      options.complexity = 5;
                      return writeOpusFixture(path, 2, 3600, options);
                  })
        && ensure(inputs[2].path, "20 minutes",
                  [](const QString &path) { return writeOggFlacFixture(path, 44100, 2, 1200, FlacFixtureOptions()); });
    if (!made)
        return 1;
    // Every cut writes to the same path in this folder, which is deleted with its contents when
    // main returns.
    QTemporaryDir out(QDir(cacheDir).filePath(QStringLiteral("verify-XXXXXX")));
    const QString excerpt = out.filePath(QStringLiteral("excerpt"));

    std::printf("%-12s %-19s %10s %10s %8s %14s %14s %8s\n", "file", "range", "cut", "verify", "share", "cli verified",
                "cli alone", "adds");
    for (const Input &input : inputs) {
        // Matches the beginning of the label, so "opus" selects "opus 1 h".
        if (!only.isEmpty() && !QString::fromLatin1(input.label).startsWith(only))
            continue;
        const REFERENCE_TIME thirty = 30 * MediaTime::Second;
        if (verifyLoop > 0) {
            // Centres the 30 s on the middle of the file: for 7200 s the range is 3585 s to 3615
            // s.
            const REFERENCE_TIME start = input.duration / 2 - thirty / 2;
            if (!cutInProcess(input.path, excerpt, start, start + thirty).ok)
                return 1;
            // Started after the cut, so the average covers the read-backs alone.
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < verifyLoop; ++i)
                if (!verifyExcerpt(input.path, excerpt, start, start + thirty).ok())
                    return 1;
            std::printf("%-12s %d read-backs, %.2f ms each\n", input.label, verifyLoop,
                        double(timer.nsecsElapsed()) / 1e6 / verifyLoop);
            continue;
        }
        // For the 7200 s file these are 0, 3585 and 7170 s, the last range ending at the file's
        // end.
        const REFERENCE_TIME starts[] = {0, input.duration / 2 - thirty / 2, input.duration - thirty};
        for (const REFERENCE_TIME start : starts) {
            std::vector<double> cut, verify, cliVerified, cliAlone;
            for (int i = 0; i < runs; ++i) {
                const InProcess r = cutInProcess(input.path, excerpt, start, start + thirty);
                if (!r.ok) {
                    std::fprintf(stderr, "%s at %s: %s\n", input.label, qPrintable(hms(start)), qPrintable(r.message));
                    return 1;
                }
                cut.push_back(r.cutMs);
                verify.push_back(r.verifyMs);
            }
            const QString from = QString::number(double(start) / MediaTime::Second, 'f', 3);
            const QString to = QString::number(double(start + thirty) / MediaTime::Second, 'f', 3);
            // The two command-line variants alternate within each run, so a change in the
            // machine's load reaches both alike. Each starts without an output file, removed
            // outside the timed call.
            for (int i = 0; i < runs && !inProcessOnly; ++i) {
                QFile::remove(excerpt);
                cliVerified.push_back(runMs({input.path, excerpt, from, to}));
                QFile::remove(excerpt);
                cliAlone.push_back(runMs({QStringLiteral("--no-verify"), input.path, excerpt, from, to}));
            }
            const double c = median(cut), v = median(verify);
            const QString range = hms(start) + QLatin1Char('-') + hms(start + thirty);
            // Must come before the command-line medians: with --in-process those vectors are
            // empty. These rows fill only the first five columns of the header.
            if (inProcessOnly) {
                std::printf("%-12s %-19s %7.2f ms %7.2f ms %7.0f%%\n", input.label, qPrintable(range), c, v,
                            v / c * 100);
                continue;
            }
            const double cv = median(cliVerified), ca = median(cliAlone);
            // The share is the read-back against the cut: 10 ms beside 40 ms is 25%. The last
            // column is what verifying adds to the whole command: 250 ms against 200 ms is (250 -
            // 200) / 200, also 25%.
            std::printf("%-12s %-19s %7.2f ms %7.2f ms %7.0f%% %11.2f ms %11.2f ms %7.0f%%\n", input.label,
                        qPrintable(range), c, v, v / c * 100, cv, ca, (cv - ca) / ca * 100);
        }
    }
    return 0;
}
