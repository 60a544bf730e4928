// The picture of a video inside the main window: the frame after a seek, the fit with the picture's aspect,
// no window of its own, the window's height with and without a picture.

#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "settings/StoredSettings.h"
#include "support/UiTestSupport.h"
#include "support/VideoPattern.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/SizeConstraints.h"
#include "ui/TrackBar.h"
#include "ui/VideoView.h"
#include "ui/ViewArea.h"

#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int luminance(QRgb rgb) { return (qRed(rgb) * 299 + qGreen(rgb) * 587 + qBlue(rgb) * 114) / 1000; }

// The frame number drawn into the part `picture` of a grab.
int frameNumberIn(const QImage &grab, const QRect &picture)
{
    return VideoPattern::read([&](double x, double y) {
        return luminance(grab.pixel(picture.x() + int(x * picture.width()), picture.y() + int(y * picture.height())));
    });
}

// The bounds of everything in the grab that is not black: where the picture was painted.
QRect paintedPicture(const QImage &grab)
{
    QRect bounds;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            if (luminance(grab.pixel(x, y)) > 20)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QImage grabOf(QWidget *widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

class TestVideoView : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_media;

    QString mediaFile(const QString &name, const VideoPattern::Options &options)
    {
        const QString path = m_media.filePath(name);
        if (QFile::exists(path))
            return path;
        QString error;
        if (!VideoPattern::write(path, options, &error)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        return path;
    }
    QString soundFile()
    {
        const QString path = m_media.filePath(QStringLiteral("sound.ogg"));
        if (!QFile::exists(path) && !writeVorbisFixture(path, 44100, 2, 3.0))
            return {};
        return path;
    }
    static void open(TQuorvaneMain &window, const QString &file)
    {
        window.OpenDialog->FileName = file;
        window.OpenExecute();
    }
    // Waits until the view shows a picture other than `serial`.
    static bool waitForNewPicture(TVideoView *view, quint64 serial)
    {
        QSignalSpy shown(view, &TVideoView::frameShown);
        return view->frame().serial != serial || shown.wait(10000);
    }

private slots:
    void initTestCase()
    {
        ConfigDirectory::setOverride(m_config.path());
        // The window's own picture, not the sink the other tests put in its place.
        qunsetenv("QUORVANE_VIDEO_SINK");
    }

    void pictureAfterSeekIsTheFrameThere_data()
    {
        QTest::addColumn<int>("container");
        // GStreamer shows an OGM video frame one frame period later than its number says (see the playback
        // graph's tests).
        QTest::addColumn<int>("framesLate");
        QTest::newRow("Theora with Vorbis") << int(VideoPattern::Container::Theora) << 0;
        QTest::newRow("OGM, MPEG-4 with MP3") << int(VideoPattern::Container::Ogm) << 1;
    }
    void pictureAfterSeekIsTheFrameThere()
    {
        QFETCH(int, container);
        QFETCH(int, framesLate);
        VideoPattern::Options options;
        options.container = VideoPattern::Container(container);
        options.withSound = true;
        const QString file = mediaFile(QStringLiteral("seek%1.%2").arg(container).arg(container ? QStringLiteral("ogm")
                                                                                               : QStringLiteral("ogv")),
                                       options);
        QVERIFY(!file.isEmpty());

        TestSupport::ErrorRecorder errors;
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open(window, file);
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(window.ViewArea->isVideoShown());
        TVideoView *view = window.VideoView;
        QVERIFY(view->isVisible());
        QVERIFY(waitForNewPicture(view, 0));

        // No window of its own: the main window is the only one.
        QCOMPARE(QGuiApplication::topLevelWindows().size(), 1);
        QCOMPARE(QGuiApplication::topLevelWindows().first(), window.windowHandle());

        // The way the trackbar, the Go commands and Go to time move: SeekTo.
        for (const double seconds : {2.35, 0.95, 4.6, 3.05}) {
            const quint64 before = view->frame().serial;
            window.State.SeekTo(qRound64(seconds * 10'000'000));
            QVERIFY(waitForNewPicture(view, before));
            const QImage grab = grabOf(view);
            const int slot = int(seconds * options.fps + 1e-9);
            QCOMPARE(frameNumberIn(grab, view->pictureRect()), slot - framesLate);
        }

        // Playing and paused again, the picture is the one at the position where it stopped.
        QVERIFY(window.Play->execute());
        QTRY_VERIFY_WITH_TIMEOUT(window.State.Current > 33'000'000, 10000);
        QVERIFY(window.Stop->execute());
        QCoreApplication::processEvents();
        const QImage grab = grabOf(view);
        const int shown = frameNumberIn(grab, view->pictureRect());
        const int atPosition = int(window.State.Current * options.fps / 10'000'000) - framesLate;
        QVERIFY2(shown == atPosition || shown == atPosition - 1,
                 qPrintable(QStringLiteral("frame %1 at %2").arg(shown).arg(window.State.Current)));
    }

    void pictureFitsWithItsAspect_data()
    {
        QTest::addColumn<QSize>("sampleAspect");
        QTest::addColumn<QSize>("windowSize");
        for (const QSize aspect : {QSize(1, 1), QSize(2, 1)}) {
            const QByteArray pixels = aspect == QSize(1, 1) ? "square pixels" : "wide pixels";
            for (const QSize size : {QSize(700, 650), QSize(1100, 420), QSize(760, 360), QSize(900, 900)})
                QTest::newRow(pixels + ", " + QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()))
                    << aspect << size;
        }
    }
    void pictureFitsWithItsAspect()
    {
        QFETCH(QSize, sampleAspect);
        QFETCH(QSize, windowSize);
        VideoPattern::Options options;
        options.sampleAspect = sampleAspect;
        const QString file = mediaFile(QStringLiteral("fit%1.ogv").arg(sampleAspect.width()), options);
        QVERIFY(!file.isEmpty());
        const QSize display(options.width * sampleAspect.width() / sampleAspect.height(), options.height);

        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open(window, file);
        TVideoView *view = window.VideoView;
        QVERIFY(waitForNewPicture(view, 0));
        // Frame 31 has light stripes out to the right edge but one, and dark grey ones: all stands out from black.
        window.State.SeekTo(31 * 10'000'000 / options.fps);
        QTRY_COMPARE(frameNumberIn(grabOf(view), view->pictureRect()), 31);

        QVERIFY(window.AllowResize->execute());
        window.resize(windowSize);
        QTRY_COMPARE(window.size(), windowSize);
        QCoreApplication::processEvents();
        const QRect area = view->rect();
        QVERIFY(area.height() > 40);
        const QRect expected = TVideoView::fitRect(display, area);
        const QRect painted = paintedPicture(grabOf(view));
        // As large as fits: it spans the view's width or its height.
        QVERIFY2(expected.width() == area.width() || expected.height() == area.height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(expected.width()).arg(expected.height())
                                .arg(area.width()).arg(area.height())));
        QCOMPARE(view->pictureRect(), expected);
        // Painted where it should be (the scaling may blur the outermost pixel row into the black).
        for (const auto &[got, want] : {std::pair{painted.left(), expected.left()}, {painted.top(), expected.top()},
                                        {painted.right(), expected.right()}, {painted.bottom(), expected.bottom()}})
            QVERIFY2(qAbs(got - want) <= 1, qPrintable(QStringLiteral("painted %1,%2 %3x%4, expected %5,%6 %7x%8")
                                                           .arg(painted.x()).arg(painted.y())
                                                           .arg(painted.width()).arg(painted.height())
                                                           .arg(expected.x()).arg(expected.y())
                                                           .arg(expected.width()).arg(expected.height())));
        // Its aspect is the picture's display aspect.
        QVERIFY(qAbs(double(painted.width()) / painted.height() - double(display.width()) / display.height()) < 0.02);
        QCOMPARE(frameNumberIn(grabOf(view), view->pictureRect()), 31);
    }

    // A video grows the window by the picture's height at the window's width, within the screen; the height
    // stays locked unless Allow Resize is on; Close gives the height back.
    void videoGrowsTheWindowAndCloseShrinksIt()
    {
        VideoPattern::Options options;
        options.sampleAspect = QSize(2, 1); // a wide picture, which fits the test screen
        const QString file = mediaFile(QStringLiteral("fit2.ogv"), options);
        QVERIFY(!file.isEmpty());
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.size();
        QCOMPARE(before, window.designSize());
        open(window, file);
        const int needed = (window.width() * 144 + 192) / 384;
        const int room = window.screen()->availableGeometry().height() - before.height();
        const int grown = window.height() - before.height();
        QCOMPARE(grown, std::min(needed, room));
        QCOMPARE(window.width(), before.width());
        QTRY_VERIFY(window.VideoView->height() > 0);
        // The picture takes the height it grew by; the waveform's place keeps its own.
        QCOMPARE(window.ViewArea->waveformView()->height(), TViewArea::DefaultWaveformHeight);
        QCOMPARE(window.VideoView->height(), grown);
        window.AllowResize->update();
        QVERIFY(!window.AllowResize->isChecked());
        window.resize(window.width(), window.height() + 50);
        QCOMPARE(window.height(), before.height() + grown);

        QVERIFY(window.Close->execute());
        QVERIFY(!window.ViewArea->isVideoShown());
        QCOMPARE(window.size(), before);
        window.resize(window.width(), window.height() + 50);
        QCOMPARE(window.height(), before.height());
    }

    // A window low on the screen moves up as far as the picture needs.
    void grownWindowStaysOnTheScreen()
    {
        const QString file = mediaFile(QStringLiteral("fit2.ogv"), [] {
            VideoPattern::Options options;
            options.sampleAspect = QSize(2, 1);
            return options;
        }());
        QVERIFY(!file.isEmpty());
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        window.move(available.left() + 10, available.bottom() - window.frameGeometry().height() - 5);
        const QPoint before = window.pos();
        open(window, file);
        QVERIFY(window.height() > window.designSize().height());
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width())
                                .arg(window.height())));
        QCOMPARE(window.x(), before.x());
        QVERIFY(window.y() < before.y());
        // Closed, it goes back where it was.
        QVERIFY(window.Close->execute());
        QCOMPARE(window.pos(), before);
        QCOMPARE(window.size(), window.designSize());
        // Moved by the user in between, it stays where the user put it.
        open(window, file);
        window.move(window.x() + 5, window.y() + 3);
        const QPoint moved = window.pos();
        QVERIFY(window.Close->execute());
        QCOMPARE(window.pos(), moved);
    }

    // Closing the window with a video open stores the window as it is without the picture, so that the next
    // start (and a sound file) gets the height of the bars and the views, not the picture's.
    void closeWithVideoStoresTheWindowWithoutIt()
    {
        QTemporaryDir config;
        ConfigDirectory::setOverride(config.path());
        const auto restore = qScopeGuard([this] { ConfigDirectory::setOverride(m_config.path()); });
        const QString file = mediaFile(QStringLiteral("fit1.ogv"), {});
        QVERIFY(!file.isEmpty());
        QRect without;
        {
            TQuorvaneMain window;
            window.move(30, 20);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(window.width() + 40, window.height()); // a width of the user's own
            without = window.frameGeometry();
            open(window, file);
            QVERIFY(window.frameGeometry().height() > without.height());
            window.close();
        }
        const StoredSettings::Loaded stored = StoredSettings::load(config.path());
        QVERIFY(stored.keyFound);
        QCOMPARE(stored.height.value_or(-1), without.height());
        QCOMPARE(stored.width.value_or(-1), without.width());
        QCOMPARE(stored.top.value_or(-1), without.top());
        QCOMPARE(stored.left.value_or(-1), without.left());

        TQuorvaneMain again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.frameGeometry(), without);
    }

    void soundOnlyFileShowsNoVideoArea()
    {
        const QString sound = soundFile();
        QVERIFY(!sound.isEmpty());
        const QString video = mediaFile(QStringLiteral("fit1.ogv"), {});
        QVERIFY(!video.isEmpty());
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.size();

        open(window, sound);
        QVERIFY(window.State.IsFileOpen());
        QVERIFY(!window.ViewArea->isVideoShown());
        QVERIFY(!window.VideoView->isVisible());
        QCOMPARE(window.size(), before);
        // The waveform's place takes the whole view column.
        QCOMPARE(window.ViewArea->waveformView()->height(), window.ViewArea->height());

        // After a video, a sound file takes the picture away and the height it had.
        open(window, video);
        QVERIFY(window.ViewArea->isVideoShown());
        QVERIFY(window.height() > before.height());
        open(window, sound);
        QVERIFY(!window.ViewArea->isVideoShown());
        QVERIFY(window.VideoView->picture().isNull());
        QCOMPARE(window.size(), before);
    }

    // The bars keep their heights in a taller window: the views take the height, the toolbar stays just
    // above the status bar.
    void viewsTakeTheHeight()
    {
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int toolBarHeight = window.ToolBar->height();
        const int trackHeight = window.TrackBar->height();
        const int viewHeight = window.ViewArea->height();
        QVERIFY(viewHeight >= TViewArea::DefaultWaveformHeight);
        QVERIFY(window.AllowResize->execute());
        window.resize(window.width(), window.height() + 200);
        QTRY_COMPARE(window.ViewArea->height(), viewHeight + 200);
        QCOMPARE(window.ToolBar->height(), toolBarHeight);
        QCOMPARE(window.TrackBar->height(), trackHeight);
        const QPoint toolBarBottom = window.ToolBar->mapTo(&window, QPoint(0, window.ToolBar->height()));
        QCOMPARE(toolBarBottom.y(), window.StatusBar->geometry().top());
        QVERIFY(window.ViewArea->geometry().bottom() < window.TrackBar->mapTo(&window, QPoint(0, 0)).y());
    }

    // Releasing the graph at Close is not held up by the view, and a notice of a released graph is harmless.
    void closeReleasesTheGraph()
    {
        const QString file = mediaFile(QStringLiteral("fit1.ogv"), {});
        QVERIFY(!file.isEmpty());
        TQuorvaneMain window;
        window.show();
        open(window, file);
        QVERIFY(waitForNewPicture(window.VideoView, 0));
        std::weak_ptr<IPlaybackGraph> graph = window.State.Graph;
        window.State.SeekTo(20'000'000); // a notice may be on its way
        QVERIFY(window.Close->execute());
        QVERIFY(graph.expired());
        QCoreApplication::processEvents();
        QVERIFY(window.VideoView->picture().isNull());
    }
};

QTEST_MAIN(TestVideoView)
#include "tst_videoview.moc"
