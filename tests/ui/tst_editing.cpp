// The main window's editing aids over a real playback graph: playing the selection and previewing its ends,
// Play/Pause, typed times, undo of the marks, the selection's length, and a trackbar that works to the
// millisecond.
#include "core/Texts.h"
#include "core/TimeText.h"
#include "fixtures/VorbisFixture.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/GotoTime.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace TestSupport;

namespace {
// Polls the graph itself rather than the window's record of it. The state.Graph test comes first,
// so a graph that is not there yet counts as "not in the wanted state" and is not called through.
bool waitForState(TEditState &state, FILTER_STATE wanted)
{
    return pollUntil([&] { return state.Graph && state.Graph->GetState(10) == wanted; }, 3000);
}

// Fills a style option from the trackbar's range, value and ticks and asks the style where the
// handle belongs for them. The point is in the trackbar's own coordinates, so tests can press on
// it and can compare it with the x they clicked. Both position and value come from value(), so a
// changed value moves the result at once.
QPoint handleCenter(TTrackBar *track)
{
    QStyleOptionSlider opt;
    opt.initFrom(track);
    opt.orientation = Qt::Horizontal;
    opt.minimum = track->minimum();
    opt.maximum = track->maximum();
    opt.sliderPosition = opt.sliderValue = track->value();
    opt.tickPosition = track->tickPosition();
    return track->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, track).center();
}
} // namespace

// The slots ending in _data supply the rows for the slot of the same name, which then runs once
// for each row. init() and cleanup() run around every row, so marks, undo steps and preferences
// set in one row are gone with that row's window.
class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shortcutsDoNotClash();
    void newCommandsInTheModel_data();
    void newCommandsInTheModel();
    void spaceTogglesPlayback();
    void playSelectionAndPreviewsStopAtTheirEnd_data();
    void playSelectionAndPreviewsStopAtTheirEnd();
    void typedMarks_data();
    void typedMarks();
    void typingIsCancelled();
    void typedMarkByDoubleClick();
    void gotoTime_data();
    void gotoTime();
    void undoRedoOfMarks();
    void lengthAndWhySaveAsIsOff();
    void trackBarReachesTheEnd_data();
    void trackBarReachesTheEnd();
    void arrowKeysKeepMilliseconds();
    void clickMovesToThePoint_data();
    void clickMovesToThePoint();

private:
    // Opens a file the way the window does, and returns with the player paused.
    void open(const QString &file);

    QTemporaryDir m_dir;
    QString m_file;  // 10 s
    QString m_short; // 4.038 s
    QString m_tiny;  // 0.276 s
    // Owns the window. The plain pointer w below is borrowed from it and is valid between init()
    // and cleanup().
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TQuorvaneMain *w = nullptr;
};

// Writes the three mono 8000 Hz files once for the whole run. Each length is a whole number of
// samples (4.038 s is 32304, 0.276 s is 2208), so the exact times the tests expect can exist in
// the files.
void TestEditing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_file = m_dir.filePath(QStringLiteral("ten.ogg"));
    QVERIFY2(writeVorbisFixture(m_file, 8000, 1, 10.0, {}, &error), qPrintable(error));
    m_short = m_dir.filePath(QStringLiteral("short.ogg"));
    QVERIFY2(writeVorbisFixture(m_short, 8000, 1, 4.038, {}, &error), qPrintable(error));
    m_tiny = m_dir.filePath(QStringLiteral("tiny.ogg"));
    QVERIFY2(writeVorbisFixture(m_tiny, 8000, 1, 0.276, {}, &error), qPrintable(error));
}

void TestEditing::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Shortcuts and keyboard focus need an active window. Without this step and the wait after it,
    // key clicks could miss the commands, and hasFocus() on the time field could be false.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestEditing::cleanup()
{
    // Destroys the windows before the next test builds its own; w would dangle from here on and is
    // cleared right after.
    m_windows.reset();
    w = nullptr;
}

void TestEditing::open(const QString &file)
{
    // The dialog is not shown: its file name is set and the handler that follows an accepted
    // dialog is called directly.
    w->OpenDialog->FileName = file;
    w->OpenExecute();
    QVERIFY(w->State.IsFileOpen());
    // Tests seek, mark and press keys right after this call, so the graph must have settled in its
    // paused state first.
    QVERIFY(waitForState(w->State, State_Paused));
}

// Collects one owner for each key over all the window's commands, then checks the map against the
// fixed list of keys and against the trackbar's own navigation keys.
void TestEditing::shortcutsDoNotClash()
{
    QMap<QKeySequence, QString> owners;
    for (TCommand *command : w->commands()) {
        const QKeySequence key = command->shortcut();
        // Commands without a key would otherwise all meet under the empty sequence and be reported
        // as a clash.
        if (key.isEmpty())
            continue;
        // The check must come before the insert, because inserting into a QMap replaces the
        // earlier owner and would hide the clash.
        QVERIFY2(!owners.contains(key), qPrintable(QStringLiteral("%1 is the key of both %2 and %3")
                                                       .arg(key.toString(), owners.value(key), command->name())));
        owners.insert(key, command->name());
    }
    // The keys the window had before keep their commands.
    const QMap<QString, QString> kept = {
        {QStringLiteral("A"), QStringLiteral("GotoStart")},      {QStringLiteral("S"), QStringLiteral("GotoEnd")},
        {QStringLiteral("W"), QStringLiteral("Play")},           {QStringLiteral("Q"), QStringLiteral("Stop")},
        {QStringLiteral("Z"), QStringLiteral("GotoPrev")},       {QStringLiteral("X"), QStringLiteral("GotoNext")},
        {QStringLiteral("Ctrl+Z"), QStringLiteral("MarkStart")}, {QStringLiteral("Ctrl+X"), QStringLiteral("MarkEnd")},
        {QStringLiteral("Shift+Z"), QStringLiteral("GotoMarkStart")},
        {QStringLiteral("Shift+X"), QStringLiteral("GotoMarkEnd")},
        {QStringLiteral("Ctrl+O"), QStringLiteral("Open")},      {QStringLiteral("Ctrl+S"), QStringLiteral("SaveAs")},
        {QStringLiteral("Ctrl+K"), QStringLiteral("Close")},     {QStringLiteral("Ctrl+P"), QStringLiteral("Preferences")},
    };
    // value() gives an empty name for a key nobody owns, so a lost shortcut fails the comparison
    // just as a reassigned one does.
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(owners.value(QKeySequence(it.key())), it.value());
    // The keys of the trackbar are not commands' keys.
    for (const auto key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        QVERIFY(!owners.contains(QKeySequence(key)));
}

void TestEditing::newCommandsInTheModel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // The top-level caption as the action bar stores it, ampersand included, since the test
    // compares it literally.
    QTest::addColumn<QString>("menu");
    QTest::newRow("PlayPause") << QStringLiteral("PlayPause") << QStringLiteral("Space") << QStringLiteral("&Playback");
    QTest::newRow("PlaySelection") << QStringLiteral("PlaySelection") << QStringLiteral("Shift+W")
                                   << QStringLiteral("&Playback");
    QTest::newRow("PreviewStart") << QStringLiteral("PreviewStart") << QStringLiteral("Shift+A")
                                  << QStringLiteral("&Playback");
    QTest::newRow("PreviewEnd") << QStringLiteral("PreviewEnd") << QStringLiteral("Shift+S")
                                << QStringLiteral("&Playback");
    QTest::newRow("GotoTime") << QStringLiteral("GotoTime") << QStringLiteral("Ctrl+G") << QStringLiteral("&Go");
    QTest::newRow("TypeSelStart") << QStringLiteral("TypeSelStart") << QStringLiteral("F2") << QStringLiteral("&Edit");
    QTest::newRow("TypeSelEnd") << QStringLiteral("TypeSelEnd") << QStringLiteral("Shift+F2") << QStringLiteral("&Edit");
    QTest::newRow("Undo") << QStringLiteral("Undo") << QStringLiteral("Alt+Backspace") << QStringLiteral("&Edit");
    QTest::newRow("Redo") << QStringLiteral("Redo") << QStringLiteral("Shift+Alt+Backspace") << QStringLiteral("&Edit");
    QTest::newRow("AddSelection") << QStringLiteral("AddSelection") << QStringLiteral("Ins") << QStringLiteral("&Edit");
    QTest::newRow("DeleteSegment") << QStringLiteral("DeleteSegment") << QStringLiteral("Del") << QStringLiteral("&Edit");
    QTest::newRow("MoveSegmentUp") << QStringLiteral("MoveSegmentUp") << QStringLiteral("Alt+Up") << QStringLiteral("&Edit");
    QTest::newRow("MoveSegmentDown") << QStringLiteral("MoveSegmentDown") << QStringLiteral("Alt+Down")
                                     << QStringLiteral("&Edit");
    QTest::newRow("SplitHere") << QStringLiteral("SplitHere") << QStringLiteral("Ctrl+T") << QStringLiteral("&Edit");
}

void TestEditing::newCommandsInTheModel()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, menu);
    TCommand *command = w->findCommand(name);
    QVERIFY(command);
    QCOMPARE(command->shortcut(), QKeySequence(key));
    QVERIFY(!command->caption().isEmpty());
    QVERIFY(!command->category().isEmpty());
    // A media command: disabled while no file is open, offered with the media actions.
    QVERIFY(command->parent() == w->OggActionList);
    // Refreshes the enabled state first, so that the check sees the state for "no file open" and
    // not a leftover one.
    command->update();
    QVERIFY(!command->isEnabled());
    // In its default menu.
    bool found = false;
    for (const TActionBarItem &top : w->ActionManager->defaultBars().at(0).items) {
        if (top.caption == menu) {
            // The "found ||" keeps an earlier match when later entries of the same menu differ.
            for (const TActionBarItem &entry : top.items)
                found = found || entry.command == name;
        }
    }
    QVERIFY(found);
}

void TestEditing::spaceTogglesPlayback()
{
    open(m_file);
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(waitForState(w->State, State_Running));
    // The Update timer must run while the file plays and stand still while it is paused; the
    // playback test below relies on this to notice the end of a range.
    QVERIFY(w->Update->isActive());
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(waitForState(w->State, State_Paused));
    QVERIFY(!w->Update->isActive());
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(waitForState(w->State, State_Running));
}

void TestEditing::playSelectionAndPreviewsStopAtTheirEnd_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    // The selection is 2.5 s to 7.25 s.
    QTest::newRow("Play selection") << int(Qt::Key_W) << qint64(ms(2500)) << qint64(ms(7250));
    // A preview plays two seconds: from the start mark, 2500 + 2000 = 4500 ms; up to the end mark,
    // 7250 - 2000 = 5250 ms in the next row.
    QTest::newRow("Preview start") << int(Qt::Key_A) << qint64(ms(2500)) << qint64(ms(4500));
    QTest::newRow("Preview end") << int(Qt::Key_S) << qint64(ms(5250)) << qint64(ms(7250));
}

// Presses Shift with the row's key, checks where playback begins, lets it run in real time to the
// end of the range, and checks where it pauses.
void TestEditing::playSelectionAndPreviewsStopAtTheirEnd()
{
    QFETCH(int, key);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    // Stop on end off: the end of a range pauses all the same.
    w->State.Prefs.StopOnEnd = false;
    open(m_file);
    w->State.SetSelStart(ms(2500));
    w->State.SetSelEnd(ms(7250));
    QTest::keyClick(w, Qt::Key(key), Qt::ShiftModifier);
    QVERIFY(waitForState(w->State, State_Running));
    QVERIFY2(qAbs(w->State.Current - from) < ms(1), qPrintable(FormatMediaTime(w->State.Current)));
    // The longest range takes 4.75 s to play, so 10 s is room enough on a slow machine while a
    // range that never stops still fails.
    QVERIFY(waitUntil([&] { return !w->Update->isActive(); }, 10000));
    QVERIFY(waitForState(w->State, State_Paused));
    QVERIFY2(qAbs(w->State.Current - to) <= ms(5), qPrintable(FormatMediaTime(w->State.Current)));
    // The marks are as they were.
    QCOMPARE(w->State.SelStart, ms(2500));
    QCOMPARE(w->State.SelEnd, ms(7250));
    // Without a valid selection the three commands are off.
    w->State.SetSelStart(ms(8000));
    QTest::keyClick(w, Qt::Key(key), Qt::ShiftModifier);
    // Gives a wrongly started playback time to show before the state is read.
    spinEventLoop(100);
    QCOMPARE(w->State.GetPlayState(), State_Paused);
}

void TestEditing::typedMarks_data()
{
    QTest::addColumn<bool>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("mark"); // -1: unchanged
    QTest::addColumn<QString>("message");

    QTest::newRow("start in seconds") << false << QStringLiteral("2.5") << qint64(ms(2500)) << QString();
    QTest::newRow("start as shown") << false << QStringLiteral("00:00:03.125") << qint64(ms(3125)) << QString();
    QTest::newRow("start with spaces around") << false << QStringLiteral("  0:04.5 ") << qint64(ms(4500)) << QString();
    // A time past the file's end is accepted and lands on the end: 99 s becomes 10 s here.
    QTest::newRow("start beyond the end") << false << QStringLiteral("99") << qint64(ms(10000)) << QString();
    QTest::newRow("end in MM:SS") << true << QStringLiteral("0:07") << qint64(ms(7000)) << QString();
    // Times are counted in units of 100 ns, so 1 s is 10,000,000 units and the seventh decimal
    // adds exactly one. This row fails if typed times are rounded to milliseconds.
    QTest::newRow("end with 100 ns") << true << QStringLiteral("1.0000001") << qint64(10'000'001) << QString();
    // Five refused texts for each of the two marks give ten rows.
    for (const bool end : {false, true}) {
        const char *mark = end ? "end" : "start";
        for (const char *bad : {"abc", "1:75", "0.123456789", "", "-1"}) {
            TimeTextError error = TimeTextError::None;
            const QString text = QString::fromLatin1(bad);
            // The expected message comes from the parser itself, so these rows check that the
            // window shows the parser's reason, whatever its wording.
            parseTimeText(text, &error);
            QTest::addRow("%s: bad '%s'", mark, bad) << end << text << qint64(-1) << timeTextMessage(error, text);
        }
    }
}

// Types one text into the field of one mark. Accepted texts must change that mark and leave the
// other; refused texts must change nothing and keep the field open.
void TestEditing::typedMarks()
{
    QFETCH(bool, end);
    QFETCH(QString, text);
    QFETCH(qint64, mark);
    QFETCH(QString, message);

    ErrorRecorder errors;
    open(m_file);
    // Taken after opening, when the marks span the whole file, as the reference for both
    // "unchanged" checks below.
    const TMarks before{w->State.SelStart, w->State.SelEnd};
    QTest::keyClick(w, Qt::Key_F2, end ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(w->TimeEditor->isVisible());
    QVERIFY(w->TimeEditor->hasFocus());
    // The field opens holding the present mark in the same format as the read-out.
    QCOMPARE(w->TimeEditor->text(), FormatMediaTime(end ? before.SelEnd : before.SelStart));
    // It lies over its read-out.
    QVERIFY(w->TimeEditor->geometry().intersects(w->panel(end ? 1 : 0)->geometry()));
    // The typed text must replace the time already in the field, not be added to it.
    w->TimeEditor->selectAll();
    QTest::keyClicks(w->TimeEditor, text);
    // Typing an empty text sends no key at all, so the selected old time would stay and be
    // accepted; Backspace empties the field for this row.
    if (text.isEmpty())
        QTest::keyClick(w->TimeEditor, Qt::Key_Backspace);
    QTest::keyClick(w->TimeEditor, Qt::Key_Return);
    if (mark < 0) {
        // Refused in place: the message beside the field, no box, nothing changed, the field still open.
        QVERIFY(w->TimeMessage->isVisible());
        QCOMPARE(w->TimeMessage->text(), message);
        QVERIFY(w->TimeEditor->isVisible());
        QCOMPARE((TMarks{w->State.SelStart, w->State.SelEnd}), before);
        // A refused text must not leave an undo step behind, or the next undo would appear to do
        // nothing.
        QVERIFY(!w->State.CanUndoMarks());
        QCOMPARE(errors.texts, QStringList());
        // Typing again takes the message away.
        QTest::keyClick(w->TimeEditor, Qt::Key_1);
        QVERIFY(!w->TimeMessage->isVisible());
        return;
    }
    QVERIFY(!w->TimeEditor->isVisible());
    QVERIFY(!w->TimeMessage->isVisible());
    QCOMPARE(end ? w->State.SelEnd : w->State.SelStart, mark);
    QCOMPARE(end ? w->State.SelStart : w->State.SelEnd, end ? before.SelStart : before.SelEnd);
    QVERIFY(w->State.CanUndoMarks());
    // The read-outs are refreshed when the window is idle, so the panel's text is compared after
    // that and not directly after Return.
    waitForIdle();
    QCOMPARE(w->panelText(end ? 1 : 0), (end ? Texts::end() : Texts::start()) + QStringLiteral(": ") + FormatMediaTime(mark));
}

// Covers the ways out of the field that set no mark: Escape, loss of focus and closing the file,
// then the command with nothing open.
void TestEditing::typingIsCancelled()
{
    open(m_file);
    // Escape.
    QTest::keyClick(w, Qt::Key_F2);
    QTest::keyClicks(w->TimeEditor, QStringLiteral("5"));
    QTest::keyClick(w->TimeEditor, Qt::Key_Escape);
    QVERIFY(!w->TimeEditor->isVisible());
    QCOMPARE(w->State.SelStart, REFERENCE_TIME(0));
    // Leaving the field, with a refused text in it.
    QTest::keyClick(w, Qt::Key_F2);
    QTest::keyClicks(w->TimeEditor, QStringLiteral("x"));
    QTest::keyClick(w->TimeEditor, Qt::Key_Return);
    QVERIFY(w->TimeMessage->isVisible());
    // Moving the focus is what closes the field here. The refused text and its message must go
    // with it, without a second attempt to apply them.
    w->TrackBar->setFocus(Qt::MouseFocusReason);
    QVERIFY(!w->TimeEditor->isVisible());
    QVERIFY(!w->TimeMessage->isVisible());
    // Close while typing.
    QTest::keyClick(w, Qt::Key_F2, Qt::ShiftModifier);
    QVERIFY(w->TimeEditor->isVisible());
    w->Close->execute();
    QVERIFY(!w->TimeEditor->isVisible());
    // Keys meant for the field are not the window's commands.
    open(m_file);
    QTest::keyClick(w, Qt::Key_F2);
    // Each of these letters, and the space, is a shortcut of the main window for playing, stopping
    // or moving. Had one got through, the state or the position checked next would differ.
    QTest::keyClicks(w->TimeEditor, QStringLiteral("qwaszx "));
    QCOMPARE(w->State.GetPlayState(), State_Paused);
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
    // No file: the command is off.
    w->Close->execute();
    QTest::keyClick(w, Qt::Key_F2);
    QVERIFY(!w->TimeEditor->isVisible());
}

void TestEditing::typedMarkByDoubleClick()
{
    QTest::mouseDClick(w->panel(1), Qt::LeftButton);
    QVERIFY(!w->TimeEditor->isVisible()); // no file open
    open(m_file);
    QTest::mouseDClick(w->panel(1), Qt::LeftButton);
    QVERIFY(w->TimeEditor->isVisible());
    // Nothing is selected by the test, so this needs the field to open with its text selected.
    // Added behind 00:00:10.000, the digit would give a time past the end, and the mark would stay
    // at 10 s.
    QTest::keyClicks(w->TimeEditor, QStringLiteral("6"));
    QTest::keyClick(w->TimeEditor, Qt::Key_Enter);
    QCOMPARE(w->State.SelEnd, ms(6000));
}

void TestEditing::gotoTime_data()
{
    QTest::addColumn<QStringList>("texts"); // typed one after the other; all but the last are refused
    QTest::addColumn<qint64>("current");
    QTest::newRow("seconds") << QStringList{QStringLiteral("3.25")} << qint64(ms(3250));
    QTest::newRow("as shown") << QStringList{QStringLiteral("00:00:07.001")} << qint64(ms(7001));
    QTest::newRow("beyond the end lands on it") << QStringList{QStringLiteral("1:00:00")} << qint64(ms(10000));
    QTest::newRow("refused, then good") << QStringList{QStringLiteral("7,5"), QStringLiteral("0:75"),
                                                       QStringLiteral("7.5")}
                                        << qint64(ms(7500));
}

// Execute() runs the dialog and returns when it closes, so the typing has to be queued beforehand
// and happens inside the dialog's own event loop. The results are collected in locals and checked
// afterwards.
void TestEditing::gotoTime()
{
    QFETCH(QStringList, texts);
    QFETCH(qint64, current);
    open(m_file);
    QStringList messages;
    bool stayedOpen = true;
    QTimer::singleShot(0, this, [&] {
        TGotoTimeDlg *dialog = w->GotoTimeDialog;
        if (!dialog || !dialog->isVisible()) {
            stayedOpen = false;
            return;
        }
        QCOMPARE(dialog->Edit->text(), FormatMediaTime(0));
        for (const QString &text : texts) {
            dialog->Edit->selectAll();
            QTest::keyClicks(dialog->Edit, text);
            QTest::keyClick(dialog->Edit, Qt::Key_Return);
            // Compares addresses, not contents, to tell the last entry from the others. Texts
            // before it must be refused, so the dialog is still open and its message can be read.
            if (&text != &texts.last()) {
                stayedOpen = stayedOpen && dialog->isVisible();
                messages << dialog->Message->text();
            }
        }
        // If the last text was refused against expectation, this closes the dialog, so the test
        // fails on the position instead of waiting forever.
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(w->GotoTime->execute());
    QVERIFY(stayedOpen);
    // One message for each refused text: the row with three texts must yield two.
    QCOMPARE(messages.size(), texts.size() - 1);
    for (int i = 0; i < messages.size(); ++i) {
        QString expected;
        QVERIFY(!ReadTypedTime(texts[i], &expected));
        QCOMPARE(messages[i], expected);
    }
    QCOMPARE(w->State.Current, current);

    // Cancel changes nothing.
    QTimer::singleShot(0, this, [&] {
        QTest::keyClicks(w->GotoTimeDialog->Edit, QStringLiteral("1"));
        w->GotoTimeDialog->reject();
    });
    // The command counts as executed even when its dialog is cancelled; the unchanged position is
    // what shows the cancel.
    QVERIFY(w->GotoTime->execute());
    QCOMPARE(w->State.Current, current);
}

// Sets both marks from the keyboard, walks back through them and one step forward again, then
// checks that closing the file empties the history.
void TestEditing::undoRedoOfMarks()
{
    open(m_file);
    QVERIFY(!w->Undo->execute());
    // Each X moves on by 0.1 s: two presses reach 0.2 s, and ten more reach 1.2 s for the end
    // mark.
    QTest::keyClick(w, Qt::Key_X);
    QTest::keyClick(w, Qt::Key_X);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier); // MarkStart at 0.2 s
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(w, Qt::Key_X);
    QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier); // MarkEnd at 1.2 s
    QCOMPARE(w->State.SelStart, ms(200));
    QCOMPARE(w->State.SelEnd, ms(1200));

    // Undo takes the marks back in reverse order: first the end returns to 10 s, then the start to
    // 0.
    QTest::keyClick(w, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(w->State.SelEnd, ms(10000));
    QTest::keyClick(w, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(w->State.SelStart, REFERENCE_TIME(0));
    QTest::keyClick(w, Qt::Key_Backspace, Qt::AltModifier); // nothing more to undo
    QCOMPARE(w->State.SelStart, REFERENCE_TIME(0));
    // Redo brings back the step undone last, the start mark, while the end stays at 10 s until a
    // further redo.
    QTest::keyClick(w, Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(w->State.SelStart, ms(200));
    QCOMPARE(w->State.SelEnd, ms(10000));
    // Undo does not move the cursor.
    QCOMPARE(w->State.Current, ms(1200));
    // The Edit menu's entries follow.
    w->Undo->update();
    w->Redo->update();
    // After two undos and one redo there is a step left in each direction, so both entries must be
    // enabled.
    QVERIFY(w->Undo->isEnabled());
    QVERIFY(w->Redo->isEnabled());

    // Close forgets it all.
    w->Close->execute();
    open(m_file);
    w->Undo->update();
    w->Redo->update();
    QVERIFY(!w->Undo->isEnabled());
    QVERIFY(!w->Redo->isEnabled());
}

// Follows the length panel through no file, the whole file, a valid selection, a reversed one and
// an empty one. Save As must be enabled for the valid selection and disabled for the last two.
void TestEditing::lengthAndWhySaveAsIsOff()
{
    waitForIdle();
    QCOMPARE(w->LengthPanel->text(), QStringLiteral("Length: 00:00:00.000"));
    open(m_file);
    waitForIdle();
    QCOMPARE(w->LengthPanel->text(), QStringLiteral("Length: 00:00:10.000"));
    w->State.SetSelStart(ms(1234));
    w->State.SetSelEnd(ms(5000));
    waitForIdle();
    // 5000 - 1234 = 3766 ms.
    QCOMPARE(w->LengthPanel->text(), QStringLiteral("Length: 00:00:03.766"));
    QVERIFY(w->SaveAs->isEnabled());
    w->State.SetSelStart(ms(6000));
    waitForIdle();
    QCOMPARE(w->LengthPanel->text(), Texts::startAfterEnd());
    QVERIFY(!w->SaveAs->isEnabled());
    // Start equal to end is a case of its own, with a different text from a start beyond the end.
    w->State.SetSelStart(ms(5000));
    waitForIdle();
    QCOMPARE(w->LengthPanel->text(), Texts::emptySelectionShort());
    QVERIFY(!w->SaveAs->isEnabled());
    // The panel sits beside the end's read-out and is wide enough for every one of its texts.
    QVERIFY(w->LengthPanel->x() > w->panel(1)->geometry().right());
    QVERIFY(w->LengthPanel->geometry().right() < w->panel(2)->x());
    for (const QString &text : {Texts::startAfterEnd(), Texts::emptySelectionShort()})
        QVERIFY(w->LengthPanel->width() >= w->LengthPanel->fontMetrics().horizontalAdvance(text));
}

void TestEditing::trackBarReachesTheEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("maximum");
    QTest::newRow("4.038 s") << QStringLiteral("short") << 4038;
    QTest::newRow("0.276 s") << QStringLiteral("tiny") << 276;
}

void TestEditing::trackBarReachesTheEnd()
{
    QFETCH(QString, file);
    QFETCH(int, maximum);
    open(file == QLatin1String("short") ? m_short : m_tiny);
    TTrackBar *track = w->TrackBar;
    // The bar has one step for each millisecond, so its maximum is the file's length in
    // milliseconds.
    QCOMPARE(track->maximum(), maximum);
    QCOMPARE(TrackMaximum(w->State.Duration), maximum);
    // The whole selection shows as a band.
    waitForIdle();
    QCOMPARE(track->selEnd(), ToTrackPosition(w->State.Duration));
    QVERIFY(track->selEnd() > track->selStart());

    // End reaches the end, through the last fifth too.
    track->setFocus();
    QTest::keyClick(track, Qt::Key_End);
    QCOMPARE(w->State.Current, w->State.Duration);
    QTest::keyClick(track, Qt::Key_Home);
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
    // A drag to the far right end lands on the end, from any point in between.
    const QPoint from = handleCenter(track);
    QTest::mousePress(track, Qt::LeftButton, {}, from);
    QTest::mouseMove(track, QPoint(track->width() * 9 / 10, from.y()));
    const REFERENCE_TIME nine = w->State.Current;
    // The limits are loose because the handle's width and the margins shift the result away from
    // exactly nine tenths. The point must still lie short of the end, or the next move would prove
    // nothing.
    QVERIFY2(nine > w->State.Duration * 8 / 10 && nine < w->State.Duration, qPrintable(FormatMediaTime(nine)));
    QTest::mouseMove(track, QPoint(track->width() - 1, from.y()));
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() - 1, from.y()));
    QCOMPARE(w->State.Current, w->State.Duration);
    // And the display follows the cursor, also for a file shorter than a second.
    w->State.SeekTo(w->State.Duration / 2);
    waitForIdle();
    QCOMPARE(track->value(), ToTrackPosition(w->State.Current));
    // Half of 0.276 s is step 138; a bar counting whole seconds would stay at 0.
    QVERIFY(track->value() > 0);
}

void TestEditing::arrowKeysKeepMilliseconds()
{
    open(m_file);
    w->State.SeekTo(ms(1234));
    // Lets the trackbar take over the new position before a key steps it.
    waitForIdle();
    TTrackBar *track = w->TrackBar;
    track->setFocus();
    QTest::keyClick(track, Qt::Key_Right);
    QCOMPARE(w->State.Current, ms(2234));
    QTest::keyClick(track, Qt::Key_PageUp);
    // Page Up adds ten seconds, and 12234 ms lies past the end of this file, so the cursor stops
    // at the end. Page Down below is held at 0 in the same way.
    QCOMPARE(w->State.Current, ms(12234) > w->State.Duration ? w->State.Duration : ms(12234));
    w->State.SeekTo(ms(5678));
    waitForIdle();
    QTest::keyClick(track, Qt::Key_Left);
    QCOMPARE(w->State.Current, ms(4678));
    QTest::keyClick(track, Qt::Key_PageDown);
    QCOMPARE(w->State.Current, REFERENCE_TIME(0));
}

void TestEditing::clickMovesToThePoint_data()
{
    QTest::addColumn<bool>("stopOnMove");
    QTest::addColumn<double>("at"); // part of the width
    QTest::newRow("three quarters, stop on move") << true << 0.75;
    QTest::newRow("a fifth, playing on") << false << 0.2;
    QTest::newRow("near the end") << false << 0.97;
}

// Clicks into the track during playback. The handle must jump to the clicked pixel, and playback
// must pause or go on as StopOnMove says.
void TestEditing::clickMovesToThePoint()
{
    QFETCH(bool, stopOnMove);
    QFETCH(double, at);
    w->State.Prefs.StopOnMove = stopOnMove;
    open(m_file);
    QVERIFY(w->Play->execute());
    QVERIFY(waitForState(w->State, State_Running));
    TTrackBar *track = w->TrackBar;
    const int y = handleCenter(track).y();
    const int x = int(track->width() * at);
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(x, y));
    // One pixel of the track is a few dozen milliseconds of this file: the click lands on its own pixel, not
    // ten seconds toward it.
    const REFERENCE_TIME perPixel = w->State.Duration / std::max(1, track->width() - 20);
    const QPoint landed = handleCenter(track);
    // One pixel of tolerance covers the rounding between pixels and track steps.
    QVERIFY2(qAbs(landed.x() - x) <= 1, qPrintable(QStringLiteral("%1 for %2").arg(landed.x()).arg(x)));
    // The cursor and the bar must agree as well; the 5 ms allow for playback going on in the rows
    // that do not stop.
    QVERIFY2(qAbs(w->State.Current - FromTrackPosition(track->value())) < ms(5), qPrintable(FormatMediaTime(w->State.Current)));
    QVERIFY(w->State.Current > 0 && w->State.Current < w->State.Duration);
    QVERIFY(perPixel > 0);
    QVERIFY(waitForState(w->State, stopOnMove ? State_Paused : State_Running));
    // A second click beside the handle moves again, to that point.
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(x / 2, y));
    QVERIFY2(qAbs(handleCenter(track).x() - x / 2) <= 1, qPrintable(QString::number(handleCenter(track).x())));
}

int main(int argc, char **argv)
{
    // Nothing the window stores may reach the real user's files.
    QTemporaryDir config;
    // Set before the application object exists, so nothing can read the old value first. The
    // folder is declared before app and test and therefore outlives both.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    TestEditing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editing.moc"
