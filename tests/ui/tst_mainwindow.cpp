// The main window over a real playback graph on generated Ogg Vorbis files.
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/commands/FileDialog.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QHeaderView>

#include <limits>
#include <memory>

using namespace TestSupport;

namespace {
// Waits until the graph has settled in the given state (bounded; the idle refresh does not run).
bool waitForState(TEditState &state, FILTER_STATE wanted)
{
    // Graph is tested before it is used, so while no graph exists the condition is simply false.
    // If the state is not reached within the bound, the result is false and the caller's QVERIFY
    // reports it.
    return pollUntil([&] { return state.Graph && state.Graph->GetState(10) == wanted; }, 3000);
}

// Goes from the command's name to its proxy action on the toolbar, and from there to the widget
// that the toolbar made for it. The result is null for a command without a proxy there, so loops
// over mixed command names have to test it.
QToolButton *toolButton(TQuorvaneMain &w, const QString &command)
{
    QAction *proxy = w.ActionManager->toolBarProxy(command);
    return proxy ? qobject_cast<QToolButton *>(w.ToolBar->widgetForAction(proxy)) : nullptr;
}

// Throws out of its own event() when it gets a QEvent::User, which puts an exception under the
// event loop rather than under a command. Other events take the normal QObject path.
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw Error(QStringLiteral("Thrown from an event handler"));
        return QObject::event(e);
    }
};
} // namespace

// QTest runs the private slots as tests in the order of their declaration, except initTestCase,
// init and cleanup, and the _data slots, which fill the rows of the test they are named after.
// init and cleanup run around each row, so a row starts with new windows, while m_dir and m_file
// are shared by the whole run: a file that a test leaves in the folder is still there for the
// later ones.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void creationAndCloseOrder_data();
    void creationAndCloseOrder();
    void errorInFormCreateEndsItThere();
    void hintSplit_data();
    void hintSplit();
    void shortcutsFollowRules();
    void shortcutOfCommandOnNoBar();
    void trackBarMove_data();
    void trackBarMove();
    void lastTrackPositionSeeksToDuration();
    void trackBarTicksUnderHandle();
    void idleRefreshFollowsSeek();
    void idleRefreshIsQuietAtRest();
    void idleRefreshPausesWhileModal();
    void positionTimerOnlyWhilePlaying();
    void menuEntriesRefreshWhenOpened();
    void barsRebuiltFromModel();
    void openMenuHintAndRefresh();
    void longHintIsElidedWithItsTooltip();
    void fileDialogsShowTheirColumns();
    void openDialogOpensChosenFile();
    void saveDialogProposesExcerptName();
    void acceptedDialogLeavesNoCompletionList();
    void dialogsTakeNamesThatAreNotUtf8();
    void saveDialogRefusesMissingFolder();
    void saveDialogGivesTheInputsExtension_data();
    void saveDialogGivesTheInputsExtension();
    void sameFileIsRefusedBeforeTheReplaceQuestion_data();
    void sameFileIsRefusedBeforeTheReplaceQuestion();
    void errorText_data();
    void errorText();
    void errorsFromHandlersAreShownAndLoopGoesOn();

private:
    // Checks with QVERIFY, which on failure returns from this helper alone. The calling test goes
    // on, but is already marked as failed.
    void openFixture(TQuorvaneMain &w);

    QTemporaryDir m_dir;
    QString m_file; // 30.5 s, 44.1 kHz stereo
    // Owns the windows; w below is a plain pointer into it and is valid from init() to cleanup().
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TQuorvaneMain *w = nullptr;
};

// Writes the sound file once for the whole run. Its length matters to the tests: 30.5 s gives a
// trackbar maximum of 30'500 and leaves room for a page step of ten seconds and a drag beyond it.
void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("tone.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(m_file, 44100, 2, 30.5, {}, &error), qPrintable(error));
}

// The window has to be active, not just visible, before a test starts: QTest::keyClick on it
// relies on shortcuts, and Qt matches those against the active window.
void TestMainWindow::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestMainWindow::cleanup()
{
    // The observer is static and outlives a window, and the one set in creationAndCloseOrder
    // refers to a local list of that test, which is gone by now. It is cleared before the windows
    // are destroyed, so that no step reported from here on reaches it.
    TQuorvaneMain::setStepObserver({});
    m_windows.reset();
    w = nullptr;
}

// Opens the file without a dialog, by setting the dialog's FileName and calling OpenExecute()
// directly. It returns once the graph is paused, the state from which the tests seek, play and
// mark.
void TestMainWindow::openFixture(TQuorvaneMain &window)
{
    window.OpenDialog->FileName = m_file;
    window.OpenExecute();
    QVERIFY(window.State.IsFileOpen());
    QVERIFY(window.State.Duration > 30 * MediaTime::Second);
    QVERIFY(waitForState(window.State, State_Paused));
}

void TestMainWindow::startState()
{
    QCOMPARE(w->panelText(0), QStringLiteral("Start: 00:00:00.000"));
    QCOMPARE(w->panelText(1), QStringLiteral("End: 00:00:00.000"));
    QCOMPARE(w->panelText(2), QStringLiteral("Current: 00:00:00.000"));
    QCOMPARE(w->panelText(3), QString());
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(!w->TrackBar->isEnabled());
    QCOMPARE(w->TrackBar->maximum(), 0);
    QVERIFY(!w->Update->isActive());

    // Each of the first three panels is as wide as its text plus 30.
    for (int i = 0; i < 3; ++i) {
        QLabel *label = w->panel(i);
        QCOMPARE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + 30);
    }

    // The button and command states below are read after an idle refresh has had its turn.
    waitForIdle();
    // Some of these, such as GotoMarkStart and Close, have no button on the default toolbar; for
    // them the loop checks the command alone.
    const QStringList disabled = {
        QStringLiteral("GotoStart"), QStringLiteral("GotoEnd"),      QStringLiteral("Play"),
        QStringLiteral("Stop"),      QStringLiteral("MarkStart"),    QStringLiteral("MarkEnd"),
        QStringLiteral("GotoNext"),  QStringLiteral("GotoPrev"),     QStringLiteral("GotoMarkStart"),
        QStringLiteral("GotoMarkEnd"), QStringLiteral("Close"),      QStringLiteral("SaveAs"),
    };
    const QStringList enabled = {QStringLiteral("Open"), QStringLiteral("FileExit"), QStringLiteral("AlwaysOnTop"),
                                 QStringLiteral("Preferences"), QStringLiteral("About")};
    for (const QString &name : disabled) {
        QVERIFY2(!w->findCommand(name)->isEnabled(), qPrintable(name));
        if (QToolButton *button = toolButton(*w, name))
            QVERIFY2(!button->isEnabled(), qPrintable(name));
    }
    for (const QString &name : enabled) {
        QVERIFY2(w->findCommand(name)->isEnabled(), qPrintable(name));
        if (QToolButton *button = toolButton(*w, name))
            QVERIFY2(button->isEnabled(), qPrintable(name));
    }

    // The default bars.
    QStringList menus;
    for (QAction *action : w->MainMenu->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Go"),
                                 QStringLiteral("&Playback"), QStringLiteral("&Options"), QStringLiteral("&Help")}));
    QStringList tools;
    // A separator is written as a dash and commandOf() is not asked about it, since it stands for
    // no command.
    for (QAction *action : w->ToolBar->actions())
        tools << (action->isSeparator() ? QStringLiteral("-") : w->ActionManager->commandOf(action)->name());
    QCOMPARE(tools.join(QLatin1Char(' ')),
             QStringLiteral("Open SaveAs - Play Stop - GotoStart GotoPrev GotoNext GotoEnd - MarkStart MarkEnd"));
    for (QAction *action : w->ToolBar->actions()) {
        if (!action->isSeparator())
            QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
    }
}

// The expected lists differ by what closing the window has to do: an open file adds CloseExecuted
// between Close and SaveSettings, and the restore preference adds RestoreDefaultLayout after the
// settings are saved.
void TestMainWindow::creationAndCloseOrder_data()
{
    QTest::addColumn<bool>("fileOpen");
    QTest::addColumn<bool>("restoreLayout");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no file") << false << false
                             << QStringList{QStringLiteral("Close"), QStringLiteral("SaveSettings")};
    QTest::newRow("file open") << true << false
                               << QStringList{QStringLiteral("Close"), QStringLiteral("CloseExecuted"),
                                              QStringLiteral("SaveSettings")};
    QTest::newRow("restore layout") << true << true
                                    << QStringList{QStringLiteral("Close"), QStringLiteral("CloseExecuted"),
                                                   QStringLiteral("SaveSettings"),
                                                   QStringLiteral("RestoreDefaultLayout")};
}

// Records the named steps that the window reports, first while a second window is constructed and
// then while the window from init() is closed by FileExit.
void TestMainWindow::creationAndCloseOrder()
{
    QFETCH(bool, fileOpen);
    QFETCH(bool, restoreLayout);
    QFETCH(QStringList, expected);

    // Creation runs its steps in order.
    QStringList steps;
    // Captures the local list by reference; cleanup() removes the observer before another test can
    // report a step.
    TQuorvaneMain::setStepObserver([&steps](const QString &step) { steps << step; });
    {
        // Lives in its own block, so it is destroyed before the closing half begins. Whatever it
        // might report on the way out is dropped by steps.clear() below.
        TQuorvaneMain fresh;
        QCOMPARE(steps, (QStringList{QStringLiteral("LockSize"), QStringLiteral("ResetState"),
                                     QStringLiteral("LoadSettings"), QStringLiteral("LayoutFileName"),
                                     QStringLiteral("HintHandler"), QStringLiteral("Caption"),
                                     QStringLiteral("DisableTrackBar"), QStringLiteral("FitStatusPanels")}));
    }

    if (fileOpen)
        openFixture(*w);
    w->State.Prefs.RestoreLayout = restoreLayout;
    steps.clear();
    // CloseExecuted is not reported by the window itself. The command's signal adds it to the same
    // list, which shows where among the window's steps the Close command ran.
    connect(w->Close, &TCommand::executed, this, [&steps] { steps << QStringLiteral("CloseExecuted"); });
    w->FileExit->execute();
    QCOMPARE(steps, expected);
    QVERIFY(!w->State.IsFileOpen());
    QVERIFY(!w->isVisible());
}

// An exception in one creation step ends the remaining steps but does not leave the constructor:
// the error is shown, here to the recorder, and the object exists and can be used.
void TestMainWindow::errorInFormCreateEndsItThere()
{
    ErrorRecorder errors;
    TQuorvaneMain::setStepObserver([](const QString &step) {
        // Caption is the sixth of the eight steps listed in creationAndCloseOrder, so five have
        // run by now, and DisableTrackBar and FitStatusPanels are still to come.
        if (step == QLatin1String("Caption"))
            throw Error(QStringLiteral("Cannot set the caption"));
    });
    TQuorvaneMain fresh;
    // The thrown text has no full stop; showing it as an error adds one, by the rule that
    // errorText_data lays out.
    QCOMPARE(errors.texts, QStringList{QStringLiteral("Cannot set the caption.")});
    // The steps after the failing one did not run; the window is usable all the same.
    QVERIFY(fresh.windowTitle() != QStringLiteral("Quorvane"));
    // Enabled is the state in which the trackbar was made. The step that disables it comes after
    // the failing one, and so does the one that fills the panels, hence the empty text below.
    QVERIFY(fresh.TrackBar->isEnabled());
    QCOMPARE(fresh.panelText(0), QString());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(fresh.Open->isEnabled());
}

// A command has one hint for two places: a short text for the button's tooltip and a long one for
// the status panel. Where the hint is not split, as for GotoStart and MarkEnd, the same text
// appears in both.
void TestMainWindow::hintSplit_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("status");
    QTest::newRow("Play") << QStringLiteral("Play") << QStringLiteral("Play") << QStringLiteral("Play file");
    QTest::newRow("Open") << QStringLiteral("Open") << QStringLiteral("Open") << QStringLiteral("Opens an existing file");
    QTest::newRow("SaveAs") << QStringLiteral("SaveAs") << QStringLiteral("Save As")
                            << QStringLiteral("Saves selection with a new name");
    QTest::newRow("no bar") << QStringLiteral("GotoStart") << QStringLiteral("Go to beginning")
                            << QStringLiteral("Go to beginning");
    QTest::newRow("MarkEnd") << QStringLiteral("MarkEnd") << QStringLiteral("Mark selection end")
                             << QStringLiteral("Mark selection end");
}

void TestMainWindow::hintSplit()
{
    QFETCH(QString, command);
    QFETCH(QString, tooltip);
    QFETCH(QString, status);

    QToolButton *button = toolButton(*w, command);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), tooltip);
    // The pointer is moved first and the refresh called by hand after it, because the hint is
    // worked out from what lies under the mouse at the time of the refresh.
    QTest::mouseMove(button, button->rect().center());
    w->ApplicationIdle();
    QCOMPARE(w->hint(), status);
    QCOMPARE(w->panelText(3), status);

    // Away from the buttons the hint is empty again.
    QTest::mouseMove(w->panel(0), w->panel(0)->rect().center());
    w->ApplicationIdle();
    QCOMPARE(w->panelText(3), QString());
}

// Spies on the commands' executed signal, so a key press that is ignored shows as an unchanged
// count. Play and Stop exclude each other: W counts once while paused and not again while playing,
// and Q the other way round.
void TestMainWindow::shortcutsFollowRules()
{
    openFixture(*w);
    QSignalSpy played(w->Play, &TCommand::executed);
    QSignalSpy stopped(w->Stop, &TCommand::executed);

    // Q while paused: Stop is disabled, nothing happens.
    QTest::keyClick(w, Qt::Key_Q);
    QCOMPARE(stopped.count(), 0);

    QTest::keyClick(w, Qt::Key_W);
    QCOMPARE(played.count(), 1);
    QVERIFY(waitForState(w->State, State_Running));
    QVERIFY(w->Update->isActive());

    // W while playing: Play is disabled, nothing happens.
    QTest::keyClick(w, Qt::Key_W);
    QCOMPARE(played.count(), 1);

    QTest::keyClick(w, Qt::Key_Q);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(waitForState(w->State, State_Paused));
    QVERIFY(!w->Update->isActive());

    QTest::keyClick(w, Qt::Key_Q);
    // The file is paused again, so this second Q finds Stop disabled and the count stays at 1.
    QCOMPARE(stopped.count(), 1);

    // S goes to the end, then X (Next) is disabled; A goes back to the start.
    QTest::keyClick(w, Qt::Key_S);
    // Exactly the duration, not the last whole step before it; this is what leaves GotoNext
    // nowhere to go.
    QCOMPARE(w->State.Current, w->State.Duration);
    QSignalSpy next(w->GotoNext, &TCommand::executed);
    QTest::keyClick(w, Qt::Key_X);
    QCOMPARE(next.count(), 0);
    QTest::keyClick(w, Qt::Key_A);
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
}

void TestMainWindow::shortcutOfCommandOnNoBar()
{
    // Shift+Z and Ctrl+X belong to commands that no visible bar refreshes; they work as soon as a file
    // is open, and not before.
    QSignalSpy gotoMark(w->GotoMarkEnd, &TCommand::executed);
    QTest::keyClick(w, Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(gotoMark.count(), 0);

    openFixture(*w);
    QVERIFY(!w->GotoMarkEnd->isEnabled()); // still the state of the start
    QTest::keyClick(w, Qt::Key_X, Qt::ShiftModifier);
    // The command still read as disabled on the line before the key press, yet it ran. Its state
    // must therefore be brought up to date when the shortcut arrives, not just when a bar shows
    // it.
    QCOMPARE(gotoMark.count(), 1);
    // No mark has been set since the file was opened, so the selection end is still the end of the
    // file.
    QCOMPARE(w->State.Current, w->State.Duration);

    QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier); // MarkEnd at the end: nothing changes
    // Back to position 0, so that the next MarkEnd really moves the mark. The jump to the start
    // mark further down then also ends at 0.
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier); // MarkEnd at 0
    QCOMPARE(w->State.SelEnd, REFERENCE_TIME(0));
    QTest::keyClick(w, Qt::Key_Z, Qt::ShiftModifier);   // GotoMarkStart
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
}

void TestMainWindow::trackBarMove_data()
{
    QTest::addColumn<bool>("stopOnMove");
    QTest::newRow("StopOnMove set") << true;
    QTest::newRow("StopOnMove clear") << false;
}

// Moves the position by keyboard and by mouse while the file plays. Both ways must seek, and then
// either pause or keep playing as StopOnMove says.
void TestMainWindow::trackBarMove()
{
    QFETCH(bool, stopOnMove);
    openFixture(*w);
    w->State.Prefs.StopOnMove = stopOnMove;
    QVERIFY(w->TrackBar->isEnabled());
    // One position per millisecond, the last one at the end of the 30.5 s file.
    QCOMPARE(w->TrackBar->maximum(), 30'500);

    QVERIFY(w->Play->execute());
    QVERIFY(waitForState(w->State, State_Running));

    // A page step of the user moves ten seconds and seeks there.
    w->TrackBar->setFocus();
    // Page Up moves a horizontal slider forward by its page step, here from 0 to 10'000 positions
    // of one millisecond.
    QTest::keyClick(w->TrackBar, Qt::Key_PageUp);
    QCOMPARE(w->TrackBar->value(), 10'000);
    // Half a second is allowed because the file may go on playing after the seek when StopOnMove
    // is clear, and a seek need not land on the exact time.
    QVERIFY2(qAbs(w->State.Current - 10 * MediaTime::Second) < MediaTime::Second / 2,
             qPrintable(FormatMediaTime(w->State.Current)));
    QVERIFY(waitForState(w->State, stopOnMove ? State_Paused : State_Running));
    // The position timer follows the playback: it goes on when the move lets the file play and has
    // stopped when the move paused it.
    QCOMPARE(w->Update->isActive(), !stopOnMove);

    // A drag of the handle with the mouse goes the same way.
    QStyleOptionSlider opt;
    // The style option is filled by hand, since QSlider's initStyleOption() is protected. It has
    // to match the real slider's range, value and ticks, or the style would compute a handle in
    // another place than the one on the screen.
    opt.initFrom(w->TrackBar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = w->TrackBar->minimum();
    opt.maximum = w->TrackBar->maximum();
    opt.sliderPosition = opt.sliderValue = w->TrackBar->value();
    opt.tickPosition = w->TrackBar->tickPosition();
    opt.tickInterval = w->TrackBar->tickInterval();
    const QPoint handle = w->TrackBar->style()
                              ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, w->TrackBar)
                              .center();
    // Three quarters of the width at the height of the handle, so the drag is purely horizontal.
    // On a range of 30'500 that is around 22'900, well past the 15'000 checked below.
    const QPoint far(w->TrackBar->width() * 3 / 4, handle.y());
    // The press has to land on the handle itself. On the groove the style would treat it as a
    // click and not begin a drag.
    QTest::mousePress(w->TrackBar, Qt::LeftButton, {}, handle);
    QTest::mouseMove(w->TrackBar, (handle + far) / 2);
    QTest::mouseMove(w->TrackBar, far);
    QTest::mouseRelease(w->TrackBar, Qt::LeftButton, {}, far);
    // The drag began at 10'000, so a value above 15'000 can only come from the handle having
    // followed the mouse.
    QVERIFY2(w->TrackBar->value() > 15'000, qPrintable(QString::number(w->TrackBar->value())));
    QVERIFY(qAbs(w->State.Current - FromTrackPosition(w->TrackBar->value())) < MediaTime::Second / 2);
    QVERIFY(waitForState(w->State, stopOnMove ? State_Paused : State_Running));
}

// Trackbar positions are whole milliseconds while the duration has a finer unit, so converting the
// last position back could fall short of the end. The End key must still reach the exact duration.
void TestMainWindow::lastTrackPositionSeeksToDuration()
{
    openFixture(*w);
    w->TrackBar->setFocus();
    QTest::keyClick(w->TrackBar, Qt::Key_End);
    QCOMPARE(w->TrackBar->value(), TrackMaximum(w->State.Duration));
    QCOMPARE(w->State.Current, w->State.Duration);
    waitForIdle();
    QCOMPARE(w->panelText(2), Texts::current() + QStringLiteral(": ") + FormatMediaTime(w->State.Duration));
    // The display does not pull the cursor back below the last position's millisecond.
    QCOMPARE(w->TrackBar->value(), ToTrackPosition(w->State.Duration));
}

void TestMainWindow::trackBarTicksUnderHandle()
{
    // The tick at position 0 sits just below the handle, not at the bottom edge of the tall trackbar.
    openFixture(*w);
    TTrackBar *track = w->TrackBar;
    // Moves the real handle away from 0. Left there, it would be drawn over the place that is
    // examined.
    track->SetTrackPositionSilently(5'000);
    QStyleOptionSlider opt;
    opt.initFrom(track);
    opt.orientation = Qt::Horizontal;
    opt.minimum = track->minimum();
    opt.maximum = track->maximum();
    // The option says 0 although the trackbar stands at 5'000, so the rectangle is where the
    // handle would be at the start. It serves as a measure for the tick and is not where the
    // handle is drawn.
    opt.sliderPosition = opt.sliderValue = 0;
    opt.tickPosition = track->tickPosition();
    opt.tickInterval = track->tickInterval();
    const QRect handle = track->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, track);
    const QImage image = track->grab().toImage();
    // The grabbed image has device pixels and the rectangle logical ones, so coordinates are
    // multiplied by this ratio before a pixel is read. With a ratio of 2, row 30 is read at 60.
    const qreal ratio = image.devicePixelRatio();
    const QColor background = track->palette().color(QPalette::Window);
    // Returns the rows from fromY up to but not including toY in which some pixel within the
    // handle's width differs from the background by more than 60 in lightness. The threshold
    // leaves faint shading out, and the break records a row once.
    auto inkRows = [&](int fromY, int toY) {
        QList<int> rows;
        for (int y = fromY; y < toY; ++y) {
            for (int x = handle.left(); x <= handle.right(); ++x) {
                const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
                if (qAbs(c.lightness() - background.lightness()) > 60) {
                    rows << y;
                    break;
                }
            }
        }
        return rows;
    };
    // QRect::bottom() is the last row inside the rectangle. With a bottom of 20, the tick has to
    // show somewhere in rows 21 to 28, and from row 29 down to the edge there must be nothing.
    QVERIFY2(!inkRows(handle.bottom() + 1, handle.bottom() + 9).isEmpty(), "no tick below the handle");
    QCOMPARE(inkRows(handle.bottom() + 9, track->height()), QList<int>());
}

// Changes the state directly and then lets the idle refresh run. The panels, the trackbar and the
// buttons have no other prompt to follow.
void TestMainWindow::idleRefreshFollowsSeek()
{
    openFixture(*w);
    waitForIdle();
    QCOMPARE(w->panelText(1), QStringLiteral("End: ") + FormatMediaTime(w->State.Duration));
    QVERIFY(w->SaveAs->isEnabled());
    // The position is 0 right after opening, so there is no start to go back to.
    QVERIFY(!w->findCommand(QStringLiteral("GotoStart"))->isEnabled());
    QVERIFY(!toolButton(*w, QStringLiteral("GotoStart"))->isEnabled());

    w->State.SeekTo(12 * MediaTime::Second + 345 * MediaTime::Millisecond);
    // The position reached is read back and used for the comparisons below, so the display is
    // checked against the state and not against the time asked for.
    const REFERENCE_TIME at = w->State.Current;
    QVERIFY(at > 11 * MediaTime::Second);
    waitForIdle();
    QCOMPARE(w->panelText(2), QStringLiteral("Current: ") + FormatMediaTime(at));
    QCOMPARE(w->TrackBar->value(), ToTrackPosition(at));
    QVERIFY(toolButton(*w, QStringLiteral("GotoStart"))->isEnabled());
    QVERIFY(toolButton(*w, QStringLiteral("GotoPrev"))->isEnabled());

    // An inverted selection disables Save As at the next refresh.
    w->State.MarkStart();
    w->State.GotoStart();
    w->State.MarkEnd();
    waitForIdle();
    QVERIFY(!w->SaveAs->isEnabled());
    QVERIFY(!toolButton(*w, QStringLiteral("SaveAs"))->isEnabled());
    QCOMPARE(w->panelText(0), QStringLiteral("Start: ") + FormatMediaTime(at));
    QCOMPARE(w->panelText(1), QStringLiteral("End: 00:00:00.000"));
    // The trackbar is given the inverted marks as they are, neither swapped nor clamped: its
    // selection starts near 12'345 and ends at 0.
    QCOMPARE(w->TrackBar->selStart(), ToTrackPosition(at));
    QCOMPARE(w->TrackBar->selEnd(), 0);
}

void TestMainWindow::idleRefreshIsQuietAtRest()
{
    // A refresh that changes nothing must not wake the event loop again (it would spin).
    openFixture(*w);
    // Several idle turns, a wait and one more refresh let the effects of opening the file run out,
    // so that the events counted later come from the measured refresh.
    for (int i = 0; i < 3; ++i)
        waitForIdle();
    QTest::qWait(200);
    w->ApplicationIdle();
    QCoreApplication::processEvents();

    // Installed on the application, the filter sees the events of all objects in the main thread.
    // It counts repaints, layout requests and queued calls, the traces that a needless update of a
    // widget would leave, and returns false so that they are still delivered.
    struct Counter : QObject {
        int events = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint
                || e->type() == QEvent::LayoutRequest || e->type() == QEvent::MetaCall)
                ++events;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    w->ApplicationIdle();
    QCoreApplication::processEvents();
    // Removed before the counter, a local object, goes out of scope, and before the comparison,
    // which may return from the test.
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.events, 0);
}

void TestMainWindow::idleRefreshPausesWhileModal()
{
    // While a modal dialog is shown the panels and the commands stay as they were; the refresh after
    // it closes catches up.
    openFixture(*w);
    waitForIdle();
    const QString before = w->panelText(2);
    QString during;
    // The starting values here and below are ones that the checks reject, so the test fails if the
    // timer's function never runs.
    QString hintDuring = QStringLiteral("not read");
    bool gotoStartDuring = true;
    QToolButton *play = toolButton(*w, QStringLiteral("Play"));
    // Set up before the dialog is opened, because execute() blocks until the dialog closes. The
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        w->State.SeekTo(7 * MediaTime::Second);
        // Puts the pointer over Play, where a refresh would normally show that button's hint. The
        // panel staying empty shows that the refresh did nothing.
        QCursor::setPos(play->mapToGlobal(play->rect().center()));
        w->ApplicationIdle();
        during = w->panelText(2);
        hintDuring = w->panelText(3);
        gotoStartDuring = w->GotoStart->isEnabled();
        // Closing the dialog is what lets execute() below return.
        if (modal)
            modal->close();
    });
    QVERIFY(w->About->execute());
    QCOMPARE(during, before);
    QCOMPARE(hintDuring, QString());
    QVERIFY(!gotoStartDuring);
    w->ApplicationIdle();
    // The pointer is still over the button, so the first refresh after the dialog shows the hint
    // that was held back.
    QCOMPARE(w->panelText(3), QStringLiteral("Play file"));
    QCOMPARE(w->panelText(2), QStringLiteral("Current: ") + FormatMediaTime(w->State.Current));
    QVERIFY(w->GotoStart->isEnabled());
}

void TestMainWindow::positionTimerOnlyWhilePlaying()
{
    openFixture(*w);
    QVERIFY(!w->Update->isActive());
    QCOMPARE(w->Update->interval(), 1000);
    QVERIFY(w->Play->execute());
    // Checked before the wait for the running state: the timer is started by the command itself
    // and does not depend on the graph having got there.
    QVERIFY(w->Update->isActive());
    QVERIFY(waitForState(w->State, State_Running));
    // A tick re-reads the position; the display follows at the next refresh.
    QTest::qWait(300);
    // Calls the timer's handler directly instead of waiting a full interval of one second.
    w->UpdateTimer();
    const REFERENCE_TIME read = w->State.Current;
    QVERIFY(read > 0);
    waitForIdle();
    // Compared with the position that the tick has read, not with the live one, which has moved on
    // since: the panel shows the stored value.
    QCOMPARE(w->panelText(2), QStringLiteral("Current: ") + FormatMediaTime(read));
    QVERIFY(w->Stop->execute());
    QVERIFY(!w->Update->isActive());
    QVERIFY(w->Close->execute());
    QVERIFY(!w->Update->isActive());
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(!w->TrackBar->isEnabled());
}

void TestMainWindow::menuEntriesRefreshWhenOpened()
{
    QMenu *fileMenu = w->MainMenu->actions().at(0)->menu();
    QVERIFY(fileMenu);
    QStringList entries;
    for (QAction *action : fileMenu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The tab separates the caption from the shortcut, which Qt's menus draw in a column of its
    // own. The separator takes a place in the list too, so Exit is at index 6.
    QCOMPARE(entries, (QStringList{QStringLiteral("&Open...\tCtrl+O"), QStringLiteral("Open &Recent"),
                                   QStringLiteral("&Save As...\tCtrl+S"), QStringLiteral("Save A&ll...\tCtrl+Shift+S"),
                                   QStringLiteral("&Close\tCtrl+K"),
                                   QStringLiteral("-"), QStringLiteral("&Exit")}));
    QMenu *helpMenu = w->MainMenu->actions().at(5)->menu();
    QCOMPARE(helpMenu->actions().at(0)->text(), QStringLiteral("&About"));

    openFixture(*w);
    // Index 4 is Close, after Open, Open Recent, Save As and Save All.
    QAction *closeEntry = fileMenu->actions().at(4);
    QVERIFY(!closeEntry->isEnabled()); // nothing has refreshed Close yet
    // Emits the signal without showing the menu. What is connected to it directly has run when the
    // call returns, so the entry can be checked at once.
    QMetaObject::invokeMethod(fileMenu, "aboutToShow");
    QVERIFY(closeEntry->isEnabled());
    QCOMPARE(closeEntry->statusTip(), QStringLiteral("Closes opened file"));

    // Triggering the entry runs the command.
    closeEntry->trigger();
    QVERIFY(!w->State.IsFileOpen());
}

// A hint longer than its panel ends in an ellipsis and is the panel's tooltip in full; once the
// window is wide enough it shows whole and the tooltip goes.
void TestMainWindow::longHintIsElidedWithItsTooltip()
{
    QMenu *options = w->MainMenu->actions().at(4)->menu();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    options->popup(w->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(options));
    // The pointer rests on a panel that has no hint, so the text can come only from the entry made
    // active below.
    QTest::mouseMove(w->panel(0), w->panel(0)->rect().center());
    options->setActiveAction(options->actions().at(0)); // Always on Top
    w->ApplicationIdle();
    const QString hint = QStringLiteral("Keeps window always on top");
    QLabel *panel = w->panel(3);
    QCOMPARE(w->panelText(3), hint);
    // Measures whether the whole hint is wider than the room left in the panel after its indent.
    // It is evaluated anew at each call, before and after the window is widened.
    auto cut = [panel, &hint] { return panel->fontMetrics().horizontalAdvance(hint) > panel->contentsRect().width() - panel->indent(); };
    QVERIFY2(cut(), "the hint fits at the design width: the case needs a longer hint");
    QCOMPARE(panel->toolTip(), hint);
    w->resize(1200, w->height());
    // Retried, because the panel gets its new width when the layout handles the resize, not within
    // resize() itself.
    QTRY_VERIFY(!cut());
    QCOMPARE(panel->toolTip(), QString());
    QCOMPARE(w->panelText(3), hint);
    options->close();
}

// Both file dialogs open wide enough for the name, size, type and date columns of their list, each
// column as wide as its heading needs.
void TestMainWindow::fileDialogsShowTheirColumns()
{
    for (TFileDialog *fileDialog : {w->OpenDialog.get(), w->SaveDialog.get()}) {
        QStringList cut;
        // Both stay at -1 if the dialog or its list is not found, and the check on columns after
        // Execute() then fails instead of passing on nothing.
        int columns = -1;
        int room = -1;
        // Execute() blocks in the dialog's event loop, so the dialog is examined from a timer set
        // up beforehand. A failed QVERIFY in here returns from this function alone.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (view) {
                // The columns exist only in the detailed view; the other view is a plain list.
                dialog->setViewMode(QFileDialog::Detail);
                QTest::qWait(100); // the folder is listed in the background
                QHeaderView *header = view->header();
                for (int i = 0; i < header->count(); ++i) {
                    // A section narrower than its size hint would cut its heading. The headings
                    // are collected, so that a failure names the columns.
                    if (header->sectionSize(i) < header->sectionSizeHint(i))
                        cut << view->model()->headerData(i, Qt::Horizontal).toString();
                }
                columns = header->length();
                room = view->viewport()->width();
            }
            dialog->reject();
        });
        fileDialog->FileName = m_file;
        QVERIFY(!fileDialog->Execute());
        QVERIFY(columns > 0);
        QCOMPARE(cut, QStringList());
        // The total width of the sections against the visible width of the list: wider than that,
        // and the last columns could be reached only by scrolling.
        QVERIFY2(columns <= room, qPrintable(QStringLiteral("columns %1, room %2").arg(columns).arg(room)));
    }
}

void TestMainWindow::openMenuHintAndRefresh()
{
    // The hint of the entry under the mouse in an open menu.
    QMenu *file = w->MainMenu->actions().at(0)->menu();
    file->popup(w->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    QAction *open = file->actions().at(0);
    // Aims at the middle of the entry, in the menu's own coordinates, so that the real mouse
    // handling makes it the active one.
    QTest::mouseMove(file, file->actionGeometry(open).center());
    QCOMPARE(file->activeAction(), open);
    w->ApplicationIdle();
    QCOMPARE(w->panelText(3), QStringLiteral("Opens an existing file"));
    // An entry highlighted while the mouse is elsewhere (as the arrow keys do) shows its hint too.
    QTest::mouseMove(w->panel(0), w->panel(0)->rect().center());
    // Index 6 is Exit; the separator before it counts as an entry.
    file->setActiveAction(file->actions().at(6));
    w->ApplicationIdle();
    QCOMPARE(w->panelText(3), QStringLiteral("Quits the application"));
    file->close();
    w->ApplicationIdle();
    QCOMPARE(w->panelText(3), QString());

    // While a menu stays open, its entries follow the state at each refresh.
    QMenu *go = w->MainMenu->actions().at(2)->menu();
    go->popup(w->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(go));
    QAction *next = go->actions().at(5);
    // Confirms by the command behind it that index 5 really is GotoNext, before the test draws
    // conclusions from its state.
    QCOMPARE(w->ActionManager->commandOf(next), w->GotoNext);
    QCOMPARE(next->text(), QStringLiteral("&Next\tX"));
    QVERIFY(!next->isEnabled());
    // The file is opened while the menu is showing. aboutToShow has long passed, so the entries
    // can change only through the refresh.
    w->OpenDialog->FileName = m_file;
    w->OpenExecute();
    w->ApplicationIdle();
    QVERIFY(next->isEnabled());
    QVERIFY(!go->actions().at(0)->isEnabled()); // GotoStart: at the start already
    go->close();
}

void TestMainWindow::barsRebuiltFromModel()
{
    // Captions on the toolbar: the toolbar's own captions replace the commands' ones.
    TActionBar &tools = w->ActionManager->bars()[1];
    tools.captionOptions = TCaptionOptions::All;
    w->ActionManager->rebuild();
    // The proxy and the button are looked up anew after each rebuild and not kept, because a
    // rebuild may replace them.
    QAction *play = w->ActionManager->toolBarProxy(QStringLiteral("Play"));
    QCOMPARE(play->text(), QStringLiteral("Pla&y"));
    QCOMPARE(toolButton(*w, QStringLiteral("Play"))->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(w->ActionManager->toolBarProxy(QStringLiteral("GotoPrev"))->text(), QStringLiteral("&Previous"));

    // Selective: only the marked items show their caption.
    tools.captionOptions = TCaptionOptions::Selective;
    for (TActionBarItem &item : tools.items)
        item.showCaption = item.command == QLatin1String("Stop");
    // A command dragged onto the bar, and one taken off it.
    tools.items.append(TActionBarItem::commandItem(QStringLiteral("AllowResize")));
    tools.items.removeIf([](const TActionBarItem &item) { return item.command == QLatin1String("MarkEnd"); });
    w->ActionManager->rebuild();
    QCOMPARE(toolButton(*w, QStringLiteral("Stop"))->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(toolButton(*w, QStringLiteral("Play"))->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // A command taken off the model has no proxy left after the rebuild, which is also why
    // toolButton() would return null for it.
    QVERIFY(!w->ActionManager->toolBarProxy(QStringLiteral("MarkEnd")));
    QToolButton *resize = toolButton(*w, QStringLiteral("AllowResize"));
    QVERIFY(resize);

    // The new button runs its command, auto-check and rule included: checked means free to resize.
    QVERIFY(!w->AllowResize->isChecked());
    QTest::mouseClick(resize, Qt::LeftButton);
    QVERIFY(w->AllowResize->isChecked());
    QVERIFY(resize->isChecked());
    // A minimum height of 0 means that the lock on the window's size is gone; the second click
    // brings it back.
    QCOMPARE(w->minimumHeight(), 0);
    QTest::mouseClick(resize, Qt::LeftButton);
    QVERIFY(!w->AllowResize->isChecked());
    QVERIFY(!resize->isChecked());
    QVERIFY(w->minimumHeight() > 0);

    // Hiding the toolbar takes its buttons out of the idle refresh; back to the default layout.
    w->ActionManager->setBarVisible(1, false);
    QVERIFY(!w->ToolBar->isVisible());
    QVERIFY(w->ActionManager->visibleToolBarCommands().isEmpty());
    w->ActionManager->setBarVisible(1, true);
    w->ActionManager->resetBar(1);
    QCOMPARE(w->ActionManager->bars()[1], w->ActionManager->defaultBars()[1]);
    QVERIFY(w->ActionManager->toolBarProxy(QStringLiteral("MarkEnd")));
    // The ten commands of the default toolbar, separators not counted: Open, SaveAs, Play, Stop,
    // four for moving and two for marking.
    QTRY_COMPARE(w->ActionManager->visibleToolBarCommands().size(), 10); // once the toolbar has laid out its buttons
}

void TestMainWindow::openDialogOpensChosenFile()
{
    QString filter;
    QStringList filters;
    bool existingOnly = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        filter = dialog->selectedNameFilter();
        filters = dialog->nameFilters();
        existingOnly = dialog->fileMode() == QFileDialog::ExistingFile;
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(m_file);
        // QFileDialog::accept() is protected, so it is called through QDialog, where it is public.
        // The call is virtual and still runs QFileDialog's own checks of the name.
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(w->Open->execute());
    QCOMPARE(filter, QStringLiteral("All supported files (*.ogm *.ogg *.opus *.oga *.ogv *.ogx)"));
    QCOMPARE(filters.size(), 7);
    QVERIFY(filters.contains(QStringLiteral("Ogg Opus Files (*.opus)")));
    QVERIFY(filters.contains(QStringLiteral("Ogg Audio Files (*.oga)")));
    QVERIFY(filters.contains(QStringLiteral("Ogg Video Files (*.ogv)")));
    QVERIFY(existingOnly);
    QVERIFY(w->State.IsFileOpen());
    QCOMPARE(w->OpenDialog->FileName, m_file);
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane - tone.ogg"));

    // Cancelling the dialog changes nothing.
    QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
    // execute() is true although the dialog was cancelled: it tells that the command ran, not that
    // a file was chosen.
    QVERIFY(w->Open->execute());
    QVERIFY(w->State.IsFileOpen());
}

void TestMainWindow::saveDialogProposesExcerptName()
{
    openFixture(*w);
    waitForIdle();
    QString proposed;
    QString suffix;
    bool confirms = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // value(0) gives an empty string if nothing is selected, so the comparison fails rather
        // than the access.
        proposed = dialog->selectedFiles().value(0);
        suffix = dialog->defaultSuffix();
        // The option is a negative one: the dialog asks before replacing a file as long as it is
        // not set.
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    QVERIFY(w->SaveAs->execute());
    QCOMPARE(proposed, SuggestExcerptName(m_file));
    // The proposal is put into FileName before the dialog is shown, and rejecting the dialog
    // leaves it there.
    QCOMPARE(w->SaveDialog->FileName, SuggestExcerptName(m_file));
    QCOMPARE(suffix, QStringLiteral("ogg"));
    QVERIFY(confirms);
}

void TestMainWindow::acceptedDialogLeavesNoCompletionList()
{
    // A path typed into the name field shows the completion list, and the dialog may be accepted while
    // it is shown (Enter, the Open button). The list must go with the dialog: left open, it would
    // swallow the next key and keep the main window from becoming active.
    bool listShown = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (edit && edit->completer()) {
            dialog->setDirectory(m_dir.path());
            // Typed key by key, since a completer reacts to editing by the user and not to
            // setText().
            QTest::keyClicks(edit, m_file);
            QAbstractItemView *list = edit->completer()->popup();
            // The list appears some time after the last key. Accepting before it is visible would
            // not exercise the case, which is why listShown is checked at the end.
            listShown = QTest::qWaitFor([list] { return list->isVisible(); });
            static_cast<QDialog *>(dialog)->accept();
        }
        if (dialog && dialog->isVisible()) // never left open, whatever failed above
            dialog->reject();
    });
    QVERIFY(w->Open->execute());
    QVERIFY(listShown);
    // Compares against null to show that no popup is left, neither this list nor another.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(w->OpenDialog->FileName, m_file);
    QVERIFY(w->State.IsFileOpen());
}

// Qt's own dialog lists a name that is not UTF-8 with U+FFFD in place of its byte: picked from the list, it
// opens the file of the real bytes, and Save As proposes and writes an excerpt whose name keeps them.
void TestMainWindow::dialogsTakeNamesThatAreNotUtf8()
{
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // The byte E9 followed by a space is not valid UTF-8. The number sign is an ordinary character
    // in a file name but would begin the fragment if the name were ever handled as a URL.
    const QByteArray input = folder + "/caf\xe9 #1.ogg";
    const QByteArray excerpt = folder + "/Excerpt from caf\xe9 #1.ogg";
    // The link is made with the system call on raw bytes, because the name cannot be carried
    // through an ordinary QString without loss. The link's content is the fixture, so it opens
    // like it.
    QCOMPARE(::symlink(QFile::encodeName(m_file).constData(), input.constData()), 0);
    // Runs on every way out of the test, including a failed check. The folder is shared with later
    // tests, which would otherwise find these names in it; removing an excerpt that was never
    // written fails harmlessly.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(input.constData());
        ::unlink(excerpt.constData());
    });
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            dialog->setDirectory(m_dir.path());
            dialog->selectFile(QFile::decodeName(input)); // as the list shows it
            static_cast<QDialog *>(dialog)->accept();
        }
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(w->Open->execute());
    // Compared as bytes: the text forms could look alike while they stand for different files.
    QCOMPARE(fileNameBytes(w->OpenDialog->FileName), input);
    QVERIFY(w->State.IsFileOpen());

    // Marks the second from 1 to 2 s, which gives Save As a valid selection and keeps the excerpt
    // short.
    w->State.SeekTo(MediaTime::Second);
    QVERIFY(w->MarkStart->execute());
    w->State.SeekTo(2 * MediaTime::Second);
    QVERIFY(w->MarkEnd->execute());
    waitForIdle();
    QVERIFY(w->SaveAs->isEnabled());
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog)
            static_cast<QDialog *>(dialog)->accept(); // the proposal as it is
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(w->SaveAs->execute());
    QCOMPARE(fileNameBytes(w->SaveDialog->FileName), excerpt);
    QVERIFY(isRegularFile(fileNameFromBytes(excerpt)));
}

void TestMainWindow::saveDialogRefusesMissingFolder()
{
    // A name in a folder that does not exist keeps the dialog open with Qt's warning; nothing is cut.
    openFixture(*w);
    waitForIdle();
    const QString missing = m_dir.filePath(QStringLiteral("no such folder/cut.ogg"));
    QString warning;
    bool stillOpen = false;
    // Two timers are nested here. The first runs in the loop of the Save dialog and accepts it;
    // the second has to be set up before accept(), because the warning box blocks inside that call
    // and is answered from the box's own loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The pointer is copied while the rest is captured by reference: it is a local of the
        // outer function, which may have returned by the time this one runs.
        QTimer::singleShot(0, this, [&, dialog] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box) {
                warning = box->text();
                box->accept();
            }
            // Read after the box is closed and before the dialog is rejected, so it tells whether
            // the refusal left the dialog open.
            stillOpen = dialog->isVisible();
            dialog->reject();
        });
        dialog->selectFile(missing);
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(w->SaveAs->execute());
    QVERIFY(stillOpen);
    QVERIFY2(warning.contains(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("no such folder")))),
             qPrintable(warning));
    QVERIFY(!QFileInfo::exists(missing));
    // No progress dialog has come up, so the cut was not begun.
    QVERIFY(w->ProgressDialog->isHidden());
}

// The folder holds no files under these input names; just the name matters. The last row shows the
// fallback: without an extension on the input, the saved name gets ogg.
void TestMainWindow::saveDialogGivesTheInputsExtension_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("saved");
    QTest::newRow("ogg") << QStringLiteral("clip.ogg") << QStringLiteral("cut.ogg");
    QTest::newRow("ogm") << QStringLiteral("clip.ogm") << QStringLiteral("cut.ogm");
    QTest::newRow("ogv") << QStringLiteral("clip.ogv") << QStringLiteral("cut.ogv");
    QTest::newRow("opus") << QStringLiteral("clip.opus") << QStringLiteral("cut.opus");
    QTest::newRow("oga") << QStringLiteral("clip.oga") << QStringLiteral("cut.oga");
    QTest::newRow("no extension") << QStringLiteral("clip") << QStringLiteral("cut.ogg");
}

// A name typed without extension in Save As gets the input's extension.
void TestMainWindow::saveDialogGivesTheInputsExtension()
{
    QFETCH(QString, input);
    QFETCH(QString, saved);
    w->OpenDialog->FileName = m_dir.filePath(input);
    // Called by hand, as the Save As command is not run here. It prepares the Save dialog from the
    // input's name, including the extension that the dialog adds.
    w->SaveAsBeforeExecute();
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (edit) {
            edit->setText(QStringLiteral("cut"));
            static_cast<QDialog *>(dialog)->accept();
        }
        // If the dialog is still open, whatever the reason, it is rejected, since Execute() would
        // otherwise never return. The test then fails on its result.
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(w->SaveDialog->Execute());
    // For clip.opus and the typed name cut, this is cut.opus in the folder of the input.
    QCOMPARE(w->SaveDialog->FileName, m_dir.filePath(saved));
}

void TestMainWindow::sameFileIsRefusedBeforeTheReplaceQuestion_data()
{
    QTest::addColumn<QString>("name"); // the input under another name, or itself
    QTest::newRow("the input itself") << QStringLiteral("tone.ogg");
    // Refused even where the file system tells upper from lower case and no file of that name
    // exists.
    QTest::newRow("in other letter case") << QStringLiteral("TONE.ogg");
    QTest::newRow("through a link") << QStringLiteral("link to tone.ogg");
}

// Saving over the input is refused at once: the user is not first asked whether to replace the file.
void TestMainWindow::sameFileIsRefusedBeforeTheReplaceQuestion()
{
    QFETCH(QString, name);
    openFixture(*w);
    // Selects the whole file, so that Save As is enabled and the name is the one reason left to
    // refuse.
    w->State.SelStart = 0;
    w->State.SelEnd = w->State.Duration;
    waitForIdle();
    const QString target = m_dir.filePath(name);
    if (name.startsWith(QLatin1String("link")))
        QVERIFY(QFile::link(m_file, target));
    // Kept to show at the end that the input was not touched.
    const QByteArray before = TestSupport::readFile(m_file);
    ErrorRecorder errors;
    QString asked;
    // Qt drops a single-shot timer when its context object is destroyed. Tied to this local
    // object, the functions below cannot run after the test has returned, when the variables they
    // refer to are gone.
    QObject guard; // the question's watcher ends with the test
    QTimer::singleShot(0, &guard, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Looks for a message box that may have come up over the Save dialog. Its text is recorded
        // and the box rejected, so an unwanted question makes the test fail rather than hang.
        QTimer::singleShot(0, &guard, [&, dialog] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->reject();
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        dialog->selectFile(target);
        static_cast<QDialog *>(dialog)->accept();
    });
    // The refusal comes as an exception out of the command. runGuarded() turns it into a shown
    // error, which the recorder collects.
    TApplication::runGuarded([this] { w->SaveAs->execute(); });
    QCOMPARE(asked, QString());
    QCOMPARE(errors.texts, QStringList{TApplication::errorText(Texts::inputOutputMustDiffer())});
    QCOMPARE(TestSupport::readFile(m_file), before);
    QVERIFY(w->ProgressDialog->isHidden());
    // The link goes, as the folder is shared by the tests that follow.
    if (name.startsWith(QLatin1String("link")))
        QFile::remove(target);
}

// The rows agree with one rule: a full stop is added when the last character has a code above that
// of the full stop itself. The slash, colon, tilde, digits and letters come after it; the space,
// exclamation mark, quote, parenthesis, comma and hyphen come before it and leave the text as it
// is. An empty text stays empty.
void TestMainWindow::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QStringLiteral("Integer overflow") << QStringLiteral("Integer overflow.");
    QTest::newRow("digit") << QStringLiteral("OLE error 80004005") << QStringLiteral("OLE error 80004005.");
    QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
    // Ends in the letter d, so the quotes inside make no difference; in the row named closing
    // quote the last character is the quote.
    QTest::newRow("quote") << QStringLiteral("File \"a.ogg\" not supported")
                           << QStringLiteral("File \"a.ogg\" not supported.");
    QTest::newRow("closing quote") << QStringLiteral("File \"a.ogg\"") << QStringLiteral("File \"a.ogg\"");
    QTest::newRow("exclamation") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
    QTest::newRow("comma") << QStringLiteral("a,") << QStringLiteral("a,");
    QTest::newRow("space") << QStringLiteral("Cannot open ") << QStringLiteral("Cannot open ");
    QTest::newRow("tilde") << QStringLiteral("~") << QStringLiteral("~.");
    QTest::newRow("parenthesis") << QStringLiteral("(x)") << QStringLiteral("(x)");
    QTest::newRow("hyphen") << QStringLiteral("a -") << QStringLiteral("a -");
    QTest::newRow("slash") << QStringLiteral("/music/") << QStringLiteral("/music/.");
    QTest::newRow("colon") << QStringLiteral("Error:") << QStringLiteral("Error:.");
    QTest::newRow("accent") << QStringLiteral("Caf\u00e9") << QStringLiteral("Caf\u00e9.");
    QTest::newRow("empty") << QString() << QString();
}

// Shows the message through the application, with the recorder taking the place of the box that a
// user would see.
void TestMainWindow::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ErrorRecorder errors;
    TApplication::showError(message);
    QCOMPARE(errors.texts, QStringList{shown});
}

void TestMainWindow::errorsFromHandlersAreShownAndLoopGoesOn()
{
    ErrorRecorder errors;
    openFixture(*w);
    // A position above 0 is needed for the overflow: 0 plus the largest value still fits, one
    // second plus that value does not.
    w->State.SeekTo(MediaTime::Second);
    w->State.Prefs.Precision = std::numeric_limits<REFERENCE_TIME>::max();
    const REFERENCE_TIME before = w->State.Current;

    // From a shortcut: X runs GotoNext, whose step overflows.
    QTest::keyClick(w, Qt::Key_X);
    QCOMPARE(errors.texts, QStringList{QStringLiteral("Integer overflow.")});
    // The failed step has left the position as it was.
    QCOMPARE(w->State.Current, before);

    // From a toolbar button.
    QToolButton *next = toolButton(*w, QStringLiteral("GotoNext"));
    // Brings the button up to date first, since a click on a disabled button would do nothing and
    // add no error.
    w->ApplicationIdle();
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    // The recorder keeps the errors of the whole test, so the counts add up: one from the key, one
    // from the button, one from the event.
    QCOMPARE(errors.texts.size(), 2);

    // From an event handler, through the application; the loop goes on.
    Thrower thrower;
    // The event must be on the heap, as the event queue takes ownership of it and deletes it after
    // delivery.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(errors.texts.size(), 3);
    QCOMPARE(errors.texts.last(), QStringLiteral("Thrown from an event handler."));
}

// Written out instead of QTEST_MAIN because the tests need a TApplication, whose handling of
// errors they check, and because the environment has to be set before it is constructed.
int main(int argc, char **argv)
{
    // Nothing the window stores may reach the real user's files.
    QTemporaryDir config;
    // Set before the application exists, so that nothing can have looked up the settings folder
    // under the real path. The temporary folder is declared first and is therefore removed last,
    // after the test object and the application.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
