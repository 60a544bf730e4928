/*
 * Runs the real main window against a temporary config directory and checks what survives from one
 * run to the next in the settings store and the layout file. A typical test seeds the store or the
 * layout file, constructs a window (which loads both), changes something, closes it the way the
 * program ends, and then reads the store raw or constructs a second window. The config directory
 * override and the layout question and notice handlers are process-wide state, so the fixture has
 * to be declared before the first window and outlive the last one. Functions ending in _data
 * supply the rows for the test of the same name.
 */
#include "core/Texts.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/customize/LayoutEdit.h"
#include "ui/customize/LayoutFile.h"
#include "ui/QuorvaneMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cerrno>

// Bars compared through their saved form (the model's own == is not usable on nested items).
QByteArray saved(const QList<TActionBar> &bars)
{
    // The two other parts of the layout stay empty on both sides of a comparison, so a difference
    // can come from the bars alone.
    return LayoutFile::toJson({bars, {}, {}});
}

// Each test runs against its own temporary config directory.
class ConfigFixture {
public:
    // The directory member is constructed before this body runs, so its path is ready here. A
    // window constructed before the override is set would not look in the temporary directory.
    ConfigFixture() { ConfigDirectory::setOverride(m_dir.path()); }
    ~ConfigFixture()
    {
        // These settings outlive the object, so they are reset here to keep one test's directory
        // and handlers out of the next. The temporary directory itself is removed after this body,
        // when the member is destroyed.
        ConfigDirectory::setOverride(QString());
        LayoutFile::setQuestion({});
        LayoutFile::setNotice({});
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString store() const { return path(QLatin1String(SettingsKey::FileName)); }
    QString layout() const { return path(QStringLiteral("layout.dat")); }
    // Builds a new QSettings on the store at each call, so a test reads the keys and values as
    // stored, without going through the window's own loading code.
    QSettings raw() const { return QSettings(store(), QSettings::IniFormat); }
    void setRaw(const QString &name, const QVariant &value) const
    {
        // The local object writes its pending change when it is destroyed at the end of this
        // function, so the value is in the file before the caller constructs a window.
        QSettings s = raw();
        s.setValue(name, value);
    }
    // Plays the end of a program run. The order matters: close() handles the store and a requested
    // layout reset first, and SaveLayout() then works with whatever layout file name is left.
    static void close(TQuorvaneMain &window)
    {
        window.close();
        window.SaveLayout(); // as the program does when it ends
    }

private:
    QTemporaryDir m_dir;
};

// Qt Test calls the private slots one by one, and once per row where a _data function exists. Each
// test builds its own fixture, so none depends on files left by another.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithNoStore()
    {
        ConfigFixture config;
        TQuorvaneMain window;
        QCOMPARE(window.State.Prefs, TPreferences());
        QVERIFY(!window.AlwaysOnTop->isChecked());
        QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
        // The window is never shown here, so isVisible() would be false for its children in any
        // case. isHidden() tells whether the toolbar itself was hidden explicitly.
        QVERIFY(!window.ToolBar->isHidden());
        QCOMPARE(window.size(), window.designSize());
        QCOMPARE(window.ActionManager->fileName(), config.layout());
        QVERIFY(!QFile::exists(config.store())); // nothing is written while the program runs
    }

    void firstCloseWritesEveryValueAndTheSnapshot()
    {
        ConfigFixture config;
        int frameWidth = 0; // the bounds stored are the outer ones
        int wide = 0;       // a width above the design width
        int outerHeight = 0;
        {
            TQuorvaneMain window;
            window.move(40, 30);
            window.show();
            wide = window.designSize().width() + 100;
            window.resize(wide, window.height());
            // The frame is measured after the resize and while the window is still open, because
            // the stored width is compared with the inner width plus this difference.
            frameWidth = window.frameGeometry().width() - window.width();
            outerHeight = window.frameGeometry().height();
            ConfigFixture::close(window);
        }
        QSettings r = config.raw();
        QStringList names = r.childKeys();
        // Both lists are sorted because the comparison depends on order. Comparing whole lists
        // also catches an extra or misspelled key, not just a missing one.
        names.sort();
        QStringList expected{QStringLiteral("Always on Top"), QStringLiteral("DefHeight"), QStringLiteral("DefLeft"),
                             QStringLiteral("DefTop"), QStringLiteral("DefWidth"), QStringLiteral("Height"),
                             QStringLiteral("Left"), QStringLiteral("Precision"), QStringLiteral("Remember position"),
                             QStringLiteral("Stop on end"), QStringLiteral("Stop on move"), QStringLiteral("ToolBar"),
                             QStringLiteral("Top"), QStringLiteral("Width")};
        expected.sort();
        QCOMPARE(names, expected);
        // Comparing as text pins the stored form: flags are written as 0 or 1, not as true or
        // false.
        QCOMPARE(r.value(QStringLiteral("Precision")).toString(), QStringLiteral("1000000"));
        QCOMPARE(r.value(QStringLiteral("Stop on move")).toString(), QStringLiteral("0"));
        QCOMPARE(r.value(QStringLiteral("Stop on end")).toString(), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("Remember position")).toString(), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("Always on Top")).toString(), QStringLiteral("0"));
        QCOMPARE(r.value(QStringLiteral("ToolBar")).toString(), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("Left")).toInt(), 40);
        QCOMPARE(r.value(QStringLiteral("Top")).toInt(), 30);
        QCOMPARE(r.value(QStringLiteral("Width")).toInt(), wide + frameWidth);
        QCOMPARE(r.value(QStringLiteral("Height")).toInt(), outerHeight);
        // With no earlier snapshot, the first close copies the current bounds into the Def values,
        // so DefLeft is 40 here, just like Left.
        for (const char *n : {"Top", "Left", "Width", "Height"})
            QCOMPARE(r.value(QStringLiteral("Def") + QLatin1String(n)), r.value(QLatin1String(n)));
        QVERIFY(QFile::exists(config.layout()));
    }

    void rememberPositionOff_data()
    {
        QTest::addColumn<bool>("earlierClose");
        QTest::newRow("first close") << false;
        QTest::newRow("after earlier closes") << true;
    }
    // With the position not remembered, a close must leave the stored bounds alone and still write
    // the other preferences. If an earlier close stored 100,50, that place comes back. If there
    // was none, no Top value appears and the window starts at its design size.
    void rememberPositionOff()
    {
        QFETCH(bool, earlierClose);
        ConfigFixture config;
        QSize builtIn;
        int wide = 0; // a width above the design width
        if (earlierClose) {
            TQuorvaneMain window;
            window.move(100, 50);
            wide = window.designSize().width() + 50;
            window.resize(wide, window.height());
            ConfigFixture::close(window);
        }
        // The second pass starts from a store that already says not to remember, so both the
        // switch to off and a later close with it off are covered. The places 300,200 and 301,200
        // must not turn up afterwards.
        for (int run = 0; run < 2; ++run) {
            TQuorvaneMain window;
            builtIn = window.designSize();
            window.State.Prefs.RememberPosition = false;
            window.State.Prefs.StopOnMove = true;
            window.move(300 + run, 200);
            window.resize(window.designSize().width() + 200, window.height());
            ConfigFixture::close(window);
        }
        TQuorvaneMain window;
        QVERIFY(!window.State.Prefs.RememberPosition);
        // Shows that the closes did write the store, so the unchanged bounds are not simply the
        // result of nothing being saved.
        QVERIFY(window.State.Prefs.StopOnMove);
        if (earlierClose) {
            QCOMPARE(window.pos(), QPoint(100, 50));
            QCOMPARE(window.width(), wide);
        } else {
            QVERIFY(!config.raw().contains(QStringLiteral("Top")));
            QCOMPARE(window.size(), builtIn);
        }
    }

    void alwaysOnTopAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
    }
    void alwaysOnTopAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, onTop);
        ConfigFixture config;
        // The seeded name has a small "top" while the close writes "Always on Top", so the value
        // is found only if the lookup ignores case.
        config.setRaw(QStringLiteral("Always on top"), stored); // the name as it is read
        {
            TQuorvaneMain window;
            QCOMPARE(window.AlwaysOnTop->isChecked(), onTop);
            QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
            window.show();
            // Checked again after show() because the flag has to hold on the window the user sees,
            // not just after construction.
            QCOMPARE(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
            ConfigFixture::close(window);
        }
        // One value, under the name as it is written.
        QSettings r = config.raw();
        // Counts the spellings of the key without regard to case. If the close added its own
        // spelling beside the seeded one, the count would be 2 and a later start could read the
        // stale value.
        int matching = 0;
        for (const QString &key : r.childKeys())
            matching += key.compare(QLatin1String("always on top"), Qt::CaseInsensitive) == 0;
        QCOMPARE(matching, 1);
        QCOMPARE(r.value(QStringLiteral("Always on Top")).toString(), onTop ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // A negative number is accepted as it stands. Text that is not a number as a whole falls back
    // to the default of 1000000, so "12a" is not read as 12. The last number is 2 to the power of
    // 64, one more than an unsigned 64-bit integer can hold.
    void precisionAtStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qlonglong>("precision");
        QTest::newRow("1500000") << QStringLiteral("1500000") << 1500000LL;
        QTest::newRow("-20000") << QStringLiteral("-20000") << -20000LL;
        QTest::newRow("empty") << QString() << 1000000LL;
        QTest::newRow("12a") << QStringLiteral("12a") << 1000000LL;
        QTest::newRow("beyond 64 bits") << QStringLiteral("18446744073709551616") << 1000000LL;
    }
    void precisionAtStart()
    {
        QFETCH(QString, stored);
        ConfigFixture config;
        config.setRaw(QStringLiteral("Precision"), stored);
        TQuorvaneMain window;
        // QTEST takes the expected value straight from the named column of the current row, which
        // is why "precision" is not fetched above.
        QTEST(qlonglong(window.State.Prefs.Precision), "precision");
        QVERIFY(window.State.Prefs.StopOnEnd); // the other values keep their defaults
    }

    void storedGeometryPassesTheConstraints_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("widthApplied");
        // The first row needs a design width below 900 to have its width applied. Neither stored
        // height takes effect, since the window keeps its design height in both rows.
        QTest::newRow("wider than the design, taller") << 900 << 400 << true;
        QTest::newRow("narrower, lower") << 100 << 50 << false;
    }
    void storedGeometryPassesTheConstraints()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, widthApplied);
        ConfigFixture config;
        config.setRaw(QStringLiteral("Top"), 70);
        config.setRaw(QStringLiteral("Left"), 80);
        config.setRaw(QStringLiteral("Width"), width);
        config.setRaw(QStringLiteral("Height"), height);
        TQuorvaneMain window;
        window.show();
        QCOMPARE(window.pos(), QPoint(80, 70));
        QCOMPARE(window.height(), window.designSize().height());
        // An applied width is compared with the frame, because the store holds outer bounds. A
        // width that is too small gives way to the design width, which is an inner size, so the
        // client width is compared instead.
        if (widthApplied)
            QCOMPARE(window.frameGeometry().width(), width); // the outer width
        else
            QCOMPARE(window.width(), window.designSize().width());
    }

    // A place off every screen and a size larger than the screen come back into view, and the close
    // stores what the window really had, so a bad value does not last.
    void storedGeometryOffTheScreen_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::newRow("far right and down") << 30000 << 20000 << 900;
        QTest::newRow("far left and up") << -30000 << -20000 << 900;
        QTest::newRow("huge width") << 10 << 10 << 1000000;
    }
    void storedGeometryOffTheScreen()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        ConfigFixture config;
        config.setRaw(QStringLiteral("Top"), top);
        config.setRaw(QStringLiteral("Left"), left);
        config.setRaw(QStringLiteral("Width"), width);
        config.setRaw(QStringLiteral("Height"), 160);
        // The available geometry leaves out panels and docks, so a window lying under one of them
        // would not count as in view.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            TQuorvaneMain window;
            window.show();
            const QRect bounds = window.frameGeometry();
            QVERIFY2(screen.contains(bounds), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(bounds.x()).arg(bounds.y())
                                                             .arg(bounds.width()).arg(bounds.height())));
            // A width that fits is kept and a larger one is cut to the screen. On a screen 1280
            // wide, 900 stays 900 and 1000000 becomes 1280.
            QCOMPARE(bounds.width(), std::min(width, screen.width()));
            ConfigFixture::close(window);
        }
        QSettings r = config.raw();
        // This is also the first close on this store, so the snapshot is taken now and must hold
        // the corrected width as well. Otherwise a later reset would bring the oversized one back.
        for (const char *name : {"Width", "DefWidth"})
            QVERIFY(r.value(QLatin1String(name)).toInt() <= screen.width());
        QVERIFY(screen.contains(QPoint(r.value(QStringLiteral("Left")).toInt(), r.value(QStringLiteral("Top")).toInt())));
    }

    void resetAtClose_data()
    {
        QTest::addColumn<bool>("layoutFile");
        QTest::newRow("with layout file") << true;
        QTest::newRow("without layout file") << false;
    }
    // A reset requested through RestoreLayout takes effect at the close: the Def values are copied
    // over the current bounds and the layout file goes. The snapshot is taken at 10,20 and the
    // second window closes at 300,400, so the next one must open at 10,20.
    void resetAtClose()
    {
        QFETCH(bool, layoutFile);
        ConfigFixture config;
        {
            TQuorvaneMain window; // the first close takes the snapshot
            window.move(10, 20);
            ConfigFixture::close(window);
        }
        // In this row the reset finds nothing to delete and must still finish the rest of its
        // work.
        if (!layoutFile)
            QVERIFY(QFile::remove(config.layout()));
        {
            TQuorvaneMain window;
            window.move(300, 400);
            // Turned off to show that the reset writes the bounds even when the position is not to
            // be remembered.
            window.State.Prefs.RememberPosition = false;
            window.State.Prefs.RestoreLayout = true;
            window.State.Prefs.Precision = 10000;
            ConfigFixture::close(window);
            // The reset leaves the layout without a file name. That matters because SaveLayout()
            // runs after close() and would otherwise put the deleted file back.
            QCOMPARE(window.ActionManager->fileName(), QString());
        }
        QVERIFY(!QFile::exists(config.layout())); // deleted, and not saved again
        QSettings r = config.raw();
        QCOMPARE(r.value(QStringLiteral("Precision")).toString(), QStringLiteral("10000"));
        for (const char *n : {"Top", "Left", "Width", "Height"})
            QCOMPARE(r.value(QLatin1String(n)), r.value(QStringLiteral("Def") + QLatin1String(n)));
        TQuorvaneMain next;
        // The request holds for one close. If it came back as true, the next run would reset the
        // layout again.
        QVERIFY(!next.State.Prefs.RestoreLayout);
        QCOMPARE(next.pos(), QPoint(10, 20));
        QCOMPARE(saved(next.ActionManager->bars()), saved(next.ActionManager->defaultBars()));
    }

    void customizedAndHiddenToolBarSurviveARestart()
    {
        ConfigFixture config;
        QList<TActionBar> customized;
        {
            // Bar 1 is the toolbar. The edits go straight into the manager's bar model, so
            // rebuild() has to follow them before the window's own widgets are brought in line.
            TQuorvaneMain window;
            TActionManager *m = window.ActionManager;
            QVERIFY(LayoutEdit::remove(m->bars(), {1, {0}}));   // Open off the toolbar
            // Index 2 counts the items as they stand after the removal above, so swapping the two
            // edits would give a different bar.
            QVERIFY(LayoutEdit::insert(m->bars(), {1, {2}}, TActionBarItem::commandItem(QStringLiteral("About"))));
            m->bars()[1].captionOptions = TCaptionOptions::All;
            m->options().largeIcons = true;
            m->rebuild();
            m->setBarVisible(1, false);
            // Copied after the last change and before the close, so it holds the state that the
            // saved file is expected to reproduce.
            customized = m->bars();
            ConfigFixture::close(window);
        }
        QCOMPARE(config.raw().value(QStringLiteral("ToolBar")).toString(), QStringLiteral("0"));
        TQuorvaneMain window;
        window.show();
        QCOMPARE(saved(window.ActionManager->bars()), saved(customized));
        QVERIFY(window.ActionManager->options().largeIcons);
        QVERIFY(window.ToolBar->isHidden());
        // With Open gone, SaveAs has moved up to first place. This and the icon size check the
        // real toolbar widget, not just the loaded model.
        QCOMPARE(window.ToolBar->actions().first()->objectName(), QStringLiteral("SaveAs"));
        QCOMPARE(window.ToolBar->iconSize(), QSize(32, 32));
    }

    // Visibility is kept in both the layout file and the store. When they disagree, the store
    // decides.
    void toolBarValueHasTheLastWord()
    {
        ConfigFixture config;
        {
            TQuorvaneMain window;
            window.ActionManager->setBarVisible(1, false);
            ConfigFixture::close(window);
        }
        {
            // The old key is removed first so that a single spelling is left. The new one is in
            // lower case, which also shows that the name is matched without regard to case. The
            // block ends before the window is constructed, so the change is written by then.
            QSettings r = config.raw(); // the layout file says hidden, the store visible
            r.remove(QStringLiteral("ToolBar"));
            r.setValue(QStringLiteral("toolbar"), 1);
        }
        TQuorvaneMain window;
        QVERIFY(!window.ToolBar->isHidden());
    }

    void corruptLayoutFileAsksToDeleteIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("yes");
        QTest::newRow("garbage, Yes") << QByteArray("\x01\x02not json") << true;
        QTest::newRow("garbage, No") << QByteArray("{\"bars\": [") << false;
        // This content is well-formed JSON, but its list of bars is empty, so it does not match
        // the bars of the program and is treated like an unreadable file.
        QTest::newRow("other bars, Yes") << QByteArray(R"({"format":"Quorvane layout","version":1,"bars":[]})") << true;
    }
    void corruptLayoutFileAsksToDeleteIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, yes);
        ConfigFixture config;
        QFile file(config.layout());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QStringList asked;
        // Has to be set before the window is constructed, because the question comes up while the
        // layout is being loaded.
        LayoutFile::setQuestion([&](const QString &text) {
            asked << text;
            return yes;
        });
        TQuorvaneMain window;
        // Comparing the whole list checks that the question is asked exactly once, with the load
        // error on the first line and the offer to delete on the second.
        QCOMPARE(asked, QStringList{Texts::layoutLoadError(config.layout()) + QLatin1Char('\n')
                                    + Texts::layoutDeleteQuestion()});
        // The default bars are used whatever the answer is. The answer decides only whether the
        // file stays.
        QCOMPARE(saved(window.ActionManager->bars()), saved(window.ActionManager->defaultBars()));
        QCOMPARE(QFile::exists(config.layout()), !yes);
    }

    void unwritableLayoutFileIsReported()
    {
        ConfigFixture config;
        QStringList notices;
        LayoutFile::setNotice([&](const QString &text) { notices << text; });
        LayoutFile::setQuestion([](const QString &) { return false; }); // a folder cannot be loaded either
        QVERIFY(QDir().mkdir(config.layout())); // a folder where the file should go
        TQuorvaneMain window;
        ConfigFixture::close(window);
        // One notice is expected for the whole run, made of the save error, the path and the
        // system's text for EISDIR, since the path names a directory.
        QCOMPARE(notices, QStringList{Texts::layoutSaveError() + QLatin1Char('\n') + config.layout()
                                      + QStringLiteral(": ") + qt_error_string(EISDIR)});
    }

    // The store cannot be written: the message is shown and the window still closes, so the user is
    // never kept in a window that cannot be closed.
    void closeThatCannotWriteIsShownAndStillCloses()
    {
        ConfigFixture config;
        // A regular file stands where the config path needs a directory, so creating anything
        // below it fails with ENOTDIR, whatever permissions the user running the test has.
        QFile plain(config.path(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Replaces the directory set by the fixture, whose destructor still clears the override at
        // the end.
        ConfigDirectory::setOverride(config.path(QStringLiteral("plain/Quorvane")));
        TestSupport::ErrorRecorder errors;
        TQuorvaneMain window;
        // Requests a reset so that the last check can tell whether the close went on to it after
        // the store could not be written.
        window.State.Prefs.RestoreLayout = true;
        window.show();
        // Calls close() directly instead of the fixture's helper, because its result is part of
        // the check and no layout save should follow.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        const QString store = config.path(QStringLiteral("plain/Quorvane/")) + QLatin1String(SettingsKey::FileName);
        QCOMPARE(errors.texts,
                 QStringList{TApplication::errorText(Texts::settingsSaveFailed(store, qt_error_string(ENOTDIR)))});
        // The reset after the failing step did not run: the layout still has its name.
        QVERIFY(!window.ActionManager->fileName().isEmpty());
    }

    // Both state files as a FIFO, a device node or a link: the window starts without waiting, closes, and
    // leaves every node and link as it was; a link to a regular file keeps its link and gets the new
    // content in its target.
    void stateFilesThatAreNoRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("link to a zero device") << QStringLiteral("link zero");
        QTest::newRow("link to a null device") << QStringLiteral("link null");
        QTest::newRow("link to files in another folder") << QStringLiteral("link file");
    }
    void stateFilesThatAreNoRegularFiles()
    {
        QFETCH(QString, kind);
        ConfigFixture config;
        const QString elsewhere = config.path(QStringLiteral("dotfiles"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QStringList files{config.store(), config.layout()};
        const bool link = kind.startsWith(QLatin1String("link"));
        for (const QString &file : files) {
            // For the link rows the real node or file lives in the other folder under the same
            // file name, and the state path becomes a link to it. A FIFO is created directly at
            // the state path.
            const QString target = link ? QDir(elsewhere).filePath(QFileInfo(file).fileName()) : file;
            using TestSupport::Node;
            if (kind == QLatin1String("fifo"))
                QVERIFY(TestSupport::makeNode(target, Node::Fifo));
            else if (kind == QLatin1String("link zero"))
                QVERIFY(TestSupport::makeNode(target, Node::ZeroDevice));
            else if (kind == QLatin1String("link null"))
                QVERIFY(TestSupport::makeNode(target, Node::NullDevice));
            else
                QVERIFY(TestSupport::writeFile(target, file == config.store() ? "[General]\nPrecision=1500000\n" : ""));
            if (link)
                QVERIFY(QFile::link(target, file));
        }
        QStringList asked;
        LayoutFile::setQuestion([&](const QString &text) {
            asked << text;
            return true; // only a regular file may be deleted
        });
        // Announces one warning per state file before the window exists. Qt Test fails the test if
        // an announced message never arrives, so this also checks that each file is reported as
        // left alone.
        if (kind != QLatin1String("link file")) {
            for (const QString &file : files)
                QTest::ignoreMessage(QtWarningMsg, qPrintable(Texts::stateFileLeftAlone(file)));
        }
        {
            TQuorvaneMain window;
            window.show();
            // Changes a preference so that the close has a new value to store. The link to a
            // regular file is later checked for exactly this value.
            window.State.Prefs.StopOnMove = true;
            ConfigFixture::close(window);
        }
        for (const QString &file : files) {
            const QString target = link ? QDir(elsewhere).filePath(QFileInfo(file).fileName()) : file;
            // Replacing the path with a newly written file would turn the link into a plain file,
            // and this check would notice it.
            if (link)
                QVERIFY(QFileInfo(file).isSymLink());
            if (kind == QLatin1String("fifo"))
                QVERIFY(!QFileInfo(file).isFile() && QFileInfo(file).exists());
            if (kind == QLatin1String("link zero"))
                QVERIFY(TestSupport::isCharDevice(target, 1, 5));
            if (kind == QLatin1String("link null"))
                QVERIFY(TestSupport::isCharDevice(target, 1, 3));
        }
        // The seeded Precision comes back together with the changed preference, so the store was
        // both read and written through its link. The layout target started empty, so a size above
        // zero means the new layout reached it.
        if (kind == QLatin1String("link file")) {
            QCOMPARE(asked.size(), 1); // the empty layout file was offered for deletion, and went
            QCOMPARE(config.raw().value(QStringLiteral("Stop on move")).toString(), QStringLiteral("1"));
            QCOMPARE(config.raw().value(QStringLiteral("Precision")).toString(), QStringLiteral("1500000"));
            QVERIFY(QFileInfo(QDir(elsewhere).filePath(QStringLiteral("layout.dat"))).size() > 0);
        } else {
            QVERIFY(asked.isEmpty());
        }
        QVERIFY(TestSupport::systemDevicesIntact());
    }

    // Runs once after all the tests and repeats the device check, so damage done by any of them is
    // caught, not just by the rows above.
    void cleanupTestCase() { QVERIFY(TestSupport::systemDevicesIntact()); }
};

// Supplies main() with the application object that widgets need before they can be constructed.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
