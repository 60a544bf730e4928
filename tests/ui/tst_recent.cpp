// Open Recent in the main window, and the desktop notification at the end of a long save.
#include "core/BuildConfig.h"
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/DesktopNotifier.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace TestSupport;

namespace {
// Records what would have gone to the desktop.
class RecordingSender final : public NotificationSender {
public:
    // The list stays the caller's, so a test can still read it after the sender has been moved
    // into the window's notifier.
    explicit RecordingSender(QList<DesktopNotification> *sent)
        : m_sent(sent)
    {
    }
    void send(const DesktopNotification &notification) override { m_sent->append(notification); }

private:
    QList<DesktopNotification> *m_sent;
};

// The desktop's notification service, as far as a test needs it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry for each call, with the arguments in the order of the signature: 0 is the
    // application, 2 the icon, 3 the summary and 4 the body.
    QList<QVariantList> calls;
public slots:
    // Qt builds the D-Bus signature from the name and the parameter types of this slot. Changing a
    // type, say uint to int, would leave the incoming call without a match.
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // The call is appended first, so ids count from 1.
        return uint(calls.size());
    }
};

// Relies on File being the first menu of the bar.
QMenu *fileMenu(TQuorvaneMain &w)
{
    return w.MainMenu->actions().at(0)->menu();
}

// The File menu's Open Recent entry, or null.
QAction *recentEntry(TQuorvaneMain &w)
{
    // The entry is found by its command, not by its text, so the caption can be checked
    // separately.
    for (QAction *action : fileMenu(w)->actions()) {
        if (w.ActionManager->commandOf(action) == w.OpenRecent)
            return action;
    }
    return nullptr;
}

// The list as the submenu shows it when it opens.
QList<QAction *> shownList(TQuorvaneMain &w)
{
    QAction *entry = recentEntry(w);
    // A missing entry or submenu gives an empty list, which the callers' comparisons then report.
    if (!entry || !entry->menu())
        return {};
    // The menu is never popped up. Sending its signal by name gives the handlers the chance to
    // fill it, so the actions have to be read afterwards, and again after a change to the recent
    // files.
    QMetaObject::invokeMethod(entry->menu(), "aboutToShow");
    return entry->menu()->actions();
}
} // namespace

class TestRecent : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, but init() and cleanup() around each test function and
    // each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void commandInFileMenuAndCustomize();
    void listOrderCapAndRestart();
    // A slot ending in _data supplies the rows for the test of the same name and is not a test
    // itself.
    void reopenRestoresSelectionAndPosition_data();
    void reopenRestoresSelectionAndPosition();
    void storedStateBeyondTheFileIsIgnored_data();
    void storedStateBeyondTheFileIsIgnored();
    void vanishedFileIsDroppedWithANote();
    void dialogsStartInTheFolderLastUsed();
    void notificationOnlyWhenLongAndAway_data();
    void notificationOnlyWhenLongAndAway();
    void notifyMessage();
    void notifyOverAPrivateBus();

private:
    // Valid for 1 to 12, the files initTestCase() writes.
    QString fixture(int n) const { return m_media.filePath(QStringLiteral("tone %1.ogg").arg(n)); }
    // Usable only between init() and cleanup(), while m_config holds a directory.
    QString store() const { return QDir(m_config->path()).filePath(QLatin1String(SettingsKey::FileName)); }
    void open(TQuorvaneMain &w, const QString &file);
    void restart();
    void closeWindow();

    // Shared by all tests, so the numbered files must stay unchanged. Tests that need to delete or
    // add something use other names in here.
    QTemporaryDir m_media;
    // New for each test, but kept across restart(), which is how settings survive from one window
    // to the next.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    // Borrowed from m_windows. Each restart() points it at a new window, so pointers taken from
    // the old one are void after that.
    TQuorvaneMain *w = nullptr;
};

void TestRecent::initTestCase()
{
    QVERIFY(m_media.isValid());
    QString error;
    // Twelve files are more than the list holds, so the cap can be tested. Each lasts 12.5 s,
    // which leaves room for marks at up to 10 s and makes 13 s a position beyond the end.
    for (int n = 1; n <= 12; ++n)
        QVERIFY2(writeVorbisFixture(fixture(n), 8000, 1, 12.5, {}, &error), qPrintable(error));
}

void TestRecent::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    // The override has to be in place before restart() builds the window, so that its settings
    // come from this test's directory.
    ConfigDirectory::setOverride(m_config->path());
    restart();
}

void TestRecent::cleanup()
{
    // The windows go first, while the override and the directory behind it still exist. The
    // directory is removed last.
    m_windows.reset();
    w = nullptr;
    ConfigDirectory::setOverride(QString());
    m_config.reset();
}

// Plays a new start of the program inside the same process. It does not save by itself: a test
// that expects settings to carry over calls closeWindow() first.
void TestRecent::restart()
{
    // Assigning the new object directly would construct it while the old windows were still alive.
    m_windows.reset();
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // The notification test depends on this: a window that never became active would count as left
    // by the user in every row.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestRecent::closeWindow()
{
    w->close(); // closes the file and saves the settings
    QVERIFY(!w->State.IsFileOpen());
}

// Stands in for the user's choice in the dialog: the name is set and the command's handler is
// called directly. A failed check leaves only this helper, so the calling test runs on, though it
// is marked as failed.
void TestRecent::open(TQuorvaneMain &window, const QString &file)
{
    window.OpenDialog->FileName = file;
    window.OpenExecute();
    QVERIFY(window.State.IsFileOpen());
    // The paused state may come some time after the call returns. Waiting for it lets callers set
    // marks and positions on a file that is ready.
    QVERIFY(pollUntil([&] { return window.State.GetPlayState() == State_Paused; }, 5000));
}

void TestRecent::commandInFileMenuAndCustomize()
{
    QAction *entry = recentEntry(*w);
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("Open &Recent"));
    QVERIFY(entry->menu());
    // Nothing opened yet: the entry is there but disabled.
    QMetaObject::invokeMethod(fileMenu(*w), "aboutToShow");
    QVERIFY(!entry->isEnabled());
    open(*w, fixture(1));
    QMetaObject::invokeMethod(fileMenu(*w), "aboutToShow");
    QVERIFY(entry->isEnabled());

    QVERIFY(w->CustomizeActionBars1->execute());
    auto *dialog = w->findChild<TCustomizeDlg *>();
    QVERIFY(dialog);
    dialog->groupBy()->setCurrentIndex(0);
    const auto file = dialog->groupList()->findItems(QStringLiteral("File"), Qt::MatchExactly);
    QCOMPARE(file.size(), 1);
    // The group is chosen before the command is looked up, because the command list shows the
    // commands of the current group.
    dialog->groupList()->setCurrentItem(file.first());
    // The dialog lists the caption without the ampersand that the menu text carries.
    const auto found = dialog->commandList()->findItems(QStringLiteral("Open Recent"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);

    // Placed on the toolbar, its button opens the list.
    dialog->arrangedBar()->setCurrentIndex(1);
    // addSelectedCommand() takes no arguments, so both the place on the bar and the command must
    // be selected before it is called.
    dialog->selectPath({1, {0}});
    dialog->commandList()->setCurrentItem(found.first());
    QVERIFY(dialog->addSelectedCommand());
    // The toolbar has an action of its own for the command, so the submenu must be present there
    // as well as on the menu's entry.
    QAction *proxy = w->ActionManager->toolBarProxy(QStringLiteral("OpenRecent"));
    QVERIFY(proxy);
    QVERIFY(proxy->menu());
    auto *button = qobject_cast<QToolButton *>(w->ToolBar->widgetForAction(proxy));
    QVERIFY(button);
    // With this mode a plain click opens the list.
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    dialog->close();
}

void TestRecent::listOrderCapAndRestart()
{
    for (int n = 1; n <= 12; ++n)
        open(*w, fixture(n));
    open(*w, fixture(5)); // a listed file opened again comes first
    // Changed after opening, so the value can reach the store only through the saving at close. It
    // is looked for as SelStart1 below.
    w->State.SelStart = 2 * MediaTime::Second;
    closeWindow();

    // With a cap of ten this gives 5, 12, 11, 10, 9, 8, 7, 6, 4, 3: file 5 has moved to the front
    // without a second entry, and files 1 and 2 have dropped off.
    QStringList expected{fixture(5)};
    for (int n = 12; expected.size() < RecentFiles::MaxEntries; --n) {
        if (n != 5)
            expected << fixture(n);
    }
    restart();
    QStringList listed;
    QStringList texts;
    for (QAction *action : shownList(*w)) {
        // The action's data holds the path as it was opened, while the text adds a mnemonic and
        // uses native separators.
        listed << action->data().toString();
        texts << action->text();
    }
    QCOMPARE(listed, expected);
    QCOMPARE(texts.first(), QStringLiteral("&1 ") + QDir::toNativeSeparators(fixture(5)));
    QCOMPARE(texts.at(8), QStringLiteral("&9 ") + QDir::toNativeSeparators(expected.at(8)));
    // The tenth entry has no single digit left, so the 0 of its 10 becomes the mnemonic.
    QCOMPARE(texts.last(), QStringLiteral("1&0 ") + QDir::toNativeSeparators(expected.last()));

    // The store holds the list under its own subkey, one value per field.
    QSettings raw(store(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Recent"));
    QCOMPARE(raw.value(QStringLiteral("File1")).toString(), fixture(5));
    QCOMPARE(raw.value(QStringLiteral("SelStart1")).toString(), QString::number(2 * MediaTime::Second));
    // Values are numbered from 1, so an eleventh would mean the cap was not applied to what is
    // saved.
    QVERIFY(!raw.contains(QStringLiteral("File11")));
}

void TestRecent::reopenRestoresSelectionAndPosition_data()
{
    // The three ways of opening a file must restore the same state.
    QTest::addColumn<QString>("route");
    QTest::newRow("menu") << QStringLiteral("menu");
    QTest::newRow("open dialog") << QStringLiteral("dialog");
    QTest::newRow("drop") << QStringLiteral("drop");
}

void TestRecent::reopenRestoresSelectionAndPosition()
{
    QFETCH(QString, route);
    open(*w, fixture(1));
    // The mark commands take the current position, so each needs its seek first: start at 3 s, end
    // at 9 s, then the position at 7 s.
    w->State.SeekTo(3 * MediaTime::Second);
    QVERIFY(w->MarkStart->execute());
    w->State.SeekTo(9 * MediaTime::Second);
    QVERIFY(w->MarkEnd->execute());
    w->State.SeekTo(7 * MediaTime::Second);
    // Read back instead of assumed, so the later comparison does not depend on a seek landing
    // exactly on the second.
    const REFERENCE_TIME selStart = w->State.SelStart;
    const REFERENCE_TIME selEnd = w->State.SelEnd;
    const REFERENCE_TIME position = w->State.Current;
    // Guards the test itself: with values equal to those of a freshly opened file, a restore that
    // did nothing would pass.
    QVERIFY(selStart > 0 && selEnd > selStart && position > selStart);
    open(*w, fixture(2)); // another file in between: its own entry starts fresh
    QCOMPARE(w->State.SelStart, REFERENCE_TIME(0));
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
    // The second file is the open one here, so the state of the first must already have been
    // recorded when it was replaced.
    closeWindow();
    restart();

    ErrorRecorder errors;
    if (route == QLatin1String("menu")) {
        const QList<QAction *> list = shownList(*w);
        // The file opened last is at the front, which puts the first file at index 1.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1)->data().toString(), fixture(1));
        list.at(1)->trigger();
    } else if (route == QLatin1String("dialog")) {
        open(*w, fixture(1));
    } else {
        // The drop handler is called directly with one file; no real drag takes place.
        w->ExplorerDrop1Dropped(w, {fixture(1)}, 1, 0, 0);
    }
    QCOMPARE(errors.texts, QStringList());
    // Needed for the menu and drop routes, which do not go through open() and its wait.
    QVERIFY(pollUntil([this] { return w->State.GetPlayState() == State_Paused; }, 5000));
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane - tone 1.ogg"));
    QCOMPARE(w->State.SelStart, selStart);
    QCOMPARE(w->State.SelEnd, selEnd);
    QCOMPARE(w->State.Current, position);
    // The panels are refreshed when the program is idle, so their texts are compared only after
    // this.
    waitForIdle();
    QCOMPARE(w->panelText(0), QStringLiteral("Start: ") + FormatMediaTime(selStart));
    QCOMPARE(w->panelText(2), QStringLiteral("Current: ") + FormatMediaTime(position));
    // Opening it again moved the file back to the front, whichever route was taken.
    QCOMPARE(w->recentFiles().entries().first().File, fixture(1));
}

void TestRecent::storedStateBeyondTheFileIsIgnored_data()
{
    QTest::addColumn<QString>("selEnd");
    QTest::addColumn<QString>("position");
    QTest::addColumn<bool>("restored");
    const QString inside = QString::number(10 * MediaTime::Second);
    const QString beyond = QString::number(13 * MediaTime::Second); // the file lasts 12.5 s
    // End and position are both 10 s, so a position exactly at the end of the selection counts as
    // valid.
    QTest::newRow("inside the file") << inside << inside << true;
    QTest::newRow("end beyond the file") << beyond << inside << false;
    QTest::newRow("position beyond the file") << inside << beyond << false;
    QTest::newRow("not a number") << QStringLiteral("ten") << inside << false;
}

void TestRecent::storedStateBeyondTheFileIsIgnored()
{
    QFETCH(QString, selEnd);
    QFETCH(QString, position);
    QFETCH(bool, restored);
    // The old windows are gone before the store is written, so nothing they save on the way out
    // can replace the values below.
    m_windows.reset();
    {
        // The block ends before restart(): the destructor of QSettings writes the values to the
        // file, and the new window has to find them there.
        QSettings raw(store(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Recent"));
        raw.setValue(QStringLiteral("File1"), fixture(3));
        raw.setValue(QStringLiteral("SelStart1"), QString::number(MediaTime::Second));
        raw.setValue(QStringLiteral("SelEnd1"), selEnd);
        raw.setValue(QStringLiteral("Position1"), position);
    }
    restart();
    ErrorRecorder errors;
    const QList<QAction *> list = shownList(*w);
    QCOMPARE(list.size(), 1);
    list.first()->trigger();
    QCOMPARE(errors.texts, QStringList());
    QVERIFY(w->State.IsFileOpen());
    if (restored) {
        QCOMPARE(w->State.SelStart, MediaTime::Second);
        QCOMPARE(w->State.SelEnd, 10 * MediaTime::Second);
        QCOMPARE(w->State.Current, 10 * MediaTime::Second);
    } else {
        // The stored start of 1 s is valid in every row, yet it is expected to be dropped too: one
        // bad value discards the whole state, and the file opens with everything selected.
        QCOMPARE(w->State.SelStart, REFERENCE_TIME(0));
        QCOMPARE(w->State.SelEnd, w->State.Duration);
        QCOMPARE(w->State.Current, REFERENCE_TIME(0));
    }
}

void TestRecent::vanishedFileIsDroppedWithANote()
{
    const QString gone = m_media.filePath(QStringLiteral("gone.ogg"));
    // A copy, because the shared fixture must remain for the other tests.
    QVERIFY(QFile::copy(fixture(1), gone));
    open(*w, fixture(2));
    open(*w, gone);
    // Closed before the removal, so that choosing the entry has to open the file anew.
    QVERIFY(w->Close->execute());
    QVERIFY(QFile::remove(gone));

    ErrorRecorder errors;
    QList<QAction *> list = shownList(*w);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first()->data().toString(), gone);
    // As from the open menu: its entry's hint is the one shown when the entry is chosen.
    w->setHint(list.first()->statusTip());
    list.first()->trigger();
    QCOMPARE(errors.texts, QStringList()); // a note, not an error box
    QVERIFY(!w->State.IsFileOpen());
    const QString note = Texts::recentFileGone(QDir::toNativeSeparators(gone));
    QCOMPARE(w->panelText(3), note);
    waitForIdle(); // the menu has gone: the idle refresh leaves the note in place all the same
    QCOMPARE(w->panelText(3), note);
    // Fetched again, because the failed attempt is what removes the entry.
    list = shownList(*w);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->data().toString(), fixture(2));

    // The hint of something else under the mouse takes the panel back.
    w->setHint(QStringLiteral("Play file"));
    QCOMPARE(w->panelText(3), QStringLiteral("Play file"));

    // And the list that is saved no longer has it.
    closeWindow();
    // Read from the store without the window, which proves the removal was saved and not just
    // shown.
    QCOMPARE(RecentFiles::load(m_config->path()).entries().size(), 1);
}

void TestRecent::dialogsStartInTheFolderLastUsed()
{
    // Apart from the media folder, so the folder of the input and the folder of the excerpts can
    // be told apart.
    QTemporaryDir elsewhere;
    const QString input = QDir(elsewhere.path()).filePath(QStringLiteral("input.ogg"));
    QVERIFY(QFile::copy(fixture(1), input));
    open(*w, input);
    w->State.SelStart = MediaTime::Second;
    w->State.SelEnd = 2 * MediaTime::Second;

    // The first excerpt goes next to the input; one saved to a folder of its own makes that the proposal's.
    w->SaveAsBeforeExecute();
    QCOMPARE(w->SaveDialog->FileName, QDir(elsewhere.path()).filePath(QStringLiteral("Excerpt from input.ogg")));
    QDir(m_media.path()).mkdir(QStringLiteral("excerpts"));
    const QString excerpts = m_media.filePath(QStringLiteral("excerpts"));
    w->SaveDialog->FileName = QDir(excerpts).filePath(QStringLiteral("Excerpt from input.ogg"));
    w->SaveAsExecute();
    QVERIFY(QFile::exists(w->SaveDialog->FileName));
    w->SaveAsBeforeExecute();
    // The number appears because the save above has already taken the plain name in this folder.
    QCOMPARE(w->SaveDialog->FileName, QDir(excerpts).filePath(QStringLiteral("Excerpt (1) from input.ogg")));
    closeWindow();

    restart();
    // The open dialog returns to the input's folder although the last save went elsewhere: the two
    // folders are remembered separately.
    QCOMPARE(QDir(w->OpenDialog->dialog()->directory()).absolutePath(), QDir(elsewhere.path()).absolutePath());
    open(*w, input);
    w->SaveAsBeforeExecute();
    QCOMPARE(w->SaveDialog->FileName, QDir(excerpts).filePath(QStringLiteral("Excerpt (1) from input.ogg")));

    // Saving next to the input again lets the proposals follow the inputs.
    w->State.SelStart = MediaTime::Second;
    w->State.SelEnd = 2 * MediaTime::Second;
    w->SaveDialog->FileName = QDir(elsewhere.path()).filePath(QStringLiteral("Excerpt from input.ogg"));
    w->SaveAsExecute();
    w->SaveAsBeforeExecute();
    // The folder of the input now holds an excerpt with the plain name, so the proposal is
    // numbered here too.
    QCOMPARE(w->SaveDialog->FileName, QDir(elsewhere.path()).filePath(QStringLiteral("Excerpt (1) from input.ogg")));
}

void TestRecent::notificationOnlyWhenLongAndAway_data()
{
    QTest::addColumn<int>("tookMs");
    QTest::addColumn<bool>("away");
    QTest::addColumn<bool>("notified");
    QTest::newRow("long, away") << 6000 << true << true;
    // The limit itself already counts as long; the next row, at 4999 ms, must fall below it.
    QTest::newRow("just long enough, away") << int(SaveNotifier::LongSave.count()) << true << true;
    QTest::newRow("short, away") << 4999 << true << false;
    QTest::newRow("long, at the window") << 6000 << false << false;
}

void TestRecent::notificationOnlyWhenLongAndAway()
{
    QFETCH(int, tookMs);
    QFETCH(bool, away);
    QFETCH(bool, notified);

    QList<DesktopNotification> sent;
    // The notifier takes ownership of the sender, while the results arrive in the local list.
    w->saveNotifier().setSender(std::make_unique<RecordingSender>(&sent));
    // The clock reads the start when the save begins and the end when it has ended.
    std::chrono::milliseconds now{1000};
    // Captured by reference, so moving the variable moves the clock. In the first row it goes from
    // 1000 to 7000 ms, which makes a save of 6000 ms without any real waiting.
    w->saveNotifier().setClock([&now] { return now; });

    open(*w, fixture(1));
    w->State.SelStart = MediaTime::Second;
    w->State.SelEnd = 3 * MediaTime::Second;
    // Another program's window takes the activation while the save runs.
    QWidget other;
    other.resize(100, 100);
    // Empty until the progress dialog finishes, which tells a handler that never ran from an
    // answer of false.
    std::optional<bool> awayAtEnd;
    connect(w->ProgressDialog, &QDialog::finished, &other, [&] {
        now += std::chrono::milliseconds(tookMs);
        awayAtEnd = w->isUserAway();
    });
    if (away) {
        // Runs once an event loop turns during the save. Showing the window directly would take
        // the activation before the save had begun.
        QTimer::singleShot(0, &other, [&] {
            other.show();
            other.activateWindow();
        });
    }
    ErrorRecorder errors;
    w->SaveDialog->FileName = m_media.filePath(QStringLiteral("excerpt.ogg"));
    // An earlier row may have left the file, and the existence check below must prove that this
    // save wrote it.
    QFile::remove(w->SaveDialog->FileName);
    w->SaveAsExecute();
    QCOMPARE(errors.texts, QStringList());
    QVERIFY(QFile::exists(w->SaveDialog->FileName));
    // Confirms that the activation really changed hands, so a missing notification is not blamed
    // on the notifier when the window was still active.
    if (away)
        QCOMPARE(awayAtEnd, std::optional<bool>(true));

    if (!notified) {
        QCOMPARE(sent.size(), 0);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().AppName, QStringLiteral("Quorvane"));
    QCOMPARE(sent.first().Summary, QStringLiteral("Saved"));
    QCOMPARE(sent.first().Body, QStringLiteral("excerpt.ogg"));
    QCOMPARE(sent.first().IconName, QStringLiteral(QUORVANE_APP_ID));
}

void TestRecent::notifyMessage()
{
    // The path need not exist, since only its file name goes into the text.
    const DesktopNotification n = SaveNotifier::savedNotification(QStringLiteral("/x/Excerpt from a.ogg"));
    const QDBusMessage message = DBusNotificationSender::notifyMessage(n);
    QCOMPARE(message.service(), QStringLiteral("org.freedesktop.Notifications"));
    QCOMPARE(message.path(), QStringLiteral("/org/freedesktop/Notifications"));
    QCOMPARE(message.interface(), QStringLiteral("org.freedesktop.Notifications"));
    QCOMPARE(message.member(), QStringLiteral("Notify"));
    const QVariantList args = message.arguments();
    QCOMPARE(args.size(), 8);
    const QMetaType types[] = {QMetaType::fromType<QString>(), QMetaType::fromType<uint>(),
                               QMetaType::fromType<QString>(), QMetaType::fromType<QString>(),
                               QMetaType::fromType<QString>(), QMetaType::fromType<QStringList>(),
                               QMetaType::fromType<QVariantMap>(), QMetaType::fromType<int>()};
    // QtDBus derives the signature from the types of the variants, so an int in place of the uint
    // would be a different call to the service even with the same value.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(args.at(i).metaType(), types[i]);
    QCOMPARE(args.at(0).toString(), QStringLiteral("Quorvane"));
    QCOMPARE(args.at(2).toString(), QStringLiteral(QUORVANE_APP_ID));
    QCOMPARE(args.at(3).toString(), QStringLiteral("Saved"));
    QCOMPARE(args.at(4).toString(), QStringLiteral("Excerpt from a.ogg"));

    // Without a bus nothing happens, and nothing is raised.
    DBusNotificationSender nowhere(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_config->filePath(QStringLiteral("no-bus")), QStringLiteral("nowhere")));
    // No socket exists at that address, so the connection has failed and send() must cope with it.
    nowhere.send(n);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

void TestRecent::notifyOverAPrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // A bus of the test's own, with its socket in the test's folder and no services to start.
    const QString config = m_config->filePath(QStringLiteral("bus.conf"));
    QVERIFY(writeFile(config, QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n").arg(m_config->path()).toUtf8()));
    QProcess bus;
    // The address is printed on standard output, where it is read below. Without forking, the
    // daemon stays the child of this process and can be stopped through it.
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                       QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    QVERIFY(bus.waitForStarted());
    QVERIFY(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // A failed check returns from the test at once, so the guard is what stops the daemon on those
    // ways out too.
    const auto stop = qScopeGuard([&bus] {
        bus.terminate();
        bus.waitForFinished();
    });

    // Sender and service use separate named connections, so the message really travels through the
    // daemon.
    QDBusConnection sender = QDBusConnection::connectToBus(address, QStringLiteral("sender"));
    QVERIFY(sender.isConnected());
    const DesktopNotification n = SaveNotifier::savedNotification(QStringLiteral("/x/cut.ogg"));

    // No service yet: the call goes nowhere.
    DBusNotificationSender(sender).send(n);

    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    FakeNotifications fake;
    // The object comes before the name, so a call that finds the service also finds its object.
    // Notify is an ordinary slot, hence the export of all slots.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    DBusNotificationSender(sender).send(n);
    // The call arrives through the event loop, not during send().
    QVERIFY(waitUntil([&fake] { return !fake.calls.isEmpty(); }, 10000));
    // Exactly one: the call made before the service existed was not delivered later.
    QCOMPARE(fake.calls.size(), 1);
    const QVariantList call = fake.calls.first();
    QCOMPARE(call.at(0).toString(), QStringLiteral("Quorvane"));
    QCOMPARE(call.at(2).toString(), QStringLiteral(QUORVANE_APP_ID));
    QCOMPARE(call.at(3).toString(), QStringLiteral("Saved"));
    QCOMPARE(call.at(4).toString(), QStringLiteral("cut.ogg"));
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}

int main(int argc, char **argv)
{
    // Nothing the window stores may reach the real user's files, and no notification the real desktop.
    QTemporaryDir config;
    // The environment is set before the application object is created, so nothing reads the user's
    // own values first.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + config.filePath(QStringLiteral("no-bus")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    // Declared after the application, so any windows it still holds are destroyed before the
    // application is.
    TestRecent test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recent.moc"
