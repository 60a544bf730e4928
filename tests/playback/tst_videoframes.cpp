// The playback graph's own video sink: the pictures of a video reach the program, the one after a seek is the
// frame at the new position, notices are posted once per untaken picture, and what a file without video or
// without a video decoder reports.

#include "fixtures/VorbisFixture.h"
#include "playback/PlaybackGraph.h"
#include "support/TestSupport.h"
#include "support/VideoPattern.h"

#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

namespace {

// Unsets or sets an environment variable for the lifetime of the object.
class EnvScope {
public:
    EnvScope(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvScope(const EnvScope &) = delete;
    EnvScope &operator=(const EnvScope &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Counts the notices of new pictures.
class NoticeCounter : public QObject {
public:
    static constexpr QEvent::Type Type = static_cast<QEvent::Type>(QEvent::User + 111);
    int notices = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == Type) {
            ++notices;
            return true;
        }
        return QObject::event(event);
    }
};

int frameNumberOf(const TVideoFrame &frame)
{
    return VideoPattern::read([&](double x, double y) {
        const int px = qBound(0, int(x * frame.width), frame.width - 1);
        const int py = qBound(0, int(y * frame.height), frame.height - 1);
        const auto *p = reinterpret_cast<const uchar *>(frame.pixels.constData()) + py * frame.stride + px * 4;
        return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
    });
}

// Takes the decoders of a format out of use while it lives (a pipeline made then finds none), and puts them
// back with their ranks.
class DecodersAway {
public:
    explicit DecodersAway(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            if (GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), name)) {
                m_ranks.append({feature, gst_plugin_feature_get_rank(feature)});
                gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            }
        }
    }
    ~DecodersAway()
    {
        for (const auto &[feature, rank] : m_ranks) {
            gst_plugin_feature_set_rank(feature, rank);
            gst_object_unref(feature);
        }
    }
    DecodersAway(const DecodersAway &) = delete;
    DecodersAway &operator=(const DecodersAway &) = delete;
    bool any() const { return !m_ranks.isEmpty(); }

private:
    QList<std::pair<GstPluginFeature *, guint>> m_ranks;
};

} // namespace

class TestVideoFrames : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString videoFile(const QString &name, const VideoPattern::Options &options)
    {
        const QString path = m_dir.filePath(name);
        if (QFile::exists(path))
            return path;
        QString error;
        if (!VideoPattern::write(path, options, &error)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void pictureAfterSeekIsTheFrameThere_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<QSize>("sampleAspect");
        QTest::addColumn<bool>("withSound");
        QTest::addColumn<QSize>("display");
        // GStreamer's Ogg demuxer takes an OGM video page's granule (ogmmerge: the number of its last frame,
        // from 0) as that frame's end: the player shows frame n from (n + 1) / fps, one frame later than the
        // count of frames (and ffmpeg) says. Theora frames start at n / fps.
        QTest::addColumn<int>("framesLate");
        QTest::newRow("Theora") << int(VideoPattern::Container::Theora) << QSize(1, 1) << false << QSize(192, 144) << 0;
        QTest::newRow("Theora with Vorbis") << int(VideoPattern::Container::Theora) << QSize(1, 1) << true
                                            << QSize(192, 144) << 0;
        QTest::newRow("Theora, wide pixels") << int(VideoPattern::Container::Theora) << QSize(2, 1) << false
                                             << QSize(384, 144) << 0;
        QTest::newRow("OGM, MPEG-4 with MP3") << int(VideoPattern::Container::Ogm) << QSize(1, 1) << true
                                              << QSize(192, 144) << 1;
    }
    void pictureAfterSeekIsTheFrameThere()
    {
        QFETCH(int, container);
        QFETCH(QSize, sampleAspect);
        QFETCH(bool, withSound);
        QFETCH(QSize, display);
        QFETCH(int, framesLate);
        VideoPattern::Options options;
        options.container = VideoPattern::Container(container);
        options.sampleAspect = sampleAspect;
        options.withSound = withSound;
        const QString path = videoFile(QStringLiteral("%1-%2x%3-%4.%5")
                                           .arg(container)
                                           .arg(sampleAspect.width())
                                           .arg(sampleAspect.height())
                                           .arg(withSound)
                                           .arg(container == int(VideoPattern::Container::Ogm) ? QStringLiteral("ogm") : QStringLiteral("ogv")),
                                       options);
        QVERIFY(!path.isEmpty());

        EnvScope noVideoSink("QUORVANE_VIDEO_SINK", nullptr);
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        QVERIFY(graph->RenderFile(path).succeeded());
        // The pictures go to the program: the sink is ours, no sink that opens a window of its own.
        GstElement *sink = nullptr;
        g_object_get(graph->pipeline(), "video-sink", &sink, nullptr);
        QVERIFY(sink);
        GstElementFactory *factory = gst_element_get_factory(sink);
        QCOMPARE(QByteArray(factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : ""),
                 QByteArray("appsink"));
        gst_object_unref(sink);

        const std::shared_ptr<IPlaybackVideo> video = graph->QueryVideo();
        QVERIFY(video);
        QCOMPARE(video->kind(), IPlaybackVideo::Kind::Frames);
        QCOMPARE(video->displaySize(), display);
        TVideoFrame frame = video->takeFrame();
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.width, options.width);
        QCOMPARE(frame.height, options.height);
        QCOMPARE(frameNumberOf(frame), 0);

        // Between key frames (every 3 s) as well as on one, forwards and back: the paused picture is the frame
        // that covers the position, decoded from the key frame before it.
        const double positions[] = {2.35, 0.95, 3.0, 4.71, 1.0};
        for (const double seconds : positions) {
            const quint64 before = frame.serial;
            const REFERENCE_TIME t = qRound64(seconds * 10'000'000);
            graph->SetPositions(t);
            QTRY_VERIFY_WITH_TIMEOUT((frame = video->takeFrame()).serial != before, 10000);
            const int slot = int(seconds * options.fps + 1e-9); // the frame period that holds the position
            QCOMPARE(frameNumberOf(frame), slot - framesLate);
            // Its time is where the seek put it, within that period.
            QVERIFY2(frame.time >= REFERENCE_TIME(slot) * 10'000'000 / options.fps && frame.time <= t,
                     qPrintable(QString::number(frame.time)));
        }
    }

    void oneNoticePerUntakenPicture()
    {
        const QString path = videoFile(QStringLiteral("notices.ogv"), {});
        QVERIFY(!path.isEmpty());
        EnvScope noVideoSink("QUORVANE_VIDEO_SINK", nullptr);
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        QVERIFY(graph->RenderFile(path).succeeded());
        const std::shared_ptr<IPlaybackVideo> video = graph->QueryVideo();
        QVERIFY(video);

        NoticeCounter counter;
        // The preroll picture waits already: its notice comes at once.
        video->setFrameReceiver(&counter, NoticeCounter::Type);
        QTRY_COMPARE(counter.notices, 1);
        // Pictures that arrive before the last one is taken add none.
        graph->SetPositions(20'000'000);
        graph->SetPositions(30'000'000);
        QCoreApplication::processEvents();
        QCOMPARE(counter.notices, 1);
        const TVideoFrame frame = video->takeFrame();
        QCOMPARE(frameNumberOf(frame), 30);
        graph->SetPositions(10'000'000);
        QTRY_COMPARE(counter.notices, 2);
        QCOMPARE(frameNumberOf(video->takeFrame()), 10);

        // Paused, nothing more arrives: no picture, no notice, nothing to do.
        QTest::qWait(300);
        QCOMPARE(counter.notices, 2);
        QCOMPARE(video->takeFrame().serial, frame.serial + 1);

        // Playing, the pictures come (each noticed once it is taken).
        QVERIFY(graph->Run().succeeded());
        for (int taken = 0; taken < 3; ++taken) {
            const int seen = counter.notices;
            QTRY_VERIFY_WITH_TIMEOUT(counter.notices > seen, 10000);
            video->takeFrame();
        }
        QVERIFY(graph->Pause().succeeded());

        // Unregistered, the receiver hears nothing more, and the graph goes without it.
        video->setFrameReceiver(nullptr, QEvent::None);
        const int before = counter.notices;
        graph->SetPositions(0);
        QCoreApplication::processEvents();
        QCOMPARE(counter.notices, before);
    }

    void fileWithoutVideoHasNoPictures()
    {
        const QString path = m_dir.filePath(QStringLiteral("sound.ogg"));
        QVERIFY(writeVorbisFixture(path, 44100, 2, 2.0));
        EnvScope noVideoSink("QUORVANE_VIDEO_SINK", nullptr);
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        QCOMPARE(graph->RenderFile(path), S_OK);
        const std::shared_ptr<IPlaybackVideo> video = graph->QueryVideo();
        QVERIFY(video);
        QCOMPARE(video->kind(), IPlaybackVideo::Kind::None);
        QVERIFY(video->displaySize().isEmpty());
        QVERIFY(video->takeFrame().isNull());
    }

    void videoSinkFromTheEnvironmentTakesThePictures()
    {
        const QString path = videoFile(QStringLiteral("notices.ogv"), {});
        QVERIFY(!path.isEmpty());
        EnvScope sink("QUORVANE_VIDEO_SINK", "fakesink sync=true name=testsink");
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        QVERIFY(graph->RenderFile(path).succeeded());
        QVERIFY(!graph->QueryVideo());
        GstElement *bin = nullptr;
        g_object_get(graph->pipeline(), "video-sink", &bin, nullptr);
        QVERIFY(bin && GST_IS_BIN(bin));
        GstElement *fake = gst_bin_get_by_name(GST_BIN(bin), "testsink");
        QVERIFY(fake);
        gst_object_unref(fake);
        gst_object_unref(bin);
    }

    void videoWithoutDecoder()
    {
        VideoPattern::Options options;
        options.withSound = true;
        const QString path = videoFile(QStringLiteral("undecodable.ogv"), options);
        QVERIFY(!path.isEmpty());
        EnvScope noVideoSink("QUORVANE_VIDEO_SINK", nullptr);
        gst_init(nullptr, nullptr);
        const DecodersAway away{"theoradec", "avdec_theora"};
        QVERIFY(away.any());
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        // The sound plays; the picture has no decoder.
        QCOMPARE(graph->RenderFile(path), VFW_S_PARTIAL_RENDER);
        QCOMPARE(graph->audioStreamCount(), 1);
        const std::shared_ptr<IPlaybackVideo> video = graph->QueryVideo();
        QVERIFY(video);
        QCOMPARE(video->kind(), IPlaybackVideo::Kind::NoDecoder);
        QVERIFY(video->takeFrame().isNull());
    }

    // The video interface shares the graph's ownership: the graph lives while it is held, and goes with it.
    void videoHoldsTheGraph()
    {
        const QString path = videoFile(QStringLiteral("notices.ogv"), {});
        QVERIFY(!path.isEmpty());
        EnvScope noVideoSink("QUORVANE_VIDEO_SINK", nullptr);
        std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create();
        QVERIFY(graph);
        QVERIFY(graph->RenderFile(path).succeeded());
        std::weak_ptr<PlaybackGraph> weak = graph;
        std::shared_ptr<IPlaybackVideo> video = graph->QueryVideo();
        NoticeCounter counter;
        video->setFrameReceiver(&counter, NoticeCounter::Type);
        graph.reset();
        QVERIFY(!weak.expired());
        QVERIFY(!video->takeFrame().isNull());
        video.reset();
        QVERIFY(weak.expired());
    }
};

QTEST_GUILESS_MAIN(TestVideoFrames)
#include "tst_videoframes.moc"
