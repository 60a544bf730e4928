// Playback of every Ogg codec the program opens, through the real graph: Opus, FLAC, Theora with Vorbis, chains.

#include "core/MediaTime.h"
#include "fixtures/CodecVariants.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "playback/PlaybackGraph.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

#include <atomic>

namespace {

// How much sound reaches the audio sink (the buffers' durations added up: the time stamps of a chain start again
// in each link); written on the streaming thread.
struct AudioTap {
    std::atomic<qint64> playedNs{0};
    std::atomic<int> buffers{0};
};

GstPadProbeReturn tapBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *tap = static_cast<AudioTap *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    ++tap->buffers;
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        tap->playedNs += qint64(GST_BUFFER_DURATION(buffer));
    return GST_PAD_PROBE_OK;
}

// Hangs the tap on the fakesink named "audiotap" inside the graph's audio sink bin.
bool attachTap(PlaybackGraph &graph, AudioTap *tap)
{
    GstElement *sinkBin = nullptr;
    g_object_get(graph.pipeline(), "audio-sink", &sinkBin, nullptr);
    if (!sinkBin)
        return false;
    GstElement *sink = GST_IS_BIN(sinkBin) ? gst_bin_get_by_name(GST_BIN(sinkBin), "audiotap") : nullptr;
    gst_object_unref(sinkBin);
    if (!sink)
        return false;
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, tapBuffer, tap, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    return true;
}

long waitForEvent(PlaybackGraph &graph, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    long code = 0;
    qintptr p1 = 0, p2 = 0;
    while (elapsed.elapsed() < timeoutMs) {
        if (graph.GetEvent(&code, &p1, &p2, 50) == S_OK) {
            graph.FreeEventParams(code, p1, p2);
            return code;
        }
    }
    return 0;
}

class EnvOverride {
public:
    EnvOverride(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestPlaybackCodecs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void plays_data();
    void plays();
    void chainSeeks_data();
    void chainSeeks();

private:
    QTemporaryDir m_dir;
};

void TestPlaybackCodecs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PlaybackGraph::create());
}

void TestPlaybackCodecs::plays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("video");
    QTest::newRow("Opus stereo (.opus)") << QStringLiteral("opus") << false;
    QTest::newRow("Opus 5.1, 16 kHz input (.opus)") << QStringLiteral("opus-surround") << false;
    QTest::newRow("FLAC 16 bit, libFLAC's fixed blocks (.oga)") << QStringLiteral("flac") << false;
    QTest::newRow("FLAC 24 bit, variable blocks (.oga)") << QStringLiteral("flac-variable") << false;
    QTest::newRow("Theora and Vorbis (.ogv)") << QStringLiteral("theora") << true;
    QTest::newRow("chain of Vorbis and Vorbis (.ogg)") << QStringLiteral("chain-vorbis") << false;
    QTest::newRow("chain of Vorbis and Opus (.ogg)") << QStringLiteral("chain-mixed") << false;
}

void TestPlaybackCodecs::plays()
{
    QFETCH(QString, kind);
    QFETCH(bool, video);

    QString file;
    REFERENCE_TIME duration = 0; // what the file holds, to the 100 ns
    QString error;
    if (kind.startsWith(QLatin1String("opus"))) {
        file = m_dir.filePath(kind + QStringLiteral(".opus"));
        OpusFixtureOptions opt;
        int channels = 2;
        if (kind == QLatin1String("opus-surround")) {
            opt.inputRate = 16000;
            opt.bitrate = 128000;
            channels = 6;
        }
        OpusFixtureInfo info;
        QVERIFY2(writeOpusFixture(file, channels, 2.345, opt, &info, &error), qPrintable(error));
        duration = info.frames * MediaTime::Second / 48000;
    } else if (kind.startsWith(QLatin1String("flac"))) {
        file = m_dir.filePath(kind + QStringLiteral(".oga"));
        FlacFixtureOptions opt;
        if (kind == QLatin1String("flac-variable")) {
            opt.bitsPerSample = 24;
            opt.variableBlockSizes = {4096, 1152, 2000};
        }
        FlacFixtureInfo info;
        QVERIFY2(writeOggFlacFixture(file, 44100, 2, 2.345, opt, &info, &error), qPrintable(error));
        duration = info.totalSamples * MediaTime::Second / 44100;
    } else if (kind == QLatin1String("theora")) {
        file = m_dir.filePath(QStringLiteral("theora.ogv"));
        TheoraFixtureOptions opt;
        opt.sound = TheoraSound::Vorbis;
        QVERIFY2(writeTheoraFixture(file, 2.4, opt, nullptr, &error), qPrintable(error));
        duration = 24 * MediaTime::Second / 10;
    } else {
        file = m_dir.filePath(kind + QStringLiteral(".ogg"));
        std::vector<ChainLinkInfo> links;
        QVERIFY2(writeChainedFixture(file, kind == QLatin1String("chain-vorbis") ? ChainKind::VorbisVorbis : ChainKind::VorbisOpus,
                                     {1.25, 1.1}, &links, &error),
                 qPrintable(error));
        for (const ChainLinkInfo &l : links)
            duration += l.frames * MediaTime::Second / l.sampleRate;
    }

    EnvOverride audio("QUORVANE_AUDIO_SINK", "fakesink sync=true name=audiotap");
    EnvOverride videoSink("QUORVANE_VIDEO_SINK", "fakesink sync=true");
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
    QVERIFY(graph);
    QCOMPARE(graph->RenderFile(file), S_OK);
    QVERIFY2(qAbs(graph->GetDuration() - duration) < MediaTime::Millisecond,
             qPrintable(QStringLiteral("duration %1, expected %2").arg(graph->GetDuration()).arg(duration)));
    QCOMPARE(graph->audioStreamCount(), 1);
    gint videoStreams = 0;
    g_object_get(graph->pipeline(), "n-video", &videoStreams, nullptr);
    QCOMPARE(videoStreams, video ? 1 : 0);

    AudioTap tap;
    QVERIFY(attachTap(*graph, &tap));
    const bool chain = kind.startsWith(QLatin1String("chain"));
    REFERENCE_TIME start = 0;
    if (!chain) {
        // Exact seeks, the last one close to the end, from where it plays to the end.
        for (const REFERENCE_TIME target : {duration / 3 + 3 * MediaTime::Millisecond + 7, duration - 700 * MediaTime::Millisecond}) {
            graph->SetPositions(target);
            QVERIFY2(qAbs(graph->GetCurrentPosition() - target) < MediaTime::Millisecond,
                     qPrintable(QStringLiteral("at %1, asked for %2").arg(graph->GetCurrentPosition()).arg(target)));
            start = target;
        }
        tap.playedNs = 0;
    }
    // A chain plays from its start over the link into the next (seeks in chains: chainSeeks).
    QCOMPARE(graph->Run(), S_OK);
    QCOMPARE(waitForEvent(*graph, 20000), EC_COMPLETE);
    QVERIFY(tap.buffers > 0);
    // The sound reaches the file's end.
    if (kind == QLatin1String("flac-variable"))
        QEXPECT_FAIL("", "after an exact seek in a variable block-size Ogg FLAC file GStreamer 1.22 plays nothing up to "
                         "the next frame (here 91 ms missing after a seek to 1.645 s; none with fixed blocks)", Abort);
    QVERIFY2(qAbs(start + tap.playedNs / 100 - duration) < 30 * MediaTime::Millisecond,
             qPrintable(QStringLiteral("%1 ns of sound from %2, the file lasts %3")
                            .arg(tap.playedNs.load()).arg(start * 100).arg(duration * 100)));
    graph.reset();
}

void TestPlaybackCodecs::chainSeeks_data()
{
    QTest::addColumn<double>("seconds"); // where the seek goes; the first link lasts 1.25 s, the second 1.1 s
    QTest::newRow("into the first link, then across the link") << 0.789;
    QTest::newRow("into the second link") << 1.7;
}

void TestPlaybackCodecs::chainSeeks()
{
    QFETCH(double, seconds);
    const QString file = m_dir.filePath(QStringLiteral("seek-chain.ogg"));
    std::vector<ChainLinkInfo> links;
    QString error;
    QVERIFY2(writeChainedFixture(file, ChainKind::VorbisVorbis, {1.25, 1.1}, &links, &error), qPrintable(error));
    const REFERENCE_TIME duration = links[0].frames * MediaTime::Second / links[0].sampleRate
                                  + links[1].frames * MediaTime::Second / links[1].sampleRate;

    EnvOverride audio("QUORVANE_AUDIO_SINK", "fakesink sync=true name=audiotap");
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
    QVERIFY(graph);
    QCOMPARE(graph->RenderFile(file), S_OK);
    const REFERENCE_TIME target = qRound64(seconds * MediaTime::Second);
    graph->SetPositions(target);
    // Found with GStreamer 1.22 alone (playbin, flushing seek, no program code): after any seek in a chained
    // Ogg file, oggdemux pushes the next link's data before its stream-start event ("Got data flow before
    // stream-start event", then "streaming stopped, reason not-linked"). A seek into another link fails at
    // once; after a seek inside the first link, playback stops at the link's end without an end of stream.
    if (seconds > 1.25)
        QEXPECT_FAIL("", "GStreamer's oggdemux cannot seek into another link of a chain", Abort);
    QVERIFY2(qAbs(graph->GetCurrentPosition() - target) < MediaTime::Millisecond,
             qPrintable(QStringLiteral("at %1, asked for %2").arg(graph->GetCurrentPosition()).arg(target)));
    AudioTap tap;
    QVERIFY(attachTap(*graph, &tap));
    QCOMPARE(graph->Run(), S_OK);
    QEXPECT_FAIL("", "GStreamer's oggdemux stops at the end of the link after a seek in a chain", Abort);
    QCOMPARE(waitForEvent(*graph, qint64(duration / MediaTime::Millisecond) + 5000), EC_COMPLETE);
    QVERIFY(qAbs(target + tap.playedNs / 100 - duration) < 30 * MediaTime::Millisecond);
}

QTEST_GUILESS_MAIN(TestPlaybackCodecs)
#include "tst_playback_codecs.moc"
