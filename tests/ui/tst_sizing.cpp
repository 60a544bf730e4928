/*
 * Checks how the main window's size and place are limited, first through SizeConstraints alone and
 * then through a whole TQuorvaneMain. The table-driven tests at the start feed rectangles and
 * limit steps to SizeConstraints and compare what comes back. The later ones execute the window's
 * commands and then call resize, so a limit shows as the size the window really takes. The tests
 * share one temporary settings directory, which has to be in place before the first window is
 * built. The last tests toggle Always On Top and check that drops and the end of playback still
 * arrive.
 */
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/ExplorerDrop.h"
#include "ui/QuorvaneMain.h"
#include "ui/SizeConstraints.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class TestSizing : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    // findChild searches the window's descendants and gives null if there is no such dialog, so
    // callers test the pointer before using it.
    static TCustomizeDlg *customizeDialog(TQuorvaneMain &window)
    {
        return window.findChild<TCustomizeDlg *>();
    }
    // The update comes first so that isChecked tells the window's state now. This is how the tests
    // see Allow Resize become checked or unchecked when the dialog, not the command, changed the
    // state.
    static bool checkedAfterUpdate(TCommand *command)
    {
        command->update();
        return command->isChecked();
    }

private slots:
    void initTestCase() { ConfigDirectory::setOverride(m_config.path()); } // the store stays empty

    // Stored bounds are brought onto the screen that holds most of them, or else the nearest one.
    void placeOnScreens_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("placed");
        // Two screens side by side: 1920x1080 at 0,0 and 1280x1024 at 1920,0.
        QTest::newRow("on a screen: unchanged") << QRect(100, 100, 500, 160) << QRect(100, 100, 500, 160);
        QTest::newRow("on the second screen") << QRect(2000, 50, 500, 160) << QRect(2000, 50, 500, 160);
        QTest::newRow("across both: stays") << QRect(1700, 10, 500, 160) << QRect(1700, 10, 500, 160);
        // Neither screen holds a part of this one, so it moves to the nearer screen, and only as
        // far as needed: the second screen ends at 1920 + 1280 = 3200, so left becomes 3200 - 500
        // = 2700 while top stays 300.
        QTest::newRow("far right, off both") << QRect(9000, 300, 500, 160) << QRect(2700, 300, 500, 160);
        QTest::newRow("far left and up") << QRect(-5000, -900, 500, 160) << QRect(0, 0, 500, 160);
        QTest::newRow("below the small screen") << QRect(2300, 1500, 500, 160) << QRect(2300, 864, 500, 160);
        // Distance counts in a straight line. To the big screen it is 180 across and 420 down,
        // about 457; to the small one 476 straight down. The big one wins, although 180 + 420 =
        // 600 would be more than 476. The result is then 1920 - 500 = 1420 and 1080 - 160 = 920.
        QTest::newRow("below the corner, nearer the big one") << QRect(2100, 1500, 500, 160) << QRect(1420, 920, 500, 160);
        // Touches neither screen: it lies 80 to the right of the big one and 26 below the small
        // one. The small one is nearer, so only top changes, to 1024 - 160 = 864.
        QTest::newRow("beside the small screen, under the big one's bottom") << QRect(2000, 1050, 500, 160) << QRect(2000, 864, 500, 160);
        // A size larger than the screen is cut to the screen's, and left must then be 0 for the
        // full 1920 to fit; the height and top already fit and stay.
        QTest::newRow("huge width on the first") << QRect(10, 10, 100000, 160) << QRect(0, 10, 1920, 160);
        QTest::newRow("huge both, off screen") << QRect(50000, 50000, 70000, 90000) << QRect(1920, 0, 1280, 1024);
        QTest::newRow("partly off the bottom") << QRect(300, 1000, 500, 160) << QRect(300, 920, 500, 160);
    }
    void placeOnScreens()
    {
        QFETCH(QRect, stored);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QTEST(SizeConstraints::placeOnScreens(stored, screens), "placed");
        // With no screens to choose from, the rectangle must come back unchanged.
        QCOMPARE(SizeConstraints::placeOnScreens(stored, {}), stored);
    }

    // Setting one limit keeps its pair consistent; 0 means no limit.
    void constraintsStayConsistent_data()
    {
        QTest::addColumn<QString>("steps"); // "minH=100 maxH=50 ..."
        QTest::addColumn<QString>("result"); // minH maxH minW maxW
        QTest::newRow("max below min lowers min") << "minH=100 maxH=50" << "50 50 0 0";
        QTest::newRow("min above max raises max") << "maxH=80 minH=120" << "120 120 0 0";
        QTest::newRow("max 0 leaves min") << "minH=100 maxH=0" << "100 0 0 0";
        QTest::newRow("min above unlimited max") << "minH=300" << "300 0 0 0";
        QTest::newRow("max above min") << "minH=100 maxH=150" << "100 150 0 0";
        QTest::newRow("widths: max below min") << "minW=400 maxW=300" << "0 0 300 300";
        QTest::newRow("widths: min above max") << "maxW=300 minW=500" << "0 0 500 500";
        QTest::newRow("negative is no limit") << "minW=-5" << "0 0 0 0";
        // Limits are cleared one at a time, minimum before maximum; clearing one must not bring
        // its partner back.
        QTest::newRow("unlock order") << "minH=100 maxH=100 minW=400 minH=0 maxH=0 minW=0 maxW=0" << "0 0 0 0";
    }
    void constraintsStayConsistent()
    {
        QFETCH(QString, steps);
        QWidget window;
        SizeConstraints size(&window);
        // Steps run from left to right, and the later one wins a conflict: minH=100 then maxH=50
        // ends as 50 and 50. The last branch takes whatever is not minH, maxH or minW as maxW, so
        // keys in the table must be spelt exactly.
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QStringList kv = step.split(QLatin1Char('='));
            const int v = kv[1].toInt();
            if (kv[0] == QLatin1String("minH"))
                size.setMinHeight(v);
            else if (kv[0] == QLatin1String("maxH"))
                size.setMaxHeight(v);
            else if (kv[0] == QLatin1String("minW"))
                size.setMinWidth(v);
            else
                size.setMaxWidth(v);
        }
        const QString result = QStringLiteral("%1 %2 %3 %4")
                                   .arg(size.minHeight())
                                   .arg(size.maxHeight())
                                   .arg(size.minWidth())
                                   .arg(size.maxWidth());
        QTEST(result, "result");
        // What Qt enforces follows: the window is corrected into the limits.
        window.resize(10, 10);
        // Limits of 0 are skipped, since they promise no particular size. After "minH=100 maxH=50"
        // the requested height of 10 must end as 50, which shows that the lowered minimum reached
        // the widget too.
        if (size.minHeight() > 0)
            QCOMPARE(window.height(), size.minHeight());
        // The same from above: after "minW=400 maxW=300" the requested width of 2000 must end as
        // 300.
        window.resize(2000, 2000);
        if (size.maxWidth() > 0)
            QCOMPARE(window.width(), size.maxWidth());
    }

    // Locked does not mean fixed in both directions: the height is held from above and below,
    // while the width has only a minimum and may still grow.
    void freshStartIsLockedAtTheDesignSize()
    {
        TQuorvaneMain window;
        window.show();
        const QSize design = window.size();
        QVERIFY(!checkedAfterUpdate(window.AllowResize));
        window.resize(design.width(), design.height() + 100);
        QCOMPARE(window.height(), design.height());
        window.resize(design.width(), design.height() - 30);
        QCOMPARE(window.height(), design.height());
        window.resize(design.width() + 200, design.height());
        QCOMPARE(window.width(), design.width() + 200);
        window.resize(design.width() - 100, design.height());
        QCOMPARE(window.width(), design.width());
    }

    void allowResizeFreesAndLocksAtTheNewSize()
    {
        TQuorvaneMain window;
        window.show();
        const QSize design = window.size();
        QVERIFY(window.AllowResize->execute());
        QVERIFY(checkedAfterUpdate(window.AllowResize));
        // The layout of the bars sets how narrow the window can get at all.
        const int narrower = std::max(window.minimumSizeHint().width(), design.width() - 100);
        // Makes sure there is room to shrink; otherwise the checks below would pass without the
        // window ever getting narrower than its design width.
        QVERIFY(narrower < design.width());
        window.resize(narrower, design.height() + 80);
        QCOMPARE(window.size(), QSize(narrower, design.height() + 80));
        // The second execute locks at the size of that moment, not at the design size: the height
        // is then held at design + 80, and the reached width becomes the new minimum.
        QVERIFY(window.AllowResize->execute());
        QVERIFY(!checkedAfterUpdate(window.AllowResize));
        window.resize(narrower + 50, design.height());
        QCOMPARE(window.size(), QSize(narrower + 50, design.height() + 80));
        window.resize(narrower - 1, design.height() + 200);
        QCOMPARE(window.size(), QSize(narrower, design.height() + 80));
    }

    // Allow Resize is switched on before the dialog opens, to show that closing the dialog locks
    // the size even then. The lock takes the size at closing, 700x300: a request for 800x400 gives
    // 800x300, and 600x300 gives 700x300.
    void customizeDialogFreesThenLocksAgain()
    {
        TQuorvaneMain window;
        window.show();
        QVERIFY(window.AllowResize->execute());
        QVERIFY(window.CustomizeActionBars1->execute());
        TCustomizeDlg *dialog = customizeDialog(window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(checkedAfterUpdate(window.AllowResize));
        window.resize(700, 300);
        QCOMPARE(window.size(), QSize(700, 300));
        dialog->close();
        QVERIFY(!checkedAfterUpdate(window.AllowResize));
        window.resize(800, 400);
        QCOMPARE(window.size(), QSize(800, 300));
        window.resize(600, 300);
        QCOMPARE(window.size(), QSize(700, 300));

        // Opened again (without Allow Resize), it frees the size again; one dialog serves the run.
        QVERIFY(window.CustomizeActionBars1->execute());
        // Comparing pointers shows that the first dialog was reused after its close and not
        // replaced by a new one.
        QCOMPARE(customizeDialog(window), dialog);
        QVERIFY(checkedAfterUpdate(window.AllowResize));
        dialog->close();
        QVERIFY(!checkedAfterUpdate(window.AllowResize));
    }

    void alwaysOnTopTogglesTheStyle()
    {
        TQuorvaneMain window;
        window.show();
        QVERIFY(window.AlwaysOnTop->execute());
        QVERIFY(window.AlwaysOnTop->isChecked());
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        // Visibility is checked after both toggles, because a window left hidden would still pass
        // the checks of the flag.
        QVERIFY(window.isVisible());
        QVERIFY(window.AlwaysOnTop->execute());
        QVERIFY(!window.AlwaysOnTop->isChecked());
        QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
    }

    // Changing the flag hides the window and may give it a new native window (Qt 6 keeps the native
    // window where the platform can change the flag in place); drops and playback events still reach it.
    void dropsArriveAfterAlwaysOnTop_data()
    {
        QTest::addColumn<int>("toggles");
        QTest::newRow("on") << 1;
        QTest::newRow("on, off") << 2;
    }
    void dropsArriveAfterAlwaysOnTop()
    {
        QFETCH(int, toggles);
        TQuorvaneMain window;
        window.show();
        for (int i = 0; i < toggles; ++i)
            QVERIFY(window.AlwaysOnTop->execute());
        QVERIFY(window.isVisible());
        QVERIFY(window.acceptDrops());
        QVERIFY(window.testAttribute(Qt::WA_DropSiteRegistered));

        // The drop target must still be this window after the toggles, or the events sent below
        // would not lead to OnDropped.
        QCOMPARE(window.ExplorerDrop1->DestinationControl(), &window);

        // A drop goes to the widget that accepted the drag's entry, as from the file manager.
        QStringList dropped;
        window.ExplorerDrop1->OnDropped = [&](QObject *, const QStringList &files, int, int, int) { dropped = files; };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.ogg"));
        QVERIFY(TestSupport::writeFile(file, {}));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        // Both events borrow the mime data, so it has to outlive the two sends. The enter event
        // must be sent, and accepted, before the drop.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        QVERIFY(drop.isAccepted());
        // Waits with the event loop running, so the handler may also be called some time after
        // sendEvent has returned.
        QTRY_COMPARE(dropped, QStringList{file});
    }

    void endOfStreamArrivesAfterAlwaysOnTop()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("short.ogg"));
        QVERIFY(writeVorbisFixture(file, 44100, 2, 1.0));
        TQuorvaneMain window;
        window.show();
        window.OpenDialog->FileName = file;
        window.OpenExecute();
        QVERIFY(window.State.IsFileOpen());
        QVERIFY(window.AlwaysOnTop->execute()); // new native window while a graph is open
        QVERIFY(window.Play->execute());
        // The enabled state is refreshed by update, so it is called before each look at it; the
        // wait below repeats it in its condition for the same reason.
        window.Stop->update();
        QVERIFY(window.Stop->isEnabled());
        // With "Stop on end" the end of the stream pauses playback, which disables Stop.
        QTRY_VERIFY_WITH_TIMEOUT((window.Stop->update(), !window.Stop->isEnabled()), 20000);
        QCOMPARE(window.State.Graph->GetState(0), State_Paused);
    }
};

QTEST_MAIN(TestSizing)
#include "tst_sizing.moc"
