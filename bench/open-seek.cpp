// How long opening a file takes (from the Open command to a paused graph with its duration) and a seek
// with the position read back, for a 1-minute and a 2-hour Ogg Vorbis file. Prints medians of several runs.
//
// open-seek [--runs N] [--cache DIR]
// The 2-hour file is made once and kept in DIR (default: the build's bench/cache).

#include "core/EditState.h"
#include "fixtures/VorbisFixture.h"
#include "playback/PlaybackSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The window as far as the benchmark needs it: Close and Stop run under their rules, the rest is ignored.
class BenchView : public QObject, public IPlaybackView {
public:
    explicit BenchView(TEditState &state)
        : m_state(state)
    {
    }
    PlaybackSession *session = nullptr;

    void setCaption(const QString &) override {}
    void setTrackPositionSilently(int) override {}
    void setTrackMax(int) override {}
    void setTrackSelStart(int) override {}
    void setTrackSelEnd(int) override {}
    void setTrackEnabled(bool) override {}
    void focusTrack() override {}
    void setPositionTimerEnabled(bool) override {}
    void executeStop() override
    {
        if (m_state.OggActionListUpdate() && m_state.StopUpdate())
            session->StopExecute();
    }
    void executeClose() override
    {
        if (m_state.CloseUpdate())
            session->CloseExecute();
    }
    QObject *eventReceiver() override { return this; }

private:
    TEditState &m_state;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

bool ensureFile(const QString &path, double seconds, int rate, int channels)
{
    if (QFileInfo(path).size() > 0)
        return true;
    std::fprintf(stderr, "writing %s (%.0f s) ...\n", qPrintable(path), seconds);
    VorbisFixtureOptions options;
    options.quality = -0.1f;
    QString error;
    const QString partial = path + QStringLiteral(".part");
    if (!writeVorbisFixture(partial, rate, channels, seconds, options, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(partial), qPrintable(error));
        return false;
    }
    QFile::remove(path);
    return QFile::rename(partial, path);
}

void measure(const char *label, const QString &path, int runs)
{
    TEditState state;
    BenchView view(state);
    PlaybackSession session(state, view);
    view.session = &session;

    std::vector<double> openMs, seekMs, closeMs;
    REFERENCE_TIME duration = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        session.OpenExecute(path);
        openMs.push_back(elapsedMs(timer));
        duration = state.Duration;

        // Seeks spread over the file, each with the position read back as the editing core does.
        for (int i = 1; i <= 5; ++i) {
            const REFERENCE_TIME target = duration / 7 * ((i * 3 + run) % 7) + 1'234'567;
            timer.restart();
            state.SeekTo(target);
            seekMs.push_back(elapsedMs(timer));
            if (qAbs(state.Current - std::min(target, duration)) > 10'000)
                std::fprintf(stderr, "%s: seek to %lld read back %lld\n", label, qlonglong(target),
                             qlonglong(state.Current));
        }

        timer.restart();
        view.executeClose();
        closeMs.push_back(elapsedMs(timer));
    }
    std::printf("%-10s duration %9.3f s  size %7.1f MB  open %8.2f ms (first %.2f)  seek+refresh %7.2f ms  "
                "close %7.2f ms\n",
                label, double(duration) / 1e7, double(QFileInfo(path).size()) / 1e6, median(openMs), openMs.front(),
                median(seekMs), median(closeMs));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 7;
    QString cacheDir = QStringLiteral(QUORVANE_BENCH_CACHE);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--cache") && i + 1 < args.size())
            cacheDir = args[++i];
        else {
            std::fprintf(stderr, "usage: open-seek [--runs N] [--cache DIR]\n");
            return 2;
        }
    }
    // Headless by default: a fake sink that keeps the clock, as the tests use.
    if (!qEnvironmentVariableIsSet("QUORVANE_AUDIO_SINK"))
        qputenv("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    if (!qEnvironmentVariableIsSet("QUORVANE_VIDEO_SINK"))
        qputenv("QUORVANE_VIDEO_SINK", "fakesink sync=true");

    QTemporaryDir temp;
    QDir().mkpath(cacheDir);
    const QString minute = temp.filePath(QStringLiteral("minute.ogg"));
    const QString twoHours = QDir(cacheDir).filePath(QStringLiteral("two-hours-44k-stereo.ogg"));
    if (!ensureFile(minute, 60, 44100, 2) || !ensureFile(twoHours, 2 * 3600, 44100, 2))
        return 1;

    std::printf("medians of %d runs (5 seeks a run)\n", runs);
    measure("1 minute", minute, runs);
    measure("2 hours", twoHours, runs);
    return 0;
}
