// What the waveform overview costs: time to the first columns and to the complete overview, with one
// decoding range and with four, against the codec's own command-line decoder on the same file; the
// overview's memory and the process's peak resident memory; the longest the event loop was kept waiting
// while it computed; and the time to show it again from the cache.
//
// waveform-bench [--runs N] [--cache DIR] [--only TEXT]
// One range runs on one core (the child and the decoder pinned to the same processor); four ranges on all.
// Each is measured twice: in a fresh process ("cold": the overview pays for GStreamer's start, its registry
// and the loading of every element it uses) and as in the program, where the player has opened the file just
// before the overview starts, so that GStreamer is running and the file's elements are loaded.
// Inputs are made once and kept in DIR (default: the build's bench/cache): a 1-minute and a 2-hour Ogg Vorbis
// file (the fixtures' encoder; the 2-hour one is shared with open-seek and cut-bench), a 1-hour Opus file
// (ffmpeg, libopus) and the 20-minute Ogg Media file of cut-bench. The yardsticks are oggdec (Vorbis, and the
// Vorbis stream of the Ogg Media file) and opusdec, writing to /dev/null. Every measured run is a child process, so
// that its peak memory is its own.

#include "fixtures/VorbisFixture.h"
#include "playback/WaveformSource.h"
#include "playback/gst/AudioRangeDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildRun {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0; // user and system time of all its threads
    long maxRssKb = 0;
};

// Runs `program` to its end; with cpu >= 0, on that processor only.
ChildRun runChild(const QString &program, const QStringList &arguments, int cpu = -1)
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
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            ::sched_setaffinity(0, sizeof set, &set);
        }
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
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
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

bool publish(const QString &partial, const QString &path)
{
    QFile::remove(path);
    return QFile::rename(partial, path);
}

bool ensureVorbis(const QString &path, double seconds)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
    VorbisFixtureOptions options;
    options.quality = -0.1f;
    QString error;
    const QString partial = path + QStringLiteral(".part");
    if (!writeVorbisFixture(partial, 44100, 2, seconds, options, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(partial), qPrintable(error));
        return false;
    }
    return publish(partial, path);
}

const QStringList FfmpegQuiet = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                 QStringLiteral("error"), QStringLiteral("-y")};

bool ensureOpus(const QString &path, int seconds)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
    const QString partial = path + QStringLiteral(".part");
    // A tone with a slow swell, so that the overview has a shape; 96 kb/s stereo as music would be.
    return runTool(QStringLiteral("ffmpeg"),
                   FfmpegQuiet + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                             QStringLiteral("aevalsrc=0.4*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*t/7)):s=48000:c=stereo:d=%1").arg(seconds),
                                             QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("96k"),
                                             QStringLiteral("-f"), QStringLiteral("ogg"), partial})
        && publish(partial, path);
}

// The same file as cut-bench's: XviD 640x360 at 25 fps, -q:v 2, a key frame every 2 s, no B-frames, and a
// 440 Hz stereo tone as Vorbis, merged by ogmmerge.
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
    const QStringList ff = FfmpegQuiet + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi")};
    const QString partial = path + QStringLiteral(".part");
    return runTool(QStringLiteral("ffmpeg"),
                   ff + QStringList{QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=25:duration=") + duration,
                                    QStringLiteral("-c:v"), QStringLiteral("libxvid"), QStringLiteral("-q:v"), QStringLiteral("2"),
                                    QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-bf"), QStringLiteral("0"),
                                    QStringLiteral("-vtag"), QStringLiteral("XVID"), QStringLiteral("-an"), video})
        && runTool(QStringLiteral("ffmpeg"),
                   ff + QStringList{QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration,
                                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav})
        && runTool(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("-o"), audio, wav})
        && runTool(QStringLiteral("ogmmerge"), {QStringLiteral("-q"), QStringLiteral("-o"), partial, video, audio})
        && publish(partial, path);
}

// --- the child: one overview -------------------------------------------------------------------------------

double processCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Measure {
    double firstMs = -1;
    double completeMs = -1;
    double cpuMs = -1; // processor time of every thread of the process from start() to finished()
    double maxStallMs = 0;
    double cachedMs = -1;
    qint64 storeBytes = 0;
    int decodes = 0;
    bool complete = false;
};

// Computes the overview of `file` with `workers` ranges, writing it to a fresh cache in `cacheDir`, then opens it
// again from that cache. A 5 ms timer stands in for the window's position updates: its lateness is the longest
// the event loop was held up.
Measure measureOnce(const QString &file, int workers, const QString &cacheDir, bool warm)
{
    Measure m;
    if (warm) {
        // What the player's open leaves behind: GStreamer started, and the typefinder, demuxer, parser and
        // decoder of this file loaded, its format negotiated once.
        QuorvaneGst::AudioRangeDecoder player(file, nullptr);
        player.open(15000);
    }
    QTemporaryDir cache(cacheDir + QStringLiteral("/waveform-cache-XXXXXX"));
    QElapsedTimer clock;
    double cpuAtStart = 0;
    {
        WaveformSource source;
        source.setCacheFolder(cache.path());
        source.setMaxWorkers(workers);
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QElapsedTimer sinceTick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            m.maxStallMs = std::max(m.maxStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - 5.0);
            sinceTick.restart();
        });
        QObject::connect(&source, &WaveformSource::updated, [&] {
            if (m.firstMs < 0)
                m.firstMs = double(clock.nsecsElapsed()) / 1e6;
        });
        QObject::connect(&source, &WaveformSource::finished, [&] {
            m.completeMs = double(clock.nsecsElapsed()) / 1e6;
            m.cpuMs = processCpuMs() - cpuAtStart;
            loop.quit();
        });
        cpuAtStart = processCpuMs();
        clock.start();
        sinceTick.start();
        tick.start();
        source.start(file);
        loop.exec();
        tick.stop();
        m.complete = source.status() == WaveformSource::Status::Complete && source.note().isEmpty();
        m.decodes = source.decodesStarted();
        m.storeBytes = source.info().overviewBytes;
    }
    WaveformSource again;
    again.setCacheFolder(cache.path());
    QEventLoop loop;
    QObject::connect(&again, &WaveformSource::finished, &loop, &QEventLoop::quit);
    clock.restart();
    again.start(file);
    loop.exec();
    if (again.fromCache())
        m.cachedMs = double(clock.nsecsElapsed()) / 1e6;
    return m;
}

int childMain(const QStringList &args)
{
    const QString file = args.value(2);
    const int workers = args.value(3).toInt();
    const QString cacheDir = args.value(4);
    const QString out = args.value(5);
    const bool warm = args.value(6) == QLatin1String("warm");
    const Measure m = measureOnce(file, workers, cacheDir, warm);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QString::asprintf("%f %f %f %f %lld %d %d %f\n", m.firstMs, m.completeMs, m.maxStallMs, m.cachedMs,
                              static_cast<long long>(m.storeBytes), m.decodes, m.complete ? 1 : 0, m.cpuMs)
                .toLatin1());
    return m.complete ? 0 : 1;
}

// --- the parent -----------------------------------------------------------------------------------------------

struct Input {
    QString label;
    QString path;
    QString decoder;
    QStringList decoderArgs;
};

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return childMain(args);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 3;
    QString cacheDir = QStringLiteral(QUORVANE_BENCH_CACHE);
    QString only; // measure only the files whose label holds this
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
    }
    QDir().mkpath(cacheDir);
    const QDir dir(cacheDir);
    const QString minute = dir.filePath(QStringLiteral("one-minute-44k-stereo.ogg"));
    const QString twoHours = dir.filePath(QStringLiteral("two-hours-44k-stereo.ogg"));
    const QString opus = dir.filePath(QStringLiteral("one-hour-48k-stereo.opus"));
    const QString ogm = dir.filePath(QStringLiteral("xvid-640x360-20min.ogm"));
    if (!ensureVorbis(minute, 60) || !ensureVorbis(twoHours, 7200) || !ensureOpus(opus, 3600) || !ensureOgm(ogm, 20))
        return 1;

    const QString devNull = QStringLiteral("/dev/null");
    const std::vector<Input> inputs = {
        {QStringLiteral("vorbis 1 min"), minute, QStringLiteral("oggdec"), {QStringLiteral("-Q"), QStringLiteral("-o"), devNull, minute}},
        {QStringLiteral("vorbis 2 h"), twoHours, QStringLiteral("oggdec"), {QStringLiteral("-Q"), QStringLiteral("-o"), devNull, twoHours}},
        {QStringLiteral("opus 1 h"), opus, QStringLiteral("opusdec"), {QStringLiteral("--quiet"), opus, devNull}},
        // ffmpeg cannot open the Vorbis stream of an ogmmerge file ("Extradata missing"); libvorbisfile finds it
        // among the other streams and decodes only it, as the overview does.
        {QStringLiteral("ogm 20 min"), ogm, QStringLiteral("oggdec"), {QStringLiteral("-Q"), QStringLiteral("-o"), devNull, ogm}},
    };

    // The processor of the one-core rows: the last one this process may use.
    int oneCpu = -1;
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set))
                    oneCpu = c;
    }

    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir outDir(dir.filePath(QStringLiteral("waveform-out-XXXXXX")));
    const QString outFile = outDir.filePath(QStringLiteral("measure.txt"));
    std::printf("one range on processor %d with the decoder; wall: complete / decoder's wall time; cpu: the processor "
                "time of every thread from start to complete / the decoder's\n\n",
                oneCpu);
    std::printf("%-12s %-19s %-6s %-31s %-31s\n", "", "decoder", "", "as in the program (player open)",
                "in a fresh process");
    std::printf("%-12s %9s %9s %6s %8s %9s %6s %6s %8s %9s %6s %6s %7s %7s %7s %7s %5s\n", "file", "wall", "cpu",
                "ranges", "first", "complete", "wall", "cpu", "first", "complete", "wall", "cpu", "stall",
                "cached", "overvw", "peakRSS", "pipes");
    bool firstMet = true, oneMet = true, oneColdMet = true, fourMet = true, memoryMet = true, stallMet = true,
         allComplete = true;
    for (const Input &input : inputs) {
        if (!input.label.contains(only))
            continue;
        // Each run takes the decoder's time and then the overview's, cold and warm, one after the other, so that
        // a change in the machine's load reaches both sides alike.
        struct Series {
            std::vector<double> first, complete, cpu, coldFirst, coldComplete, coldCpu, stall, cached;
            long maxRssKb = 0;
            qint64 storeBytes = 0;
            int decodes = 0;
        };
        Series series[2]; // one range, four
        std::vector<double> decoderMs, decoderCpuMs;
        for (int r = 0; r < runs; ++r) {
            const ChildRun decoded = runChild(input.decoder, input.decoderArgs, oneCpu);
            if (!decoded.ok) {
                std::fprintf(stderr, "%s failed on %s\n", qPrintable(input.decoder), qPrintable(input.path));
                return 1;
            }
            decoderMs.push_back(decoded.wallMs);
            decoderCpuMs.push_back(decoded.cpuMs);
            for (int w = 0; w < 2; ++w) {
                const int workers = w == 0 ? 1 : 4;
                Series &out = series[w];
                for (const bool warm : {false, true}) {
                    QFile::remove(outFile);
                    const ChildRun run = runChild(self,
                                                  {QStringLiteral("--child"), input.path, QString::number(workers),
                                                   cacheDir, outFile, warm ? QStringLiteral("warm") : QStringLiteral("cold")},
                                                  workers == 1 ? oneCpu : -1);
                    QFile f(outFile);
                    if (!f.open(QIODevice::ReadOnly)) {
                        std::fprintf(stderr, "no measurement for %s\n", qPrintable(input.label));
                        return 1;
                    }
                    const QStringList v = QString::fromLatin1(f.readAll()).trimmed().split(QLatin1Char(' '));
                    allComplete = allComplete && run.ok && v.value(6) == QLatin1String("1");
                    (warm ? out.first : out.coldFirst).push_back(v.value(0).toDouble());
                    (warm ? out.complete : out.coldComplete).push_back(v.value(1).toDouble());
                    (warm ? out.cpu : out.coldCpu).push_back(v.value(7).toDouble());
                    out.stall.push_back(v.value(2).toDouble());
                    out.cached.push_back(v.value(3).toDouble());
                    out.storeBytes = v.value(4).toLongLong();
                    out.decodes = v.value(5).toInt();
                    out.maxRssKb = std::max(out.maxRssKb, run.maxRssKb);
                }
            }
        }
        const double decoder = median(decoderMs), decoderCpu = median(decoderCpuMs);
        for (int w = 0; w < 2; ++w) {
            const Series &s = series[w];
            const double ratio = median(s.complete) / decoder, cpuRatio = median(s.cpu) / decoderCpu;
            const double coldRatio = median(s.coldComplete) / decoder, coldCpuRatio = median(s.coldCpu) / decoderCpu;
            const double maxStall = *std::max_element(s.stall.begin(), s.stall.end());
            std::printf("%-12s %6.0f ms %6.0f ms %6d %5.1f ms %6.0f ms %6.2f %6.2f %5.1f ms %6.0f ms %6.2f %6.2f "
                        "%4.1f ms %4.1f ms %4.1f MB %4.1f MB %5d\n",
                        qPrintable(input.label), decoder, decoderCpu, w == 0 ? 1 : 4, median(s.first),
                        median(s.complete), ratio, cpuRatio, median(s.coldFirst), median(s.coldComplete), coldRatio,
                        coldCpuRatio, maxStall, median(s.cached), double(s.storeBytes) / 1e6,
                        double(s.maxRssKb) / 1024.0, s.decodes);
            firstMet = firstMet && median(s.first) < 200 && median(s.coldFirst) < 200;
            memoryMet = memoryMet && s.storeBytes < 20'000'000;
            stallMet = stallMet && maxStall < 50;
            if (w == 0) {
                oneMet = oneMet && ratio <= 1.2;
                oneColdMet = oneColdMet && coldRatio <= 1.2;
            } else if (s.decodes >= 4) {
                fourMet = fourMet && ratio < 0.5;
            }
        }
    }
    std::printf("\nfirst columns within 200 ms: %s\n", verdict(firstMet));
    std::printf("one range on one core within 1.2x the decoder's wall time: %s (in a fresh process: %s)\n",
                verdict(oneMet), verdict(oneColdMet));
    std::printf("four ranges under 0.5x the decoder (files of four ranges): %s\n", verdict(fourMet));
    std::printf("overview under 20 MB: %s\n", verdict(memoryMet));
    std::printf("event loop never held up 50 ms: %s\n", verdict(stallMet));
    std::printf("every overview complete: %s\n", verdict(allComplete));
    return 0;
}
