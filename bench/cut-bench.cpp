// What a cut costs through quorvane-cut, run as a child process: 30 s at the start, middle and end of a 2-hour
// Ogg Vorbis file, of a large Ogg Media file, of a 1-hour Ogg Opus file and of a 20-minute Theora file, and half
// of the Ogg Media file (as the cutter runs by default, reading the excerpt back, and with --no-verify), against
// cp copying as many bytes and the whole file, each to a fresh target. Prints, per range, the median wall time,
// the output's size and speed, and the child's peak resident memory. Every run writes a new file: the output
// of the run before is removed first, outside the time.
//
// cut-bench [--runs N] [--cache DIR] [--ogm-minutes M]
// The inputs are made once and kept in DIR (default: the build's bench/cache): the Vorbis file with the test
// fixtures' encoder (the same file as open-seek's), the Ogg Media file with ffmpeg (XviD 640x360 at -q:v 2, a
// key frame every 2 s, no B-frames), oggenc and ogmmerge, the Opus file with the Opus fixture (96 kbit/s stereo),
// the Theora file with ffmpeg (libtheora 640x360 at -q:v 6, a key frame every 64 frames, with libvorbis stereo
// sound).

#include "cut/GroupFiles.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr long long Second = 10'000'000;

struct ChildRun {
    bool ok = false;
    double wallMs = 0;
    long maxRssKb = 0;
};

// Runs program with arguments, output to /dev/null, and reads its peak resident memory from wait4.
ChildRun runChild(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ChildRun run;
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString clock(long long t)
{
    const long long ms = t / 10'000;
    return QString::asprintf("%02lld:%02lld:%02lld", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60);
}

bool ensureVorbis(const QString &path)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (2 hours) ...\n", qPrintable(path));
    VorbisFixtureOptions options;
    options.quality = -0.1f;
    QString error;
    const QString partial = path + QStringLiteral(".part");
    if (!writeVorbisFixture(partial, 44100, 2, 7200, options, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(partial), qPrintable(error));
        return false;
    }
    QFile::remove(path);
    return QFile::rename(partial, path);
}

bool ensureOpus(const QString &path)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (1 hour) ...\n", qPrintable(path));
    OpusFixtureOptions options;
    options.bitrate = 96000;
    options.complexity = 5;
    QString error;
    const QString partial = path + QStringLiteral(".part");
    if (!writeOpusFixture(partial, 2, 3600, options, nullptr, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(partial), qPrintable(error));
        return false;
    }
    QFile::remove(path);
    return QFile::rename(partial, path);
}

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

bool ensureOgm(const QString &path, int minutes)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (%d minutes) ...\n", qPrintable(path), minutes);
    QTemporaryDir work(QFileInfo(path).absolutePath() + QStringLiteral("/ogm-XXXXXX"));
    const QString video = work.filePath(QStringLiteral("v.avi"));
    const QString wav = work.filePath(QStringLiteral("a.wav"));
    const QString audio = work.filePath(QStringLiteral("a.ogg"));
    const QString duration = QString::number(minutes * 60);
    const QStringList ff = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi")};
    const QString partial = path + QStringLiteral(".part");
    const bool made =
        runTool(QStringLiteral("ffmpeg"),
                ff + QStringList{QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=25:duration=") + duration,
                                 QStringLiteral("-c:v"), QStringLiteral("libxvid"), QStringLiteral("-q:v"), QStringLiteral("2"),
                                 QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-bf"), QStringLiteral("0"),
                                 QStringLiteral("-vtag"), QStringLiteral("XVID"), QStringLiteral("-an"), video})
        && runTool(QStringLiteral("ffmpeg"),
                   ff + QStringList{QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration,
                                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav})
        && runTool(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("-o"), audio, wav})
        && runTool(QStringLiteral("ogmmerge"), {QStringLiteral("-q"), QStringLiteral("-o"), partial, video, audio});
    if (!made)
        return false;
    QFile::remove(path);
    return QFile::rename(partial, path);
}

bool ensureTheora(const QString &path, int minutes)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (%d minutes) ...\n", qPrintable(path), minutes);
    const QString duration = QString::number(minutes * 60);
    const QString partial = path + QStringLiteral(".part.ogv");
    const bool made = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=640x360:rate=25:duration=") + duration, QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration, QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libtheora"), QStringLiteral("-q:v"),
         QStringLiteral("6"), QStringLiteral("-g"), QStringLiteral("64"), QStringLiteral("-c:a"),
         QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("0"), partial});
    if (!made)
        return false;
    QFile::remove(path);
    return QFile::rename(partial, path);
}

struct Row {
    QString file;
    QString range;
    double wallMs = 0;
    double outputMb = 0;
    double maxRssMb = 0;
    double mbPerSecond() const { return outputMb / (wallMs / 1000.0); }
};

// libogg's page checksum over `bytes` in pages of the largest size, as the cut computes it twice (each input
// page verified, each output page sealed), once on each of two threads: the median wall time of one pass.
double checksumPassMs(double bytes, int runs)
{
    std::vector<unsigned char> header(27 + 255, 0xff);
    std::memcpy(header.data(), "OggS", 4);
    header[4] = 0;
    header[26] = 255;
    std::vector<unsigned char> body(255 * 255);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    ogg_page page{header.data(), long(header.size()), body.data(), long(body.size())};
    const long long pages = std::llround(bytes / double(header.size() + body.size()));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (long long i = 0; i < pages; ++i)
            ogg_page_checksum_set(&page);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// cp of `input` to a fresh `copy`: the median wall time.
bool measureCopy(const QString &input, const QString &copy, int runs, double *ms)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(copy);
        const ChildRun child = runChild(QStringLiteral("/bin/cp"), {input, copy});
        if (!child.ok) {
            std::fprintf(stderr, "cp failed\n");
            return false;
        }
        times.push_back(child.wallMs);
    }
    QFile::remove(copy);
    *ms = median(times);
    return true;
}

bool measureCut(const QString &label, const QString &input, long long start, long long end, const QString &output,
                int runs, Row *row, const QStringList &options = {})
{
    std::vector<double> wall;
    long maxRssKb = 0;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(output);
        const ChildRun child = runChild(QStringLiteral(QUORVANE_CUT_BINARY),
                                        options
                                            + QStringList{input, output, QString::number(start / double(Second), 'f', 7),
                                                          QString::number(end / double(Second), 'f', 7)});
        if (!child.ok) {
            std::fprintf(stderr, "quorvane-cut failed on %s %s\n", qPrintable(label), qPrintable(clock(start)));
            return false;
        }
        wall.push_back(child.wallMs);
        maxRssKb = std::max(maxRssKb, child.maxRssKb);
    }
    row->file = label;
    row->range = clock(start) + QLatin1Char('-') + clock(end) + (options.isEmpty() ? QString() : QStringLiteral(" *"));
    row->wallMs = median(wall);
    row->outputMb = double(QFileInfo(output).size()) / 1e6;
    row->maxRssMb = double(maxRssKb) / 1024.0;
    std::printf("%-14s %-19s %9.1f ms %9.1f MB %9.1f MB/s %7.1f MB\n", qPrintable(row->file), qPrintable(row->range),
                row->wallMs, row->outputMb, row->mbPerSecond(), row->maxRssMb);
    return true;
}

// The 2-hour file with a second Vorbis stream (another serial, mono) that ends after 10 s.
bool ensureShortSecond(const QString &path, const QString &vorbis)
{
    if (QFileInfo(path).size() > 0)
        return true;
    VorbisFixtureOptions options;
    options.serialNumber = 0x2222;
    options.seed = 7;
    const QString second = path + QStringLiteral(".second");
    const QString partial = path + QStringLiteral(".part");
    if (!writeVorbisFixture(second, 44100, 1, 10, options) || !groupFiles(vorbis, second, partial))
        return false;
    QFile::remove(second);
    return QFile::rename(partial, path);
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 5;
    int ogmMinutes = 20;
    QString cacheDir = QStringLiteral(QUORVANE_BENCH_CACHE);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else if (args[i] == QLatin1String("--ogm-minutes") && i + 1 < args.size())
            ogmMinutes = std::max(2, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: cut-bench [--runs N] [--cache DIR] [--ogm-minutes M]\n");
            return 2;
        }
    }
    QDir().mkpath(cacheDir);
    const QString vorbis = QDir(cacheDir).filePath(QStringLiteral("two-hours-44k-stereo.ogg"));
    const QString ogm = QDir(cacheDir).filePath(QStringLiteral("xvid-640x360-%1min.ogm").arg(ogmMinutes));
    const QString opus = QDir(cacheDir).filePath(QStringLiteral("one-hour-48k-stereo.opus"));
    constexpr int TheoraMinutes = 20;
    const QString theora = QDir(cacheDir).filePath(QStringLiteral("theora-640x360-%1min.ogv").arg(TheoraMinutes));
    bool vorbisMade = false;
    bool opusMade = false;
    bool theoraMade = false;
    std::thread vorbisWriter([&] { vorbisMade = ensureVorbis(vorbis); });
    std::thread opusWriter([&] { opusMade = ensureOpus(opus); });
    std::thread theoraWriter([&] { theoraMade = ensureTheora(theora, TheoraMinutes); });
    const bool ogmMade = ensureOgm(ogm, ogmMinutes);
    vorbisWriter.join();
    opusWriter.join();
    theoraWriter.join();
    if (!vorbisMade || !ogmMade || !opusMade || !theoraMade)
        return 1;

    QTemporaryDir out(QDir(cacheDir).filePath(QStringLiteral("out-XXXXXX")));
    const QString excerpt = out.filePath(QStringLiteral("excerpt.ogg"));
    std::printf("quorvane-cut, median of %d runs; peak RSS is the largest of the runs\n", runs);
    std::printf("%-14s %-19s %12s %12s %14s %10s\n", "file", "range", "wall", "output", "speed", "peak RSS");

    struct Input {
        QString label;
        QString path;
        long long duration;
    };
    const Input inputs[] = {
        {QStringLiteral("vorbis 2 h"), vorbis, 7200 * Second},
        {QStringLiteral("ogm %1 min").arg(ogmMinutes), ogm, ogmMinutes * 60 * Second},
        {QStringLiteral("opus 1 h"), opus, 3600 * Second},
        {QStringLiteral("theora %1 min").arg(TheoraMinutes), theora, TheoraMinutes * 60 * Second},
    };
    constexpr int InputCount = int(std::size(inputs));
    std::vector<Row> rows;
    double endStartRatio[InputCount] = {};
    double peakRssMb = 0;
    int index = 0;
    for (const Input &input : inputs) {
        const long long d = input.duration;
        Row start, middle, end;
        if (!measureCut(input.label, input.path, 0, 30 * Second, excerpt, runs, &start)
            || !measureCut(input.label, input.path, d / 2 - 15 * Second, d / 2 + 15 * Second, excerpt, runs, &middle)
            || !measureCut(input.label, input.path, d - 30 * Second, d, excerpt, runs, &end))
            return 1;
        endStartRatio[index++] = end.wallMs / start.wallMs;
        for (const Row &row : {start, middle, end})
            peakRssMb = std::max(peakRssMb, row.maxRssMb);
    }

    // A second stream that ends after 10 s must not make a cut near the end search the whole file.
    const QString shortSecond = QDir(cacheDir).filePath(QStringLiteral("two-hours-with-10s-second.ogg"));
    if (!ensureShortSecond(shortSecond, vorbis))
        return 1;
    // A failure here is reported, and the rows after it are still measured.
    Row shortStart, shortEnd;
    const bool shortMeasured
        = measureCut(QStringLiteral("+10 s 2nd"), shortSecond, 0, 30 * Second, excerpt, runs, &shortStart)
        && measureCut(QStringLiteral("+10 s 2nd"), shortSecond, inputs[0].duration - 30 * Second, inputs[0].duration,
                      excerpt, runs, &shortEnd);
    const double shortRatio = shortMeasured ? shortEnd.wallMs / shortStart.wallMs : 0;

    // Half of the Ogg Media file: as the cutter runs by default (the excerpt read back before it is called
    // complete), and the cut alone (*: --no-verify).
    const long long d = inputs[1].duration;
    Row half, halfCut;
    if (!measureCut(inputs[1].label, ogm, d / 4, d / 4 * 3, excerpt, runs, &half)
        || !measureCut(inputs[1].label, ogm, d / 4, d / 4 * 3, excerpt, runs, &halfCut, {QStringLiteral("--no-verify")}))
        return 1;
    peakRssMb = std::max({peakRssMb, half.maxRssMb, halfCut.maxRssMb});

    // cp, each run to a fresh target in the same folder: of the long range's own output (as many bytes as the
    // cut wrote), and of the whole Ogg Media file.
    const QString copy = out.filePath(QStringLiteral("copy.ogg"));
    double cpMs = 0;
    double cpWholeMs = 0;
    if (!measureCopy(excerpt, copy, runs, &cpMs) || !measureCopy(ogm, copy, runs, &cpWholeMs))
        return 1;
    const double cpMbPerSecond = half.outputMb / (cpMs / 1000.0);
    const double wholeMb = double(QFileInfo(ogm).size()) / 1e6;
    const double cpWholeMbPerSecond = wholeMb / (cpWholeMs / 1000.0);
    std::printf("%-14s %-19s %9.1f ms %9.1f MB %9.1f MB/s\n", "cp", "same bytes", cpMs, half.outputMb, cpMbPerSecond);
    std::printf("%-14s %-19s %9.1f ms %9.1f MB %9.1f MB/s\n", "cp", "whole file", cpWholeMs, wholeMb,
                cpWholeMbPerSecond);
    const double checksumMs = checksumPassMs(half.outputMb * 1e6, runs);
    std::printf("%-14s %-19s %9.1f ms %9.1f MB %9.1f MB/s\n", "libogg CRC", "one pass", checksumMs,
                half.outputMb, half.outputMb / (checksumMs / 1000.0));
    std::printf("* --no-verify\n");

    std::printf("\ntargets\n");
    for (int i = 0; i < InputCount; ++i)
        std::printf("  end/start time, %-13s %5.2f  (<= 1.3) %s\n", qPrintable(inputs[i].label), endStartRatio[i],
                    verdict(endStartRatio[i] <= 1.3));
    if (shortMeasured)
        std::printf("  end/start time, +10 s 2nd     %5.2f  (<= 1.3) %s\n", shortRatio, verdict(shortRatio <= 1.3));
    else
        std::printf("  end/start time, +10 s 2nd       -    (<= 1.3) FAILED (a cut failed)\n");
    std::printf("  peak RSS                   %5.1f MB (< 30 MB) %s\n", peakRssMb, verdict(peakRssMb < 30));
    const double speedShare = halfCut.mbPerSecond() / cpMbPerSecond;
    std::printf("  half of the OGM vs cp      %5.2f  (>= 0.5) %s  (vs cp of the whole file %.2f; read back %.2f;"
                " one libogg checksum pass alone %.2f)\n",
                speedShare, verdict(speedShare >= 0.5), halfCut.mbPerSecond() / cpWholeMbPerSecond,
                half.mbPerSecond() / cpMbPerSecond, cpMs / checksumMs);
    return shortMeasured ? 0 : 1;
}
