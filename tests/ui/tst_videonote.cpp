// A video that no installed decoder reads: the window says so where the picture would be, and the sound
// plays. The test runs with GStreamer's Theora decoders out of use (GST_PLUGIN_FEATURE_RANK, set by CTest).

#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "support/VideoPattern.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/VideoView.h"
#include "ui/ViewArea.h"

#include <QTemporaryDir>
#include <QtTest>

class TestVideoNote : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Holds the generated media files and is removed together with the test object.
    QTemporaryDir m_media;

private slots:
    void initTestCase()
    {
        ConfigDirectory::setOverride(m_config.path());
        // Must be unset before a window opens a file, so that the window shows the video itself
        // and not a sink chosen through the environment.
        qunsetenv("QUORVANE_VIDEO_SINK");
        // Without this ranking an installed Theora decoder could read the file and no note would
        // appear. A failure here makes QtTest skip the tests, so the cause is plain.
        QVERIFY(qEnvironmentVariable("GST_PLUGIN_FEATURE_RANK").contains(QLatin1String("theoradec:NONE")));
    }

    void noDecoderShowsTheNote()
    {
        VideoPattern::Options options;
        options.withSound = true;
        const QString file = m_media.filePath(QStringLiteral("undecodable.ogv"));
        QString error;
        QVERIFY2(VideoPattern::write(file, options, &error), qPrintable(error));

        // Created before the window, so that it is already recording when the file is opened; a
        // missing video decoder must not be reported as an error.
        TestSupport::ErrorRecorder errors;
        TQuorvaneMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.size();
        window.OpenDialog->FileName = file;
        window.OpenExecute();
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(window.State.IsFileOpen());
        QVERIFY(window.ViewArea->isVideoShown());
        TVideoView *view = window.VideoView;
        QCOMPARE(view->note(), Texts::noVideoDecoder());
        QVERIFY(view->picture().isNull());
        // The layout may need a pass of the event loop to give the view its height, hence the
        // wait.
        QTRY_VERIFY(view->height() >= view->minimumSizeHint().height());
        QVERIFY(window.height() > before.height());
        // The note is painted: the view is not one colour.
        const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The corner pixel stands for the background, and the search stops at the first pixel that
        // differs from it.
        const QRgb background = grab.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < grab.height() && !drawn; ++y)
            for (int x = 0; x < grab.width() && !drawn; ++x)
                drawn = grab.pixel(x, y) != background;
        QVERIFY(drawn);
        // The sound plays.
        QVERIFY(window.Play->execute());
        QTRY_VERIFY_WITH_TIMEOUT(window.State.GetPlayState() == State_Running, 10000);
        QVERIFY(window.Stop->execute());

        // Close must undo what opening did: hide the video area, clear the note and give the
        // window back its earlier size.
        QVERIFY(window.Close->execute());
        QVERIFY(!window.ViewArea->isVideoShown());
        QVERIFY(view->note().isEmpty());
        QCOMPARE(window.size(), before);
    }

    // The window is never shown here, so isVideoShown has to be right without any painting or
    // layout on screen.
    void soundFileShowsNoNote()
    {
        const QString file = m_media.filePath(QStringLiteral("sound.ogg"));
        QVERIFY(writeVorbisFixture(file, 44100, 2, 2.0));
        TQuorvaneMain window;
        window.OpenDialog->FileName = file;
        window.OpenExecute();
        QVERIFY(window.State.IsFileOpen());
        QVERIFY(!window.ViewArea->isVideoShown());
        QVERIFY(window.VideoView->note().isEmpty());
    }
};

QTEST_MAIN(TestVideoNote)
#include "tst_videonote.moc"
