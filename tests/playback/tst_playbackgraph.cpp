// The playback graph itself: Ogg Media sound, the OGM audio caps, the event queue and release.

#include "fixtures/VorbisFixture.h"
#include "playback/gst/OgmAudioUnwrap.h"
#include "playback/PlaybackGraph.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <gst/gst.h>

#include <atomic>

namespace {

// Counts what reaches the audio sink; runs on the streaming thread.
struct AudioTap {
    // Atomic because the probe writes these fields while the test's own thread reads them.
    std::atomic<int> buffers{0};
    // The latest end of any buffer seen, in nanoseconds of stream time stamps; it is a maximum,
    // not a sum of durations.
    std::atomic<qint64> endNs{0};
    std::atomic<bool> rawAudio{false};
};

// Pad probe with the AudioTap as its user data. It only looks at each buffer and returns OK, so
// the data flows on to the sink unchanged.
GstPadProbeReturn countBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *tap = static_cast<AudioTap *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    ++tap->buffers;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        // A buffer without a duration counts as ending where it starts. One at 7.9 s that lasts
        // 0.1 s gives 8,000,000,000 ns.
        const qint64 end = qint64(GST_BUFFER_PTS(buffer))
            + (GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0);
        // Comparing and storing are two separate steps, which is enough here because one pad
        // delivers its buffers one after another and nothing else writes the field.
        if (end > tap->endNs)
            tap->endNs = end;
    }
    // The pad hands out its own reference to the caps, or null when none are set yet, so it is
    // released below only when there is one.
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (gst_structure_has_name(gst_caps_get_structure(caps, 0), "audio/x-raw"))
            tap->rawAudio = true;
        gst_caps_unref(caps);
    }
    return GST_PAD_PROBE_OK;
}

// Sets an environment variable for the lifetime of the object.
class EnvOverride {
public:
    // The old state is read in the initializer list, before the body overwrites the variable.
    EnvOverride(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A variable that was unset is removed again instead of being left set but empty, so later
    // tests see the environment they would have had.
    ~EnvOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Waits for the graph's next event by polling its queue; the code, or 0 when none came in time.
long waitForEvent(PlaybackGraph &graph, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    long code = 0;
    qintptr p1 = 0, p2 = 0;
    while (elapsed.elapsed() < timeoutMs) {
        // Waits in slices of 50 ms, so the total can exceed timeoutMs by about one slice. The
        // parameters are freed here and only the code is handed back.
        if (graph.GetEvent(&code, &p1, &p2, 50) == S_OK) {
            graph.FreeEventParams(code, p1, p2);
            return code;
        }
    }
    return 0;
}

// Stands in for the window that a graph notifies. It counts posted events of type User + 110, the
// type that the tests also pass to SetNotifyWindow; the two must stay the same.
class EventCounter : public QObject {
public:
    int count = 0;
    qintptr lastInstanceData = 0;

protected:
    bool event(QEvent *e) override
    {
        // Other events go to QObject as usual, and the cast below is reached only for the type
        // that the graph was told to post.
        if (e->type() != QEvent::Type(QEvent::User + 110))
            return QObject::event(e);
        ++count;
        lastInstanceData = static_cast<GraphNotifyEvent *>(e)->instanceData();
        return true;
    }
};

// An OGM audio stream header packet: type byte, "audio", format tag, then the little-endian fields.
QByteArray ogmAudioHeader(const char *fourcc, int rate, int bitsPerSample, int channels)
{
    // Filled with zeros, so the bytes that nothing below writes, such as the padding after
    // "audio", are zero.
    QByteArray h(57, '\0');
    h[0] = 0x01;
    memcpy(h.data() + 1, "audio", 5);
    memcpy(h.data() + 9, fourcc, 4);
    // Writes the lowest byte first: 22050 is 0x5622, so the eight bytes at offset 25 become 22 56
    // and six zeros.
    auto put = [&](int offset, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[offset + i] = char((value >> (8 * i)) & 0xff);
    };
    put(13, 56, 4);
    put(17, 10'000'000, 8);
    put(25, quint64(rate), 8);
    put(33, 1, 4);
    put(37, quint64(rate * channels * 2), 4);
    put(41, quint64(bitsPerSample), 2);
    put(45, quint64(channels), 2);
    return h;
}

} // namespace

using TestSupport::spinEventLoop;

class TestPlaybackGraph : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void ogmSamplesPlayWithSound_data();
    void ogmSamplesPlayWithSound();
    void ogmAudioCaps_data();
    void ogmAudioCaps();
    void eventQueueTakesOneEventAtATime();
    void releaseInAnyState_data();
    void releaseInAnyState();

private:
    QTemporaryDir m_dir;
    // A one-second mono tone at 8 kHz, written once by initTestCase and only read by the tests,
    // which makes their order irrelevant.
    QString m_ogg;
};

// Qt Test calls this before any test function, and a failure here keeps the others from running on
// a missing file.
void TestPlaybackGraph::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ogg = m_dir.filePath(QStringLiteral("tone.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(m_ogg, 8000, 1, 1.0, {}, &error), qPrintable(error));
    // Creating a graph initializes GStreamer.
    QVERIFY(PlaybackGraph::create());
}

void TestPlaybackGraph::ogmSamplesPlayWithSound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<double>("seconds");
    QTest::newRow("Vorbis with video and text") << QStringLiteral("xvid-vorbis-text.ogm") << true << 8.0;
    // ogmmerge gave each 576-sample frame of this 22.05 kHz MP3 the granule step of 1152 samples, so the
    // file itself says its sound lasts 16.144 s.
    QTest::newRow("MP3 with video") << QStringLiteral("xvid-mp3.ogm") << true << 16.144;
    QTest::newRow("AC3 with video") << QStringLiteral("xvid-ac3.ogm") << true << 8.0;
    QTest::newRow("PCM, audio only") << QStringLiteral("pcm-audio-only.ogm") << false << 8.0;
}

void TestPlaybackGraph::ogmSamplesPlayWithSound()
{
    QFETCH(QString, file);
    QFETCH(bool, hasVideo);
    QFETCH(double, seconds);
    // Without the variable the path begins at "/ogm/", and the check below fails and prints it.
    const QString path = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/") + file;
    QVERIFY2(QFile::exists(path), qPrintable(path));

    // As fast as the decoders go: the test is about what is decoded, not about the clock.
    EnvOverride audio("QUORVANE_AUDIO_SINK", "fakesink sync=false name=audiotap");
    // Both overrides are in place before the graph is made and last until the function returns.
    // The name given to the audio sink is how the test finds it again below.
    EnvOverride video("QUORVANE_VIDEO_SINK", "fakesink sync=false");
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
    QVERIFY(graph);
    // The text stream may lack an overlay element here; that is a partial render, still a success.
    QVERIFY(graph->RenderFile(path).succeeded());
    // Durations are in 100-ns units: 16.144 s becomes 161,440,000. The tolerance of 1,000,000
    // units is 0.1 s.
    const REFERENCE_TIME expectedDuration = qRound64(seconds * 10'000'000);
    QVERIFY2(qAbs(graph->GetDuration() - expectedDuration) < 1'000'000,
             qPrintable(QString::number(graph->GetDuration())));
    QCOMPARE(graph->audioStreamCount(), 1);
    gint videoStreams = 0;
    g_object_get(graph->pipeline(), "n-video", &videoStreams, nullptr);
    QCOMPARE(videoStreams, hasVideo ? 1 : 0);

    GstElement *sinkBin = nullptr;
    // This call and the two lookups after it each return a new reference, which is why three
    // unrefs follow once the probe is attached. The pipeline keeps the elements alive.
    g_object_get(graph->pipeline(), "audio-sink", &sinkBin, nullptr);
    QVERIFY(sinkBin && GST_IS_BIN(sinkBin));
    GstElement *fakesink = gst_bin_get_by_name(GST_BIN(sinkBin), "audiotap");
    QVERIFY(fakesink);
    GstPad *pad = gst_element_get_static_pad(fakesink, "sink");
    AudioTap tap;
    // Attached before Run, but a rendered graph is already paused, so the sink may have taken its
    // first buffer unseen. The checks below do not depend on that one.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &tap, nullptr);
    gst_object_unref(pad);
    gst_object_unref(fakesink);
    gst_object_unref(sinkBin);

    QCOMPARE(graph->Run(), S_OK);
    QCOMPARE(waitForEvent(*graph, 30000), EC_COMPLETE);
    // Compressed data reaching the sink would be counted as buffers too; only raw caps show that a
    // decoder ran.
    QVERIFY(tap.rawAudio);
    QVERIFY(tap.buffers > 10);
    // Sound to the end, not a few packets.
    QVERIFY2(tap.endNs > qint64((seconds - 0.5) * 1e9), qPrintable(QString::number(tap.endNs)));
    // Released by hand while the tap still exists: tap is declared after graph and would otherwise
    // be destroyed first, with the probe still pointing at it.
    graph.reset();
}

void TestPlaybackGraph::ogmAudioCaps_data()
{
    QTest::addColumn<QString>("inCaps");
    QTest::addColumn<QByteArray>("header");
    // The expected caps are compared whole, so a row must list every field of the result and no
    // others.
    QTest::addColumn<QString>("outCaps"); // empty: refused

    // For PCM the sample size and channel count in the expected caps come from the header packet,
    // as the input caps carry only the tag and the rate.
    QTest::newRow("PCM 16-bit mono")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)8000") << ogmAudioHeader("0001", 8000, 16, 1)
        << QStringLiteral("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, channels=(int)1");
    QTest::newRow("PCM 8-bit stereo")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)11025") << ogmAudioHeader("0001", 11025, 8, 2)
        << QStringLiteral("audio/x-raw, format=(string)U8, layout=(string)interleaved, rate=(int)11025, channels=(int)2");
    QTest::newRow("float 32-bit 6 channels")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0003, rate=(int)48000") << ogmAudioHeader("0003", 48000, 32, 6)
        << QStringLiteral("audio/x-raw, format=(string)F32LE, layout=(string)interleaved, rate=(int)48000, channels=(int)6");
    QTest::newRow("PCM 12-bit")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)8000") << ogmAudioHeader("0001", 8000, 12, 1)
        << QString();
    QTest::newRow("PCM no channels")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)8000") << ogmAudioHeader("0001", 8000, 16, 0)
        << QString();
    QTest::newRow("PCM without a header")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)8000") << QByteArray() << QString();
    // Only the five letters of the type are replaced. The numbers stay those of the valid 16-bit
    // mono row, so the type alone must cause the refusal.
    QTest::newRow("PCM with a video header")
        << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0001, rate=(int)8000")
        << ogmAudioHeader("0001", 8000, 16, 1).replace(1, 5, "video") << QString();
    // A sample size of 0 would make no PCM format, yet it does not matter here: compressed formats
    // get caps without sample size, rate or channels.
    QTest::newRow("MP3") << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0055, rate=(int)22050")
                         << ogmAudioHeader("0055", 22050, 0, 1)
                         << QStringLiteral("audio/mpeg, mpegversion=(int)1, layer=(int)3");
    QTest::newRow("MPEG layer 2") << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0050, rate=(int)44100")
                                  << ogmAudioHeader("0050", 44100, 0, 2)
                                  << QStringLiteral("audio/mpeg, mpegversion=(int)1");
    QTest::newRow("AC3") << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)2000, rate=(int)48000")
                         << ogmAudioHeader("2000", 48000, 2, 2) << QStringLiteral("audio/x-ac3");
    // A complete, plausible header does not help a format tag that the function does not handle.
    QTest::newRow("WMA is not ours") << QStringLiteral("audio/x-ogm-unknown, fourcc=(string)0161, rate=(int)44100")
                                     << ogmAudioHeader("0161", 44100, 16, 2) << QString();
    QTest::newRow("not OGM") << QStringLiteral("audio/x-vorbis, rate=(int)44100") << QByteArray() << QString();
}

void TestPlaybackGraph::ogmAudioCaps()
{
    QFETCH(QString, inCaps);
    QFETCH(QByteArray, header);
    QFETCH(QString, outCaps);

    GstCaps *caps = gst_caps_from_string(inCaps.toUtf8().constData());
    QVERIFY(caps);
    // An empty header means that the caps get no streamheader field at all, not a field with an
    // empty buffer.
    if (!header.isEmpty()) {
        // The streamheader field is an array of buffers, so the packet is wrapped twice: in a
        // buffer value, then in an array that holds this one value.
        GValue array = G_VALUE_INIT;
        GValue value = G_VALUE_INIT;
        g_value_init(&array, GST_TYPE_ARRAY);
        g_value_init(&value, GST_TYPE_BUFFER);
        GstBuffer *buffer = gst_buffer_new_memdup(header.constData(), gsize(header.size()));
        gst_value_set_buffer(&value, buffer);
        // The value took its own reference to the buffer, so the one from its creation is given
        // up. Likewise the array and the structure copy what they are given, and each local value
        // is unset after use.
        gst_buffer_unref(buffer);
        gst_value_array_append_value(&array, &value);
        g_value_unset(&value);
        gst_structure_set_value(gst_caps_get_structure(caps, 0), "streamheader", &array);
        g_value_unset(&array);
    }
    // The structure belongs to caps, so caps may be released only after the call. The result is a
    // separate object that this test owns, or null for a refused format.
    GstCaps *out = QuorvaneGst::ogmAudioOutputCaps(gst_caps_get_structure(caps, 0));
    gst_caps_unref(caps);
    if (outCaps.isEmpty()) {
        QVERIFY(!out);
        return;
    }
    QVERIFY(out);
    GstCaps *expected = gst_caps_from_string(outCaps.toUtf8().constData());
    // Text and comparison are taken before the caps are released, and everything is freed before
    // the final check, because a failing QVERIFY2 returns from the function at once.
    gchar *text = gst_caps_to_string(out);
    const QString actual = QString::fromUtf8(text);
    g_free(text);
    const bool same = gst_caps_is_equal(out, expected);
    gst_caps_unref(expected);
    gst_caps_unref(out);
    QVERIFY2(same, qPrintable(actual));
}

void TestPlaybackGraph::eventQueueTakesOneEventAtATime()
{
    EnvOverride audio("QUORVANE_AUDIO_SINK", "fakesink sync=false");
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
    QVERIFY(graph);
    QCOMPARE(graph->RenderFile(m_ogg), S_OK);
    // Notified by posted message, while the test also polls the queue: each end must show up once
    // in both.
    EventCounter receiver;
    graph->SetNotifyWindow(&receiver, QEvent::Type(QEvent::User + 110), 1);

    // A value no event is expected to have, so the check below shows that a wait without an event
    // leaves the output alone.
    long code = -1;
    qintptr p1 = 0, p2 = 0;
    QCOMPARE(graph->GetEvent(&code, &p1, &p2, 1), E_ABORT);
    QCOMPARE(code, -1);

    graph->Run();
    QCOMPARE(waitForEvent(*graph, 10000), EC_COMPLETE);
    // The queue is empty again: the end was queued once, and waitForEvent took it.
    QCOMPARE(graph->GetEvent(&code, &p1, &p2, 1), E_ABORT);
    // The message is posted, not delivered directly, so the count changes only when the event loop
    // runs.
    spinEventLoop(50);
    QCOMPARE(receiver.count, 1);
    // The 1 is the instance data given to SetNotifyWindow, carried back unchanged.
    QCOMPARE(receiver.lastInstanceData, 1);

    // A second end after a seek back is a second event with its own posted message.
    graph->SetPositions(5'000'000);
    // Playback resumes at 0.5 s of the one-second tone (5,000,000 units of 100 ns), so the end is
    // reached again.
    graph->Run();
    QCOMPARE(waitForEvent(*graph, 10000), EC_COMPLETE);
    spinEventLoop(50);
    QCOMPARE(receiver.count, 2);
}

void TestPlaybackGraph::releaseInAnyState_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("empty") << QStringLiteral("empty");
    QTest::newRow("refused") << QStringLiteral("refused");
    QTest::newRow("paused") << QStringLiteral("paused");
    QTest::newRow("playing") << QStringLiteral("playing");
    QTest::newRow("at the end") << QStringLiteral("end");
    QTest::newRow("in a seek while playing") << QStringLiteral("seeking");
}

// Brings a graph into the named state, drops the last reference and checks that the graph is gone
// and stays silent. Each state goes one step further than the one before it: render, run, then
// wait for the end or seek.
void TestPlaybackGraph::releaseInAnyState()
{
    QFETCH(QString, state);

    // In real time, unlike the event queue test: the one-second tone must still be playing when
    // the "playing" and "seeking" rows release the graph.
    EnvOverride audio("QUORVANE_AUDIO_SINK", "fakesink sync=true");
    EventCounter receiver;
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
    QVERIFY(graph);
    graph->SetNotifyWindow(&receiver, QEvent::Type(QEvent::User + 110), 1);
    if (state == QLatin1String("refused")) {
        // A failed render must leave the graph stopped and still releasable.
        QCOMPARE(graph->RenderFile(m_dir.filePath(QStringLiteral("nothing here.ogg"))), VFW_E_CANNOT_RENDER);
        QCOMPARE(graph->GetState(1), State_Stopped);
    } else if (state != QLatin1String("empty")) {
        QCOMPARE(graph->RenderFile(m_ogg), S_OK);
        QCOMPARE(graph->GetState(1), State_Paused);
        if (state != QLatin1String("paused")) {
            graph->Run();
            // The change to running may take a moment, so up to a second is allowed for it,
            // against 1 ms for the states above that must already be reached.
            QCOMPARE(graph->GetState(1000), State_Running);
        }
        // The tone lasts 1 s, so after 1.5 s it has ended. Nobody takes the event, so the graph is
        // released with it still queued.
        if (state == QLatin1String("end"))
            QThread::msleep(1500);
        if (state == QLatin1String("seeking")) {
            const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
            // Sent straight to the pipeline and not waited for, so the release can come while the
            // flush and the new preroll are still going on.
            gst_element_seek_simple(graph->pipeline(), GST_FORMAT_TIME, flags, 500 * GST_MSECOND);
        }
    }
    // Tells whether the graph was really destroyed: a reference held elsewhere, for example by a
    // callback, would keep it from expiring.
    const std::weak_ptr<PlaybackGraph> weak = graph;
    graph.reset();
    QVERIFY(weak.expired());
    // Whatever was posted before the release is delivered; nothing comes after it.
    QCoreApplication::sendPostedEvents(&receiver);
    const int delivered = receiver.count;
    // None or one, depending on whether the tone had ended before the release; it can end only
    // once here.
    QVERIFY(delivered <= 1);
    // Gives a late message from another thread 300 ms to arrive. The receiver outlives the graph,
    // so such a message would be counted.
    spinEventLoop(300);
    QCOMPARE(receiver.count, delivered);
}

// Runs with a core application only, so no display is needed, while the event loop that delivers
// the posted messages is still there.
QTEST_GUILESS_MAIN(TestPlaybackGraph)
#include "tst_playbackgraph.moc"
