// Save As and the progress dialog over the real cut graph, on generated Ogg Vorbis files.
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "cut/CutGraph.h"
#include "cut/filters/FileWriter.h"
#include "cut/graph/ClassRegistry.h"
#include "fixtures/VorbisFixture.h"
#include "support/UiTestSupport.h"
#include "support/WriterFiles.h"
#include "ui/HoldingWriter.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"

#include <QCryptographicHash>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using TestSupport::ms;
using TestSupport::pollUntil;
using TestSupport::writeFile;
using TestSupport::HoldControl;
using TestSupport::HoldingWriter;
// Lets the data table of failureInBuildStalls carry the state as a column.
Q_DECLARE_METATYPE(CutJob::State)

namespace {

// Used both to generate the input and to turn times into sample offsets, so the two always agree.
constexpr int SampleRate = 44100;
constexpr int Channels = 2;
constexpr double FixtureSeconds = 12.5;

// Returns an empty array if the file cannot be opened. That equals no real hash, so a missing file
// fails a comparison with hashOf.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// The counterpart of digest for contents the test wrote itself.
QByteArray hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Every error the application shows, with the state of the progress dialog at that moment.
struct ErrorRecorder {
    // Lets a test tell an error shown over the open dialog from one shown after it closed.
    struct Shown {
        QString text;
        bool dialogVisible = false;
        QString dialogTitle;
    };
    QList<Shown> shown;

    // The callback keeps both this and progress, so the recorder must not be moved and has to go
    // before the dialog. The tests hold it as a local, which is gone before cleanup destroys the
    // windows.
    explicit ErrorRecorder(TProgress *progress)
    {
        m_recorder.onShown = [this, progress](const QString &text) {
            shown.append({text, progress->isVisible(), progress->windowTitle()});
        };
    }
    QStringList texts() const { return m_recorder.texts; }

private:
    TestSupport::ErrorRecorder m_recorder;
};

// Records what the dialog looked like each time it appeared.
class ShowSpy : public QObject {
public:
    explicit ShowSpy(TProgress *p)
        : m_progress(p)
    {
        // Qt drops the filter by itself when the spy is destroyed.
        p->installEventFilter(this);
    }
    int shows = 0;
    QString title;
    QString fileName;
    int barValue = -1;
    QRect frame;
    bool modal = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Read at the moment of showing, so barValue is the value the user sees first. A later
        // show overwrites the fields, while shows keeps counting.
        if (e->type() == QEvent::Show) {
            ++shows;
            title = m_progress->windowTitle();
            fileName = m_progress->FileName->text();
            barValue = m_progress->ProgressBar->value();
            modal = m_progress->isModal();
        } else if (e->type() == QEvent::Hide) {
            // Taken on hiding, because the window may still be moved into place after the show
            // event.
            frame = m_progress->frameGeometry(); // where it was while shown
        }
        // False passes the event on; the spy only watches.
        return false;
    }

private:
    TProgress *m_progress;
};

// Runs `action` once while the dialog is shown, as soon as `ready` holds; closes the dialog (and notes it)
// if it is still open after a generous bound, so that a fault cannot hang the run.
class WhileShown : public QObject {
public:
    // The call that shows the dialog blocks its caller, so the action has to come from a timer
    // that its modal loop serves. A ready function that always returns false leaves only the time
    // limit in force.
    WhileShown(TProgress *p, std::function<bool()> ready, std::function<void()> action)
        : m_progress(p)
        , m_ready(std::move(ready))
        , m_action(std::move(action))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (!ran && m_progress->isVisible() && m_ready()) {
                // Marked and stopped before the action runs: an action that waits spins the event
                // loop, and the poll would otherwise start it a second time.
                ran = true;
                m_poll.stop();
                m_action();
            }
        });
        m_poll.start(2);
        // Bound to this, so the limit lapses when the guard goes out of scope and cannot close a
        // later save's dialog.
        QTimer::singleShot(60000, this, [this] {
            if (m_progress->isVisible()) {
                timedOut = true;
                m_progress->done(QDialog::Rejected);
            }
        });
    }
    bool ran = false;
    bool timedOut = false;

private:
    TProgress *m_progress;
    std::function<bool()> m_ready;
    std::function<void()> m_action;
    QTimer m_poll;
};

// The main window's state that a save must leave alone.
struct MainWindowState {
    QStringList panels;
    REFERENCE_TIME current = 0, selStart = 0, selEnd = 0;
    FILTER_STATE playState = State_Stopped;
    int trackPosition = 0;
    QString caption;

    static MainWindowState of(TQuorvaneMain &w)
    {
        MainWindowState s;
        // Only panels 0 to 2. Panel 3 holds the hint and the message about a saved file, which a
        // save may change.
        for (int i = 0; i < 3; ++i)
            s.panels << w.panelText(i);
        s.current = w.State.Current;
        s.selStart = w.State.SelStart;
        s.selEnd = w.State.SelEnd;
        s.playState = w.State.GetPlayState();
        s.trackPosition = w.TrackBar->value();
        s.caption = w.windowTitle();
        return s;
    }
    // Compares every field, so a field added later takes part as long as of() fills it.
    bool operator==(const MainWindowState &) const = default;
};

// QCOMPARE finds this through the argument's namespace, so it has to stay beside the struct.
// QtTest frees the returned buffer.
char *toString(const MainWindowState &s)
{
    return QTest::toString(QStringLiteral("%1 current %2 sel %3..%4 state %5 track %6 \"%7\"")
                               .arg(s.panels.join(QStringLiteral(" | ")))
                               .arg(s.current)
                               .arg(s.selStart)
                               .arg(s.selEnd)
                               .arg(int(s.playState))
                               .arg(s.trackPosition)
                               .arg(s.caption));
}

} // namespace

// All tests cut from one generated input, decoded once as the reference. Each test gets new
// windows but shares the folder, so files that could disturb another test are removed at its end.
class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void proposalAndItsCounter();
    void dialogDesign();
    void saveAsCommandWritesExactExcerpt();
    void saveCompletesByItself_data();
    void saveCompletesByItself();
    void shorterSaveAfterLongerOne();
    void progressShowsThePartWritten();
    void cancelLeavesNoOutputAndMainWindow();
    void sameFileRefused_data();
    void sameFileRefused();
    void outputThatCannotBeReplaced_data();
    void outputThatCannotBeReplaced();
    void failureInBuildStalls_data();
    void failureInBuildStalls();
    void writeFailureIsShown();
    void cleanupTestCase();

private:
    void openInput();
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void compareExcerpt(const QString &output, REFERENCE_TIME start, REFERENCE_TIME end);

    QTemporaryDir m_dir;
    QString m_input;
    // The decoded input as interleaved floats: sample n of channel c is at n * Channels + c.
    std::vector<float> m_inputPcm;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    // Both pointers refer to objects owned by m_windows and are valid only between init and
    // cleanup.
    TQuorvaneMain *w = nullptr;
    TProgress *progress = nullptr;
};

void TestProgress::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = path(QStringLiteral("tone.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(m_input, SampleRate, Channels, FixtureSeconds, {}, &error), qPrintable(error));
    int rate = 0;
    int channels = 0;
    // Vorbis is lossy, so the reference is the decoded input, not the signal that was encoded. An
    // excerpt is compared with what a player would hear in the input.
    m_inputPcm = decodeWithVorbisfile(m_input, &rate, &channels, &error);
    QVERIFY2(!m_inputPcm.empty(), qPrintable(error));
    QCOMPARE(rate, SampleRate);
    QCOMPARE(channels, Channels);
}

void TestProgress::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    progress = m_windows->Progress;
    QVERIFY(progress);
    // The tests call the dialog directly as well as through the main window, so both must be the
    // same object.
    QCOMPARE(w->ProgressDialog, progress);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestProgress::cleanup()
{
    // Destroying the windows first and clearing the pointers after makes stale use in a later test
    // fail at once.
    m_windows.reset();
    w = nullptr;
    progress = nullptr;
}

// Opens the shared input and waits until it is paused. A failed check here returns from this
// helper only, not from the calling test.
void TestProgress::openInput()
{
    w->OpenDialog->FileName = m_input;
    w->OpenExecute();
    QVERIFY(w->State.IsFileOpen());
    // The paused state may be reached only after OpenExecute has returned, so it is awaited with a
    // limit and then checked.
    pollUntil([this] { return w->State.GetPlayState() == State_Paused; }, 3000, 10);
    QCOMPARE(w->State.GetPlayState(), State_Paused);
}

// Decodes the output and requires it to equal the matching stretch of the input bit for bit, so a
// shift of one sample or a re-encoding would fail.
void TestProgress::compareExcerpt(const QString &output, REFERENCE_TIME start, REFERENCE_TIME end)
{
    int rate = 0;
    int channels = 0;
    QString error;
    const std::vector<float> pcm = decodeWithVorbisfile(output, &rate, &channels, &error);
    QVERIFY2(!pcm.empty(), qPrintable(error));
    QCOMPARE(rate, SampleRate);
    QCOMPARE(channels, Channels);
    // Times become sample numbers, rounded down. For 2500 ms to 7250 ms this gives 110'250 and
    // 319'725, that is 209'475 samples per channel and 418'950 floats.
    const qint64 s0 = start * SampleRate / MediaTime::Second;
    const qint64 s1 = end * SampleRate / MediaTime::Second;
    // The size is settled before the memcmp, whose length comes from the output; a longer output
    // could otherwise read past the end of the reference.
    QCOMPARE(qint64(pcm.size()), (s1 - s0) * Channels);
    QVERIFY(std::memcmp(pcm.data(), m_inputPcm.data() + s0 * Channels, pcm.size() * sizeof(float)) == 0);
}

void TestProgress::proposalAndItsCounter()
{
    openInput();
    // Fills in the dialog's file name without opening the dialog.
    w->SaveAsBeforeExecute();
    const QString first = path(QStringLiteral("Excerpt from tone.ogg"));
    QCOMPARE(w->SaveDialog->FileName, first);

    // Once that excerpt exists, the next proposal counts.
    QVERIFY(writeFile(first, "x"));
    w->SaveAsBeforeExecute();
    QCOMPARE(w->SaveDialog->FileName, path(QStringLiteral("Excerpt (1) from tone.ogg")));
    // Left in place, the file would change the proposal when the folder is used again.
    QVERIFY(QFile::remove(first));
}

void TestProgress::dialogDesign()
{
    const Qt::WindowFlags flags = progress->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    // Without the close button and the system menu, the window frame offers no way to end a save;
    // that is left to Cancel and Esc.
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(progress->Cancel->text(), QStringLiteral("&Cancel"));
    // Often enough for the bar to move during a cut of a second.
    QCOMPARE(progress->Update->interval(), 100);
    QCOMPARE(progress->ProgressBar->minimum(), 0);
    QCOMPARE(progress->ProgressBar->maximum(), TProgress::ProgressSteps);
    QVERIFY(progress->ProgressBar->isTextVisible());
    QVERIFY(progress->FileName);
    // The state between saves: the timer stopped, the dialog hidden and no graph held. Other tests
    // check that every save returns to it.
    QVERIFY(!progress->Update->isActive());
    QVERIFY(progress->width() >= 425);
    QVERIFY(progress->height() >= 69);
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->Graph);
}

void TestProgress::saveAsCommandWritesExactExcerpt()
{
    // The whole road of a cut: the Save As command, its dialog accepted with a new name, the progress
    // dialog that closes by itself, and the excerpt on disk.
    ErrorRecorder errors(progress);
    ShowSpy spy(progress);
    openInput();
    w->State.SelStart = ms(2500);
    w->State.SelEnd = ms(7250);
    w->ApplicationIdle(); // the idle refresh enables Save As for the valid selection
    QVERIFY(w->SaveAs->isEnabled());
    const QString output = path(QStringLiteral("song cut.ogg"));
    QFile::remove(output);

    // Queued before the command, so it fires inside the file dialog's modal loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(output);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Never acts, and only ends the dialog if the save fails to finish by itself.
    WhileShown guard(progress, [] { return false; }, [] {});
    QVERIFY(w->SaveAs->execute());
    QVERIFY(!guard.timedOut);

    QCOMPARE(errors.texts(), QStringList());
    QCOMPARE(spy.shows, 1);
    QVERIFY(spy.modal);
    QCOMPARE(spy.title, QStringLiteral("Saving song cut.ogg..."));
    QCOMPARE(spy.fileName, QStringLiteral("song cut.ogg"));
    const QPoint offCentre = spy.frame.center() - w->frameGeometry().center();
    // Compares the centre of both frames; up to two pixels in all are allowed, since halving odd
    // sizes rounds.
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->Graph);
    QVERIFY(!progress->Update->isActive());
    compareExcerpt(output, ms(2500), ms(7250));
    // Told in the status bar, also when the dialog went by too quickly to be seen, until the hint changes.
    QCOMPARE(w->panelText(3), Texts::savedAndVerifiedFile(QStringLiteral("song cut.ogg")));
    w->ApplicationIdle();
    QCOMPARE(w->panelText(3), Texts::savedAndVerifiedFile(QStringLiteral("song cut.ogg")));
    // A new hint replaces the message, which the idle refresh above had to leave alone.
    w->setHint(QStringLiteral("a hint"));
    QCOMPARE(w->panelText(3), QStringLiteral("a hint"));
}

void TestProgress::saveCompletesByItself_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");

    QTest::newRow("1.2 s to 1.7 s") << qint64(1200) << qint64(1700);
    QTest::newRow("0 to 10 s") << qint64(0) << qint64(10000);
    // 12'500 ms is the whole length of the input, so this selection ends with its last sample.
    QTest::newRow("to the end") << qint64(9999) << qint64(12500);
}

void TestProgress::saveCompletesByItself()
{
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);

    ErrorRecorder errors(progress);
    ShowSpy spy(progress);
    const QString output = path(QStringLiteral("excerpt.ogg"));
    // The output already exists, so each row also shows that an older excerpt is replaced.
    QVERIFY(writeFile(output, "an older excerpt"));
    WhileShown guard(progress, [] { return false; }, [] {});
    // True is returned only for a completed save. The failing and the cancelled saves in this file
    // expect false or an error.
    QVERIFY(progress->SaveExcerpt(m_input, output, ms(startMs), ms(endMs)));
    QVERIFY(!guard.timedOut);
    QCOMPARE(errors.texts(), QStringList());
    QVERIFY(!progress->isVisible());
    // The bar spans the selection, from empty to full, whatever its length.
    QCOMPARE(spy.barValue, 0);
    QCOMPARE(progress->ProgressBar->value(), TProgress::ProgressSteps);
    QCOMPARE(progress->ProgressBar->text(), QStringLiteral("100%"));
    QCOMPARE(progress->CutStart, ms(startMs));
    QCOMPARE(progress->CutEnd, ms(endMs));
    QCOMPARE(progress->InputFile, m_input);
    QCOMPARE(progress->OutputFile, output);
    compareExcerpt(output, ms(startMs), ms(endMs));
    // The excerpt is first written to a hidden file in the same folder; none may remain after a
    // finished save.
    QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
}

void TestProgress::shorterSaveAfterLongerOne()
{
    ErrorRecorder errors(progress);
    ShowSpy spy(progress);
    const QString output = path(QStringLiteral("excerpt.ogg"));
    struct Save {
        qint64 startMs, endMs;
    };
    // Each save starts from an empty bar, whatever the one before left.
    for (const Save &save : {Save{10000, 12000}, Save{1200, 1700}, Save{3000, 9000}}) {
        // A new guard for each save, so each gets its own time limit.
        WhileShown guard(progress, [] { return false; }, [] {});
        QVERIFY(progress->SaveExcerpt(m_input, output, ms(save.startMs), ms(save.endMs)));
        QVERIFY(!guard.timedOut);
        // The second save lasts half a second after one of two seconds; a position or range left
        // over from the first would show up in the starting value.
        QCOMPARE(spy.barValue, 0);
        QCOMPARE(progress->ProgressBar->value(), TProgress::ProgressSteps);
        compareExcerpt(output, ms(save.startMs), ms(save.endMs));
    }
    QCOMPARE(spy.shows, 3);
    QCOMPARE(errors.texts(), QStringList());
}

// While the cut runs, the bar shows the part of the selection written so far, with its percentage.
void TestProgress::progressShowsThePartWritten()
{
    ErrorRecorder errors(progress);
    HoldControl hold;
    // The writer stops after 40 deliveries, which leaves the cut standing still part of the way
    // through the selection.
    hold.holdAfter = 40;
    // Replaces the file writer class until the end of the test. It refers to hold, which is
    // declared earlier and so is destroyed later.
    ScopedClassOverride slowWriter(cutClasses(), CLSID_FileWriter, [&hold] { return std::make_shared<HoldingWriter>(&hold); });
    const REFERENCE_TIME cutStart = ms(1000);
    const REFERENCE_TIME cutEnd = ms(12000);
    std::optional<REFERENCE_TIME> position;
    int value = -1;
    QString text;
    // Waits for the writer to be held, so the position cannot move between the readings below.
    WhileShown guard(
        progress, [&] { return hold.received >= hold.holdAfter; },
        [&] {
            // Called by hand, as the bar may otherwise show a position from up to 100 ms earlier.
            progress->UpdateTimer();
            // Copied here because the graph is gone once SaveExcerpt returns.
            position = progress->Graph->position();
            value = progress->ProgressBar->value();
            text = progress->ProgressBar->text();
            // The held writer does not finish by itself, so the save has to be cancelled.
            QTest::mouseClick(progress->Cancel, Qt::LeftButton);
        });
    QVERIFY(!progress->SaveExcerpt(m_input, path(QStringLiteral("held.ogg")), cutStart, cutEnd));
    QVERIFY(guard.ran);
    QCOMPARE(errors.texts(), QStringList());
    QVERIFY(position && *position > cutStart && *position < cutEnd);
    // The share is measured from the start of the selection, not of the file. At 6.5 s it would be
    // (6.5 - 1) / 11, half of the steps.
    const int expected = int(double(*position - cutStart) / double(cutEnd - cutStart) * TProgress::ProgressSteps);
    QCOMPARE(value, expected);
    QVERIFY(value > 0 && value < TProgress::ProgressSteps);
    // Integer division, so the percentage shown is rounded down.
    QCOMPARE(text, QStringLiteral("%1%").arg(value * 100 / TProgress::ProgressSteps));
}

// Cancels a save that was started during playback, and checks both the files and the main window.
// The window's state is recorded during the save, again after a wait, and once more after the
// cancel; all three must be equal.
void TestProgress::cancelLeavesNoOutputAndMainWindow()
{
    ErrorRecorder errors(progress);
    HoldControl hold;
    // A low count holds the writer soon after the start, while the excerpt is far from complete.
    hold.holdAfter = 3;
    ScopedClassOverride slowWriter(cutClasses(), CLSID_FileWriter, [&hold] { return std::make_shared<HoldingWriter>(&hold); });

    openInput();
    w->State.SelStart = ms(1000);
    w->State.SelEnd = ms(12000);
    w->Play->execute();
    for (int i = 0; i < 200 && w->State.GetPlayState() != State_Running; ++i)
        QTest::qWait(10);
    QCOMPARE(w->State.GetPlayState(), State_Running);
    // Lets playback move on, so that a position reset to the start would be noticed.
    QTest::qWait(300);

    const QString output = path(QStringLiteral("cancelled.ogg"));
    QVERIFY(writeFile(output, "an older excerpt"));
    // SaveAsExecute is called directly, so the file dialog does not open and its name is set here.
    w->SaveDialog->FileName = output;
    QStringList temporaryWhileRunning;
    MainWindowState during;
    MainWindowState duringLater;
    bool running = false;
    WhileShown guard(
        progress, [&] { return hold.received >= hold.holdAfter; },
        [&] {
            running = progress->Graph && progress->Update->isActive();
            temporaryWhileRunning = hiddenFiles(m_dir.path());
            during = MainWindowState::of(*w);
            // Time passes and the main window's refresh is asked to run: nothing of it may change.
            QTest::qWait(1200);
            w->ApplicationIdle();
            duringLater = MainWindowState::of(*w);
            QTest::mouseClick(progress->Cancel, Qt::LeftButton);
        });
    // Blocks until the action above has clicked Cancel.
    w->SaveAsExecute();
    QVERIFY(guard.ran);
    QVERIFY(!guard.timedOut);
    QVERIFY(running);
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->Graph);
    QVERIFY(!progress->Update->isActive());

    // Stop paused playback before the dialog; nothing changed since.
    QCOMPARE(during.playState, State_Paused);
    // Equal although more than a second passed, so neither the player nor the idle refresh changed
    // the window behind the dialog.
    QCOMPARE(duringLater, during);
    QCoreApplication::processEvents(); // events the cancelled graph posted are stale now
    QCOMPARE(MainWindowState::of(*w), during);
    QCOMPARE(errors.texts(), QStringList());

    // The excerpt was being written beside the output; Cancel removed it and left the older output as it was.
    QCOMPARE(temporaryWhileRunning.size(), 1);
    // The hidden name is built from the output's name, with a dot in front and more behind.
    QVERIFY(temporaryWhileRunning.front().startsWith(QStringLiteral(".cancelled.ogg.")));
    QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
    QCOMPARE(digest(output), hashOf("an older excerpt"));
    QVERIFY(w->panelText(3) != Texts::savedAndVerifiedFile(QStringLiteral("cancelled.ogg")));
    QVERIFY(QFile::remove(output));
}

// Different ways of naming the input as the output. Writing to any of them could destroy the
// input, so all must be refused.
void TestProgress::sameFileRefused_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("link"); // "symbolic" or "hard": made from the input under the output's name

    QTest::newRow("same text") << "tone.ogg" << "";
    // Refused even on a file system that treats the two spellings as different files.
    QTest::newRow("letter case") << "TONE.Ogg" << "";
    QTest::newRow("symbolic link") << "link.ogg" << "symbolic";
    // A hard link has a path of its own that resolves to nothing else, so comparing paths cannot
    // find it; the files themselves must be compared.
    QTest::newRow("hard link") << "hard.ogg" << "hard";
    QTest::newRow("dot dot") << "sub/../tone.ogg" << "";
    QTest::newRow("dot and double slash") << ".//tone.ogg" << "";
}

void TestProgress::sameFileRefused()
{
    QFETCH(QString, output);
    QFETCH(QString, link);

    // "sub/.." can be resolved only if the folder exists. On later rows it is already there, and
    // the result is ignored.
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    const QString outputPath = path(output);
    if (link == QLatin1String("symbolic"))
        QVERIFY(QFile::link(m_input, outputPath));
    else if (link == QLatin1String("hard"))
        QCOMPARE(::link(QFile::encodeName(m_input).constData(), QFile::encodeName(outputPath).constData()), 0);
    const QByteArray before = digest(m_input);

    ShowSpy spy(progress);
    openInput();
    w->State.SelStart = ms(1000);
    w->State.SelEnd = ms(2000);
    w->SaveDialog->FileName = outputPath;
    QString message;
    try {
        // Called outside the application's guard, so the error arrives here as an exception and
        // not as a message box.
        w->SaveAsExecute();
    } catch (const Error &e) {
        message = e.message();
    }
    QCOMPARE(message, Texts::inputOutputMustDiffer());
    QCOMPARE(TApplication::errorText(message), QStringLiteral("Input and output files must be diferent."));
    // The refusal comes before the dialog appears, so no graph was started on the input.
    QCOMPARE(spy.shows, 0);
    QCOMPARE(digest(m_input), before);
    // Only rows that made a link remove the output; in the others the name may lead to the shared
    // input, which later tests need.
    if (!link.isEmpty()) {
        QVERIFY(QFileInfo(outputPath).exists());
        QVERIFY(QFile::remove(outputPath));
    }
}

void TestProgress::outputThatCannotBeReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file that may not be replaced") << "locked";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a folder") << "link to folder";
}

void TestProgress::outputThatCannotBeReplaced()
{
    QFETCH(QString, kind);
    const QString output = path(QStringLiteral("locked.ogg"));
    QStringList asked;
    if (kind == QLatin1String("locked")) {
        QVERIFY(writeFile(output, "an excerpt in use"));
        // Stands in for the check on whether the output may be replaced, answers no and records
        // the path it was asked about.
        progress->setReplaceCheck([&asked](const QString &p) {
            asked << p;
            return false;
        });
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("locked.ogg")));
    } else {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("a folder")));
        QVERIFY(QFile::link(path(QStringLiteral("a folder")), output));
    }
    ShowSpy spy(progress);
    const QByteArray input = digest(m_input);
    QString message;
    try {
        progress->SaveExcerpt(m_input, output, ms(1000), ms(2000));
    } catch (const Error &e) {
        message = e.message();
    }
    // The installed check refers to the local list asked, so it is taken out before that list goes
    // out of scope.
    progress->setReplaceCheck({});
    QCOMPARE(message, Texts::aboutFile(output, Texts::cannotReplaceOutput()));
    QCOMPARE(spy.shows, 0);
    QVERIFY(!progress->Graph);
    QCOMPARE(digest(m_input), input);
    QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
    if (kind == QLatin1String("locked")) {
        // Asked exactly once, about the output and no other file.
        QCOMPARE(asked, QStringList{output});
        QCOMPARE(digest(output), hashOf("an excerpt in use"));
        QVERIFY(QFile::remove(output));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(output).isDir());
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("locked.ogg")));
    } else {
        // The link must still be a link: neither it nor the folder behind it was replaced.
        // Removing it then deletes the link alone.
        QVERIFY(QFileInfo(output).isSymLink());
        QVERIFY(QFile::remove(output));
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("a folder")));
    }
}

// Failures that happen after the dialog has appeared. Each leaves it open until the user presses
// Cancel or Esc, and the state column tells whether the graph was still unbuilt or failed on
// running.
void TestProgress::failureInBuildStalls_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("about"); // the file the message names: "input", "output" or none
    QTest::addColumn<QString>("message");
    QTest::addColumn<CutJob::State>("state"); // how far the save graph got

    // Taken from the C library, so the expected text matches the system's own wording.
    const QString noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    const QString in = QStringLiteral("input");
    QTest::newRow("splitter not registered, Cancel")
        << "no splitter" << false << QString() << "Class not registered" << CutJob::State::Unbuilt;
    QTest::newRow("splitter not registered, Esc")
        << "no splitter" << true << QString() << "Class not registered" << CutJob::State::Unbuilt;
    QTest::newRow("input missing, Cancel") << "no input" << false << in << noSuchFile << CutJob::State::Unbuilt;
    QTest::newRow("input not Ogg, Esc") << "text input" << true << in << Texts::notAnOggFile() << CutJob::State::Unbuilt;
    // The writer creates the output when the graph runs.
    QTest::newRow("run fails, Cancel") << "no output folder" << false << "output" << noSuchFile << CutJob::State::Failed;
}

void TestProgress::failureInBuildStalls()
{
    QFETCH(QString, cause);
    QFETCH(bool, escape);
    QFETCH(QString, about);
    QFETCH(QString, message);
    QFETCH(CutJob::State, state);

    ErrorRecorder errors(progress);
    // Optional, so the splitter is overridden only for that cause; the override then lasts until
    // the test ends. The null factory makes the class count as not registered.
    std::optional<ScopedClassOverride> missing;
    if (cause == QLatin1String("no splitter"))
        missing.emplace(cutClasses(), CLSID_OggSplitter, nullptr);
    QString input = m_input;
    if (cause == QLatin1String("no input")) {
        input = path(QStringLiteral("gone.ogg"));
    } else if (cause == QLatin1String("text input")) {
        input = path(QStringLiteral("text.ogg"));
        QVERIFY(writeFile(input, QByteArray("Not a sound at all.\n").repeated(50)));
    }
    const bool outputFolderMissing = cause == QLatin1String("no output folder");
    const QString output = outputFolderMissing ? path(QStringLiteral("gone/stalled.ogg"))
                                               : path(QStringLiteral("stalled.ogg"));
    if (!outputFolderMissing)
        QVERIFY(writeFile(output, "an older excerpt"));

    bool stalled = false;
    bool builtAsFarAsItWent = false;
    bool survivedCloseRequest = false;
    // Becomes ready once the error has been recorded, that is, after the build has failed.
    WhileShown guard(
        progress, [&] { return !errors.shown.isEmpty(); },
        [&] {
            // Nothing runs, and the window system's close request does not end the dialog.
            QTest::qWait(50);
            // The update timer is off, yet Cancel is enabled and the dialog is still the active
            // modal window, so the user can leave it.
            stalled = !progress->Update->isActive() && progress->Cancel->isEnabled()
                && QApplication::activeModalWidget() == progress;
            builtAsFarAsItWent = progress->Graph && progress->Graph->state() == state;
            // close() returns false when the dialog ignores the request.
            survivedCloseRequest = !progress->close() && progress->isVisible();
            if (escape)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                QTest::mouseClick(progress->Cancel, Qt::LeftButton);
        });
    // Returns only once the guard's action has ended the dialog.
    progress->SaveExcerpt(input, output, ms(1000), ms(3000));
    QVERIFY(guard.ran);
    QVERIFY(!guard.timedOut);

    const QString named = about == QLatin1String("input") ? input : about == QLatin1String("output") ? output : QString();
    // Exactly one message. It names the file concerned, except for the missing class, which
    // belongs to no file.
    QCOMPARE(errors.texts(), QStringList{TApplication::errorText(named.isEmpty() ? message : Texts::aboutFile(named, message))});
    QVERIFY(errors.shown[0].dialogVisible); // the message appears over the shown dialog
    QCOMPARE(errors.shown[0].dialogTitle, QStringLiteral("Saving stalled.ogg..."));
    QVERIFY(stalled);
    QVERIFY(builtAsFarAsItWent);
    QVERIFY(survivedCloseRequest);
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->Graph);
    // Nothing was written: an older output is as it was, and no temporary file is left.
    if (outputFolderMissing)
        QVERIFY(!QFile::exists(output));
    else
        QCOMPARE(digest(output), hashOf("an older excerpt"));
    QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
}

// Here the failure comes while data is being written. Unlike the build failures above, the dialog
// closes by itself and the error is shown afterwards.
void TestProgress::writeFailureIsShown()
{
    // A full device of the test's own, in its folder.
    const QString full = path(QStringLiteral("full"));
    const QByteArray fullName = QFile::encodeName(full);
    // Character device 1, 7 is the one behind /dev/full on Linux: it can be opened, but every
    // write fails with ENOSPC. Making a device node needs privileges, so the test is skipped
    // without them.
    if (::mknod(fullName.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        QSKIP("device nodes cannot be made here");

    ErrorRecorder errors(progress);
    WhileShown guard(progress, [] { return false; }, [] {});
    QVERIFY(!progress->SaveExcerpt(m_input, full, ms(0), ms(12000)));
    QVERIFY(!guard.timedOut);

    // The failure is told and the dialog closed; it is not taken for a complete excerpt.
    QCOMPARE(errors.shown.size(), 1);
    QCOMPARE(errors.shown[0].text, TApplication::errorText(Texts::aboutFile(full, QString::fromLocal8Bit(std::strerror(ENOSPC)))));
    // The order matters: the dialog is already hidden when the message appears.
    QVERIFY(!errors.shown[0].dialogVisible);
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->Graph);

    // The device node was written to, never replaced.
    struct stat after {};
    // lstat does not follow links, so this looks at the directory entry itself; a regular file or
    // a link put in its place would be noticed.
    QCOMPARE(::lstat(fullName.constData(), &after), 0);
    QVERIFY(S_ISCHR(after.st_mode));
    QCOMPARE(after.st_rdev, makedev(1, 7));
    QCOMPARE(hiddenFiles(m_dir.path()), QStringList());
    QVERIFY(QFile::remove(full));
}

// After all saves, checks that the system's own device nodes are still character devices and that
// none was replaced by a regular file.
void TestProgress::cleanupTestCase()
{
    struct stat st {};
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/full"})
        QVERIFY2(::stat(device, &st) == 0 && S_ISCHR(st.st_mode), device);
}

int main(int argc, char **argv)
{
    // Nothing the window stores may reach the real user's files.
    QTemporaryDir config;
    // Set before the application object exists, so no part of it can read the user's real folder
    // first. The temporary folder is declared before app and is therefore removed after it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    TestProgress test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_progress.moc"
