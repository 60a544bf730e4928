// The window's segment list: editing it, keeping it with the file, Save all (name clashes, Cancel in the
// middle), and the splits into tracks by split points, a cue sheet, chapter comments and silences, with each
// track's samples and tags read back.
#include "core/CueSheet.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "cut/CutGraph.h"
#include "cut/graph/ClassRegistry.h"
#include "cut/OggInput.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/ShapedVorbis.h"
#include "fixtures/VorbisFixture.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "support/WriterFiles.h"
#include "ui/BatchSave.h"
#include "ui/HoldingWriter.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"
#include "ui/SegmentPanel.h"
#include "ui/SilenceDialog.h"
#include "ui/ViewArea.h"
#include "ui/WaveformView.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>

using namespace TestSupport;

namespace {
// 44100 samples a second make 44.1 per millisecond, so times in whole tens of milliseconds fall
// exactly on a sample, as 1250 ms does on sample 55125. A time such as 2345 ms falls between two
// samples and tests the rounding.
constexpr int SampleRate = 44100;
constexpr int Channels = 2;
constexpr double FixtureSeconds = 10.0;

// The start times stand in for whole rows when a test checks order: the ranges a test adds start
// at different times, so a moved, lost or doubled row shows in this list.
QList<REFERENCE_TIME> starts(const TSegmentModel &model)
{
    QList<REFERENCE_TIME> result;
    for (const RecentSegment &segment : model.segments())
        result << segment.Start;
    return result;
}

// Without QDir::Hidden the listing leaves hidden files out, so leftover temporary files have to be
// looked for with hiddenFiles(). Sorting by name puts files with a two-digit number in front into
// track order, which splitByChapters() relies on to match files with rows.
QStringList visibleFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function and each
// of its data rows, so a test begins with new windows and no remembered files. The fixture file
// and the settings folder are shared by the whole run. Tests drive the window through its actions,
// State and Prompts, and read the result from the segment model, the waveform and the files
// written.
class TestSegments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void addSelectionShowsThePanel();
    void choosingARowSelectsIt();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void editing_data();
    void editing();
    void dragMovesARow();
    void renameAndProposals();
    void listComesBackWithTheFile();
    void damagedListIsIgnored_data();
    void damagedListIsIgnored();
    void saveAllWritesExactExcerpts();
    void saveAllAsksOnceForClashes_data();
    void saveAllAsksOnceForClashes();
    void cancelInTheMiddleKeepsFinishedFiles();
    void splitHere();
    void splitByCueSheet();
    void splitByChapters();
    void splitBySilences();
    void silencesNeedVorbis();

private:
    // The helpers returning void check with QVERIFY, which on failure leaves only the helper. The
    // test is marked as failed, but the calling function goes on with its next line.
    void open(const QString &file);
    void addRange(qint64 fromMs, qint64 toMs);
    // Runs Save all into `folder`, answering its questions as told; the summary it showed.
    QString saveAll(const QString &folder,
                    TQuorvaneMain::ReplaceAnswer answer = TQuorvaneMain::ReplaceAnswer::Cancel,
                    QStringList *asked = nullptr);
    // Checks that `excerpt` decodes to exactly the samples `source` has from `start` up to, but
    // not including, the one at `end`.
    void compareSamples(const QString &excerpt, const QString &source, REFERENCE_TIME start, REFERENCE_TIME end);
    QString folder(const QString &name);

    // Holds the fixtures and the output folders of all tests. The directory and its contents go
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    // Separate from m_dir so that cleanup() can delete the settings file without touching the
    // fixtures.
    std::unique_ptr<QTemporaryDir> m_config;
    QString m_input;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    // Borrowed from m_windows: valid from init() until the windows are reset, and pointing to
    // another window after a test restarts them.
    TQuorvaneMain *w = nullptr;
};

void TestSegments::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_config = std::make_unique<QTemporaryDir>();
    // Has to come before the first window is made in init(), so that the windows read and write
    // their settings here and not in the folder of the person running the tests.
    ConfigDirectory::setOverride(m_config->path());
    m_input = m_dir.filePath(QStringLiteral("tone.ogg"));
    VorbisFixtureOptions options;
    // GENRE is a tag the splits have no value for, so it must reach the tracks unchanged. ARTIST
    // is one a cue sheet does give, so there the value from the source has to disappear.
    options.extraComments = {QStringLiteral("GENRE=Test"), QStringLiteral("ARTIST=Source")};
    QString error;
    QVERIFY2(writeVorbisFixture(m_input, SampleRate, Channels, FixtureSeconds, options, &error), qPrintable(error));
}

void TestSegments::cleanupTestCase()
{
    // The override is lifted while the directory it names still exists, since m_config lives as
    // long as the test object.
    ConfigDirectory::setOverride(QString());
}

// Also called by hand, after m_windows.reset(), to play the next run of the program: the new
// windows then find the settings file that cleanup() has not yet removed.
void TestSegments::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // Keyboard focus needs an active window; without this wait the tests that set the focus to the
    // table and press keys would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestSegments::cleanup()
{
    // The windows go before the settings file is removed, so that anything they write while being
    // destroyed is removed with it. A test that has already reset them does no harm here.
    m_windows.reset();
    w = nullptr;
    // Every test starts without remembered files.
    QFile::remove(QDir(m_config->path()).filePath(QLatin1String(SettingsKey::FileName)));
}

// Opens a file the way the Open command does, with the dialog's answer filled in beforehand.
// Playback reaches the paused state some time after OpenExecute() returns, so the state is polled;
// seeking or reading the duration earlier would be a race.
void TestSegments::open(const QString &file)
{
    w->OpenDialog->FileName = file;
    w->OpenExecute();
    QVERIFY(w->State.IsFileOpen());
    QVERIFY(pollUntil([this] { return w->State.GetPlayState() == State_Paused; }, 5000, 10));
}

// Writes the marks straight into State, so the action's enabled state must be refreshed by hand
// before it is checked. The rows stand in the order of the calls, not in order of time, and the
// marks are left on the last range added.
void TestSegments::addRange(qint64 fromMs, qint64 toMs)
{
    w->State.SelStart = ms(fromMs);
    w->State.SelEnd = ms(toMs);
    w->AddSelection->update();
    QVERIFY(w->AddSelection->isEnabled());
    QVERIFY(w->AddSelection->execute());
}

// Gives an empty folder even if an earlier data row used the same name.
// saveAllAsksOnceForClashes() runs three times on "clash", and files from the "replace" row would
// otherwise spoil the "skip" row.
QString TestSegments::folder(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Answers the questions through w->Prompts, so no dialog blocks the test. The callbacks stay
// installed after the return and refer to this call's `summary` and `asked`, so another Save all
// in the same window has to set them again, as calling this function does. The result stays empty
// if no summary was shown.
QString TestSegments::saveAll(const QString &target, TQuorvaneMain::ReplaceAnswer answer, QStringList *asked)
{
    QString summary;
    w->Prompts.chooseFolder = [target](const QString &) { return target; };
    // With the default answer, Cancel, a question the test did not expect stops the batch, and the
    // returned summary then differs from the one the test compares with.
    w->Prompts.askReplace = [answer, asked](const QString &, const QStringList &existing) {
        // Names are appended and not assigned, so a name asked about twice would appear twice in
        // the list.
        if (asked)
            *asked << existing;
        return answer;
    };
    w->Prompts.showSummary = [&summary](const QString &text, bool) { summary = text; };
    w->SaveAll->update();
    // QVERIFY returns without a value and cannot be used in a function that returns a QString. The
    // text returned instead matches no summary a test expects, so the caller's comparison fails
    // and prints it.
    if (!w->SaveAll->isEnabled())
        return QStringLiteral("(Save all disabled)");
    w->SaveAll->execute();
    return summary;
}

// Decodes both files in full and compares them bit for bit, without a tolerance: a cut that
// re-encoded the sound or started decoding from the wrong state would not pass.
void TestSegments::compareSamples(const QString &excerpt, const QString &source, REFERENCE_TIME start, REFERENCE_TIME end)
{
    int rate = 0;
    int channels = 0;
    QString error;
    const std::vector<float> whole = decodeWithVorbisfile(source, &rate, &channels, &error);
    QVERIFY2(!whole.empty(), qPrintable(error));
    const std::vector<float> pcm = decodeWithVorbisfile(excerpt, nullptr, nullptr, &error);
    QVERIFY2(!pcm.empty(), qPrintable(error));
    // Both ends are rounded down by the same rule, so adjoining tracks neither share nor lose a
    // sample at their border. For 500 to 1250 ms at 44100 Hz this gives samples 22050 to 55125,
    // that is 33075 per channel and 66150 floats in stereo. The 64-bit product has ample room for
    // times of this size.
    const qint64 s0 = start * rate / MediaTime::Second;
    const qint64 s1 = end * rate / MediaTime::Second;
    // The size is compared first because memcmp takes its length from the excerpt: a longer
    // excerpt would otherwise read past the range, and a shorter one would pass on its beginning
    // alone.
    QCOMPARE(qint64(pcm.size()), (s1 - s0) * channels);
    QVERIFY(std::memcmp(pcm.data(), whole.data() + s0 * channels, pcm.size() * sizeof(float)) == 0);
}

void TestSegments::addSelectionShowsThePanel()
{
    // Nothing to add without a file; the panel is not there while the list is empty.
    w->AddSelection->update();
    QVERIFY(!w->AddSelection->isEnabled());
    QVERIFY(!w->ViewArea->isSegmentPanelShown());
    open(m_input);
    // Measured with a file open and the list still empty, so the difference after Insert comes
    // from the panel, and the same height must return after Close.
    const int heightBefore = w->height();

    // Insert adds the selection.
    w->State.SelStart = ms(1000);
    w->State.SelEnd = ms(2500);
    QTest::keyClick(w, Qt::Key_Insert);
    QCOMPARE(w->Segments->count(), 1);
    QVERIFY(w->ViewArea->isSegmentPanelShown());
    QVERIFY2(w->height() > heightBefore, "the window grows by the panel rather than squeeze the sound");
    const QModelIndex first = w->Segments->index(0, 0);
    QCOMPARE(first.data().toString(), FormatMediaTime(ms(1000)));
    QCOMPARE(first.siblingAtColumn(TSegmentModel::EndColumn).data().toString(), FormatMediaTime(ms(2500)));
    QCOMPARE(first.siblingAtColumn(TSegmentModel::DurationColumn).data().toString(), FormatMediaTime(ms(1500)));
    // The first proposal carries no number. One is added when the plain name is taken, which is
    // why the second row below gets (1) and not (2).
    QCOMPARE(first.siblingAtColumn(TSegmentModel::NameColumn).data().toString(),
             QStringLiteral("Excerpt from tone.ogg"));

    // An empty selection adds nothing.
    w->State.SelStart = w->State.SelEnd = ms(3000);
    w->AddSelection->update();
    QVERIFY(!w->AddSelection->isEnabled());
    addRange(4000, 6000);
    QCOMPARE(w->Segments->count(), 2);
    QCOMPARE(w->Segments->index(1, TSegmentModel::NameColumn).data().toString(),
             QStringLiteral("Excerpt (1) from tone.ogg"));

    // The waveform draws each of them, the last added chosen.
    QCOMPARE(w->Waveform->segments(), (TWaveformView::Ranges{{ms(1000), ms(2500)}, {ms(4000), ms(6000)}}));
    QCOMPARE(w->Waveform->currentSegment(), 1);

    // Close empties the list and takes the panel away with its height.
    w->Close->execute();
    // The file's own list is remembered elsewhere, so Close empties the model without losing it;
    // listComesBackWithTheFile() checks that side.
    QCOMPARE(w->Segments->count(), 0);
    QVERIFY(!w->ViewArea->isSegmentPanelShown());
    QCOMPARE(w->height(), heightBefore);
    QVERIFY(w->Waveform->segments().empty());
}

void TestSegments::choosingARowSelectsIt()
{
    open(m_input);
    addRange(1000, 2000);
    addRange(5000, 7500);
    // addRange() left the marks on the second range. SetSelection() gives them values no row has,
    // which the last Undo below must bring back.
    w->State.SetSelection(ms(100), ms(200));
    QTableView *table = w->SegmentPanel->table();
    const QRect row0 = table->visualRect(w->Segments->index(0, 0));
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // table, whose headers would shift the position.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row0.center());
    QCOMPARE(w->State.SelStart, ms(1000));
    QCOMPARE(w->State.SelEnd, ms(2000));
    // Choosing a row also moves the play position to its start. The seek may take effect later
    // than the click, and State.Current has to be refreshed in each round or the poll would keep
    // looking at an old value.
    QVERIFY(pollUntil([this] { w->State.RefreshCurrent(); return w->State.Current == ms(1000); }, 3000, 10));
    QCOMPARE(w->Waveform->currentSegment(), 0);

    // The keyboard chooses too.
    table->setFocus();
    // The click left row 0 current, so one Down leads to row 1.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(w->State.SelStart, ms(5000));
    QCOMPARE(w->State.SelEnd, ms(7500));

    // Each choice is one change of the marks for Undo.
    w->Undo->update();
    // The marks went from 100-200 to 1000-2000 by the click and to 5000-7500 by the key. Two Undo
    // steps must walk back through exactly those states; a choice that recorded its start and end
    // as separate steps would stop at a mixture.
    QVERIFY(w->Undo->execute());
    QCOMPARE(w->State.SelStart, ms(1000));
    QCOMPARE(w->State.SelEnd, ms(2000));
    QVERIFY(w->Undo->execute());
    QCOMPARE(w->State.SelStart, ms(100));
    QCOMPARE(w->State.SelEnd, ms(200));
}

// Covers deletion at both ends of the list and moves with Alt, including the two moves that have
// nowhere to go and must leave the order alone.
void TestSegments::editing_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QList<qint64>>("expected"); // starts in ms, in list order
    QTest::newRow("delete the first") << 0 << QKeyCombination(Qt::Key_Delete) << QList<qint64>{3000, 6000};
    QTest::newRow("delete the last") << 2 << QKeyCombination(Qt::Key_Delete) << QList<qint64>{1000, 3000};
    QTest::newRow("up from the middle") << 1 << QKeyCombination(Qt::ALT, Qt::Key_Up) << QList<qint64>{3000, 1000, 6000};
    QTest::newRow("up from the top") << 0 << QKeyCombination(Qt::ALT, Qt::Key_Up) << QList<qint64>{1000, 3000, 6000};
    QTest::newRow("down from the middle") << 1 << QKeyCombination(Qt::ALT, Qt::Key_Down)
                                          << QList<qint64>{1000, 6000, 3000};
    QTest::newRow("down from the bottom") << 2 << QKeyCombination(Qt::ALT, Qt::Key_Down)
                                          << QList<qint64>{1000, 3000, 6000};
}

void TestSegments::editing()
{
    QFETCH(int, chosen);
    QFETCH(QKeyCombination, key);
    QFETCH(QList<qint64>, expected);
    open(m_input);
    addRange(1000, 2000);
    addRange(3000, 4000);
    addRange(6000, 8000);
    QTableView *table = w->SegmentPanel->table();
    table->setFocus();
    w->SegmentPanel->setCurrentRow(chosen);
    // Read after the row is chosen, since choosing sets the marks. The comparison at the end then
    // shows only what the key did: deleting makes another row current, yet must not move the marks
    // to it.
    const TMarks marks{w->State.SelStart, w->State.SelEnd};
    QTest::keyClick(table, key.key(), key.keyboardModifiers());
    QList<REFERENCE_TIME> wanted;
    for (const qint64 t : expected)
        wanted << ms(t);
    QCOMPARE(starts(*w->Segments), wanted);
    // The waveform follows; a moved row stays chosen; the marks stay where they were.
    QCOMPARE(qsizetype(w->Waveform->segments().size()), wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        QCOMPARE(w->Waveform->segments()[std::size_t(i)].first, wanted[i]);
    const qint64 before[] = {1000, 3000, 6000};
    // The chosen row is recognised by its start. In "up from the middle" row 1, starting at 3000
    // ms, moves to row 0, and the current row must follow it there. After Delete that row no
    // longer exists, so there is nothing to follow.
    if (key.key() != Qt::Key_Delete)
        QCOMPARE(w->Segments->segments()[w->SegmentPanel->currentRow()].Start, ms(before[chosen]));
    QCOMPARE((TMarks{w->State.SelStart, w->State.SelEnd}), marks);
}

void TestSegments::dragMovesARow()
{
    open(m_input);
    addRange(1000, 2000);
    addRange(3000, 4000);
    addRange(6000, 8000);
    // What the view hands the model for a drag of the first row below the last.
    std::unique_ptr<QMimeData> data(w->Segments->mimeData({w->Segments->index(0, 0)}));
    QVERIFY(data);
    // Row 3 equals the row count and means behind the last row. The target is counted while the
    // dragged row is still in its old place, so the row ends up at index 2.
    QVERIFY(w->Segments->canDropMimeData(data.get(), Qt::MoveAction, 3, 0, {}));
    // Rows can be moved but not copied, so a copy of the same data has to be refused.
    QVERIFY(!w->Segments->canDropMimeData(data.get(), Qt::CopyAction, 3, 0, {}));
    w->Segments->dropMimeData(data.get(), Qt::MoveAction, 3, 0, {});
    QCOMPARE(starts(*w->Segments), (QList<REFERENCE_TIME>{ms(3000), ms(6000), ms(1000)}));
    // And onto the first row: before it.
    data.reset(w->Segments->mimeData({w->Segments->index(2, 0)}));
    // In Qt's convention row and column -1 with a valid parent index mean a drop on that item, not
    // between two rows.
    w->Segments->dropMimeData(data.get(), Qt::MoveAction, -1, -1, w->Segments->index(0, 0));
    QCOMPARE(starts(*w->Segments), (QList<REFERENCE_TIME>{ms(1000), ms(3000), ms(6000)}));
    // Another program's data is not a row.
    QMimeData foreign;
    foreign.setText(QStringLiteral("0"));
    QVERIFY(!w->Segments->canDropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
}

void TestSegments::renameAndProposals()
{
    open(m_input);
    addRange(1000, 2000);
    addRange(3000, 4000);
    addRange(6000, 8000);
    // The index can be kept for the whole test because no rows are added, removed or moved after
    // this line; only names change.
    const QModelIndex name1 = w->Segments->index(1, TSegmentModel::NameColumn);
    QVERIFY(w->Segments->flags(name1) & Qt::ItemIsEditable);
    QVERIFY(!(w->Segments->flags(w->Segments->index(1, TSegmentModel::StartColumn)) & Qt::ItemIsEditable));
    // A name of its own; a slash cannot lead into another folder.
    QVERIFY(w->Segments->setData(name1, QStringLiteral("  sub/middle.ogg "), Qt::EditRole));
    QCOMPARE(w->Segments->segments()[1].Name, QStringLiteral("sub-middle.ogg"));
    QCOMPARE(name1.data().toString(), QStringLiteral("sub-middle.ogg"));
    QVERIFY(!name1.data(Qt::FontRole).value<QFont>().italic());
    // The proposals close up around it; they are shown in italics.
    const QModelIndex name2 = w->Segments->index(2, TSegmentModel::NameColumn);
    // This row was third in line for a proposal. Now that the row before it has its own name, it
    // is second and takes (1).
    QCOMPARE(name2.data().toString(), QStringLiteral("Excerpt (1) from tone.ogg"));
    QVERIFY(name2.data(Qt::FontRole).value<QFont>().italic());
    // Accepting a proposal as it stands keeps the row following the proposals.
    QVERIFY(w->Segments->setData(name2, name2.data().toString(), Qt::EditRole));
    QCOMPARE(w->Segments->segments()[2].Name, QString());
    // A pattern names the rows without a name of their own.
    w->SegmentPanel->setNamePattern(QStringLiteral("%b part %n.%e"));
    QCOMPARE(w->Segments->index(0, TSegmentModel::NameColumn).data().toString(), QStringLiteral("tone part 01.ogg"));
    QCOMPARE(name1.data().toString(), QStringLiteral("sub-middle.ogg"));
    QCOMPARE(name2.data().toString(), QStringLiteral("tone part 03.ogg"));
    // Emptying a name gives the row back to the pattern.
    QVERIFY(w->Segments->setData(name1, QString(), Qt::EditRole));
    QCOMPARE(name1.data().toString(), QStringLiteral("tone part 02.ogg"));
}

void TestSegments::listComesBackWithTheFile()
{
    open(m_input);
    addRange(1000, 2000);
    addRange(3000, 4000);
    // The stored list separates fields with commas and rows with semicolons, and escapes with
    // percent signs. All three appear in this name, so it returns intact only if they are escaped.
    // An unescaped %41 would come back as the letter A.
    w->Segments->setName(1, QStringLiteral("second, with; commas %41.ogg"));
    w->SegmentPanel->setNamePattern(QStringLiteral("%n.%e"));
    // A copy, since the model's own list is emptied by Close and destroyed with the windows, while
    // the comparisons go on to the end of the test.
    const QList<RecentSegment> made = w->Segments->segments();

    // Closed and opened again in the same run.
    w->Close->execute();
    QCOMPARE(w->Segments->count(), 0);
    open(m_input);
    QCOMPARE(w->Segments->segments(), made);
    QCOMPARE(w->SegmentPanel->namePattern(), QStringLiteral("%n.%e"));
    QVERIFY(w->ViewArea->isSegmentPanelShown());

    // And in the next run, from the settings file.
    w->close(); // closes the file and saves the settings
    m_windows.reset();
    // cleanup() has not run, so the new windows read the settings the old ones have just saved.
    // The list is still empty here: it returns with its file, not with the start of the program.
    init();
    QCOMPARE(w->Segments->count(), 0);
    open(m_input);
    QCOMPARE(w->Segments->segments(), made);
    QCOMPARE(w->SegmentPanel->namePattern(), QStringLiteral("%n.%e"));

    // Another file has a list of its own (none).
    const QString other = m_dir.filePath(QStringLiteral("other.ogg"));
    // A copy has the same content under another path, so this also shows that lists are told apart
    // by path and not by what is in the file.
    QVERIFY(QFile::copy(m_input, other));
    open(other);
    QCOMPARE(w->Segments->count(), 0);
    open(m_input);
    QCOMPARE(w->Segments->segments(), made);
    QFile::remove(other);
}

// A stored row has eight fields: start, end, kind, name, title, performer, album and date. Times
// are in units of 100 ns, so 10000000 is one second. Kind t marks a track and x a plain excerpt.
// One unusable row discards the whole list and not just itself.
void TestSegments::damagedListIsIgnored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rows"); // -1: the list is left out
    QTest::newRow("good") << QStringLiteral("10000000,20000000,x,,,,,;30000000,40000000,t,a%20b,T,P,A,D") << 2;
    QTest::newRow("too few fields") << QStringLiteral("10000000,20000000,x,,,,") << -1;
    QTest::newRow("end before start") << QStringLiteral("20000000,10000000,x,,,,,") << -1;
    QTest::newRow("empty range") << QStringLiteral("10000000,10000000,x,,,,,") << -1;
    QTest::newRow("signed time") << QStringLiteral("-1,10000000,x,,,,,") << -1;
    QTest::newRow("unknown kind") << QStringLiteral("0,10000000,y,,,,,") << -1;
    // 900000000 is 90 s, while the fixture lasts 10 s.
    QTest::newRow("beyond the end of the file") << QStringLiteral("0,900000000,x,,,,,") << -1;
    QTest::newRow("one bad row of two") << QStringLiteral("0,10000000,x,,,,,;zz") << -1;
}

void TestSegments::damagedListIsIgnored()
{
    QFETCH(QString, stored);
    QFETCH(int, rows);
    // The old windows must be gone before the settings are written, or they could write their own
    // state over the prepared entries.
    m_windows.reset();
    {
        // The inner scope ends the key's life before init() creates windows that read the same
        // settings.
        SettingsKey key(ConfigDirectory::path(), RecentFiles::subKey());
        QVERIFY(key.openKey(true));
        // The 1 at the end ties the entries together: the marks, position and list below belong to
        // this file. The path has to be the absolute one, because that is what the opened file is
        // looked up by.
        key.writeString(QStringLiteral("File1"), QFileInfo(m_input).absoluteFilePath());
        key.writeString(QStringLiteral("SelStart1"), QStringLiteral("5000000"));
        key.writeString(QStringLiteral("SelEnd1"), QStringLiteral("15000000"));
        key.writeString(QStringLiteral("Position1"), QStringLiteral("0"));
        key.writeString(QStringLiteral("Segments1"), stored);
        key.closeKey();
    }
    init();
    open(m_input);
    // The marks come back whatever became of the list.
    QCOMPARE(w->State.SelStart, ms(500));
    QCOMPARE(w->State.SelEnd, ms(1500));
    // Turns the -1 of the table into an empty list.
    QCOMPARE(w->Segments->count(), std::max(rows, 0));
    if (rows == 2) {
        const RecentSegment &track = w->Segments->segments()[1];
        // The stored a%20b shows that escapes are undone on reading.
        QCOMPARE(track.Name, QStringLiteral("a b"));
        QVERIFY(track.Track);
        QCOMPARE((QStringList{track.Title, track.Performer, track.Album, track.Date}),
                 (QStringList{QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("A"), QStringLiteral("D")}));
    }
}

void TestSegments::saveAllWritesExactExcerpts()
{
    ErrorRecorder errors;
    open(m_input);
    addRange(6000, 8000);
    addRange(500, 1250);
    addRange(2000, 9000); // overlaps the first: separate files may
    const QString out = folder(QStringLiteral("all"));
    // A proposal that exists is passed over, without a question.
    QVERIFY(writeFile(QDir(out).filePath(QStringLiteral("Excerpt from tone.ogg")), "older"));
    QStringList asked;
    const QString summary = saveAll(out, TQuorvaneMain::ReplaceAnswer::Cancel, &asked);
    QCOMPARE(errors.texts, QStringList());
    QCOMPARE(asked, QStringList());
    QCOMPARE(summary, Texts::batchAllSaved(3));
    QCOMPARE(w->panelText(3), Texts::batchAllSaved(3));
    QCOMPARE(readFile(QDir(out).filePath(QStringLiteral("Excerpt from tone.ogg"))), QByteArray("older"));
    const QString names[] = {QStringLiteral("Excerpt (1) from tone.ogg"), QStringLiteral("Excerpt (2) from tone.ogg"),
                             QStringLiteral("Excerpt (3) from tone.ogg")};
    // In the order of the list, which is also the order in which names are given out: the file
    // with (1) is the range from 6000 ms, not the earliest one.
    const qint64 ranges[][2] = {{6000, 8000}, {500, 1250}, {2000, 9000}};
    for (int i = 0; i < 3; ++i)
        compareSamples(QDir(out).filePath(names[i]), m_input, ms(ranges[i][0]), ms(ranges[i][1]));
    // Excerpts that are no tracks keep the source's tags as they are.
    QCOMPARE(vorbisfileComments(QDir(out).filePath(names[0])), vorbisfileComments(m_input));
    QCOMPARE(hiddenFiles(out), QStringList());
    // The next proposals count on past the files written.
    QCOMPARE(w->Segments->index(0, TSegmentModel::NameColumn).data().toString(), QStringLiteral("Excerpt (4) from tone.ogg"));
}

// The folder holds old a.ogg and c.ogg but no b.ogg. Skip therefore still writes b.ogg, while
// Cancel must stop before even that harmless file is written.
void TestSegments::saveAllAsksOnceForClashes_data()
{
    QTest::addColumn<TQuorvaneMain::ReplaceAnswer>("answer");
    QTest::addColumn<QStringList>("written"); // of a.ogg, b.ogg, c.ogg: "new", "old" or nothing
    QTest::newRow("replace") << TQuorvaneMain::ReplaceAnswer::Replace
                             << QStringList{QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("new")};
    QTest::newRow("skip") << TQuorvaneMain::ReplaceAnswer::Skip
                          << QStringList{QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("old")};
    QTest::newRow("cancel") << TQuorvaneMain::ReplaceAnswer::Cancel
                            << QStringList{QStringLiteral("old"), QString(), QStringLiteral("old")};
}

void TestSegments::saveAllAsksOnceForClashes()
{
    QFETCH(TQuorvaneMain::ReplaceAnswer, answer);
    QFETCH(QStringList, written);
    ErrorRecorder errors;
    open(m_input);
    addRange(1000, 2000);
    addRange(3000, 4000);
    addRange(5000, 6000);
    addRange(7000, 8000);
    // The fourth row repeats the first name: a clash inside the batch, apart from the clashes with
    // files in the folder.
    const QStringList names = {QStringLiteral("a.ogg"), QStringLiteral("b.ogg"), QStringLiteral("c.ogg"),
                               QStringLiteral("a.ogg")};
    for (int i = 0; i < 4; ++i)
        w->Segments->setName(i, names[i]);
    const QString out = folder(QStringLiteral("clash"));
    QVERIFY(writeFile(QDir(out).filePath(QStringLiteral("a.ogg")), "old"));
    QVERIFY(writeFile(QDir(out).filePath(QStringLiteral("c.ogg")), "old"));
    QStringList asked;
    QString summary = saveAll(out, answer, &asked);
    QCOMPARE(errors.texts, QStringList());
    // One question, naming every file that exists, once each.
    QCOMPARE(asked, (QStringList{QStringLiteral("a.ogg"), QStringLiteral("c.ogg")}));
    for (int i = 0; i < 3; ++i) {
        const QString path = QDir(out).filePath(names[i]);
        if (written[i].isEmpty())
            QVERIFY(!QFileInfo::exists(path));
        else if (written[i] == QLatin1String("old"))
            QCOMPARE(readFile(path), QByteArray("old"));
        else
            compareSamples(path, m_input, ms(1000 + 2000 * i), ms(2000 + 2000 * i));
    }
    if (answer == TQuorvaneMain::ReplaceAnswer::Cancel) {
        QCOMPARE(summary, QString()); // nothing ran, nothing to sum up
        return;
    }
    // The fourth row would go to a name the first has: it fails alone, and the summary says why, naming it once.
    const QString twice = Texts::cutOutputTwice(QStringLiteral("a.ogg"));
    // The reason already contains the file name. The usual form, name and then reason, would say
    // it twice, so that form must not appear.
    QVERIFY2(!summary.contains(Texts::cutBatchFailure(QStringLiteral("a.ogg"), twice)), qPrintable(summary));
    QVERIFY2(summary.contains(twice), qPrintable(summary));
    if (answer == TQuorvaneMain::ReplaceAnswer::Skip) {
        // Of the four rows, a.ogg and c.ogg are skipped and the second a.ogg fails, which leaves
        // b.ogg. With Replace, the first three are saved and the fourth fails.
        QVERIFY(summary.startsWith(Texts::batchSaved(1, 4)));
        QVERIFY(summary.contains(Texts::cutBatchFailure(QStringLiteral("c.ogg"), Texts::batchSkipped())));
    } else {
        QVERIFY(summary.startsWith(Texts::batchSaved(3, 4)));
    }
    QCOMPARE(hiddenFiles(out), QStringList());
}

void TestSegments::cancelInTheMiddleKeepsFinishedFiles()
{
    ErrorRecorder errors;
    HoldControl hold;
    // While this object lives, the cuts get a HoldingWriter where they ask for the file writer. It
    // is declared after `hold`, so the override is lifted before `hold` is destroyed.
    ScopedClassOverride slowWriter(cutClasses(), CLSID_FileWriter, [&hold] { return std::make_shared<HoldingWriter>(&hold); });
    open(m_input);
    addRange(500, 1500);
    addRange(2000, 7000);
    addRange(8000, 9000);
    const QString out = folder(QStringLiteral("cancel"));
    w->SegmentPanel->setNamePattern(QStringLiteral("%n.%e"));

    // The second cut holds after a few samples, until Cancel stops it.
    QStringList hiddenWhileHeld;
    // Set by the hook and checked afterwards, because the checks inside the timer would be
    // silently left out if the hook never met the second cut.
    bool secondStarted = false;
    w->Prompts.chooseFolder = [&out](const QString &) { return out; };
    QString summary;
    w->Prompts.showSummary = [&summary](const QString &text, bool) { summary = text; };
    // The hook has to be in place before Save all starts, so the progress dialog is created here
    // if the window does not have one yet.
    if (!w->BatchProgress)
        w->BatchProgress = new TBatchProgress(w);
    TBatchProgress *batch = w->BatchProgress;
    batch->JobHook = [&](CutJob &, const BatchItem &item) {
        // The pattern %n.%e names the second output 02.ogg, and that is how the hook recognises
        // it. The other cuts run without being held.
        if (!item.output.endsWith(QLatin1String("02.ogg")))
            return;
        secondStarted = true;
        // Set relative to the count so far, so that samples of the first file do not use up the
        // allowance: with 100 received, the writer would hold at 103.
        hold.holdAfter = hold.received + 3;
        // The hook must return for the cut to run, so the waiting is put off to the event loop,
        // which turns while the batch is under way.
        QTimer::singleShot(0, batch, [&] {
            QVERIFY(pollUntil([&] { return hold.received >= hold.holdAfter; }, 10000, 5));
            // Has to be recorded while the cut is held: after Cancel the temporary file is gone,
            // and its having existed could no longer be shown.
            hiddenWhileHeld = hiddenFiles(out);
            QCOMPARE(batch->Counter->text(), Texts::batchFile(2, 3));
            // Strictly between the ends: the first file is counted as done, and the second and
            // third are not.
            QVERIFY(batch->Overall->value() > 0 && batch->Overall->value() < TBatchProgress::ProgressSteps);
            QTest::mouseClick(batch->Cancel, Qt::LeftButton);
        });
    };
    w->SaveAll->update();
    w->SaveAll->execute();
    QVERIFY(secondStarted);
    QVERIFY(!batch->isVisible());
    QCOMPARE(errors.texts, QStringList());
    // The finished file stays; the one being written leaves nothing, not even its temporary file; the third
    // never started.
    QCOMPARE(hiddenWhileHeld.size(), 1);
    QCOMPARE(visibleFiles(out), QStringList{QStringLiteral("01.ogg")});
    QCOMPARE(hiddenFiles(out), QStringList());
    compareSamples(QDir(out).filePath(QStringLiteral("01.ogg")), m_input, ms(500), ms(1500));
    // The two files missing from the folder have different reasons: the second was stopped while
    // running, the third never had its turn.
    QVERIFY(summary.startsWith(Texts::batchSaved(1, 3)));
    QVERIFY(summary.contains(Texts::cutBatchFailure(QStringLiteral("02.ogg"), Texts::batchCancelled())));
    QVERIFY(summary.contains(Texts::cutBatchFailure(QStringLiteral("03.ogg"), Texts::batchNotStarted())));
    QCOMPARE(w->panelText(3), Texts::batchSaved(1, 3));
}

void TestSegments::splitHere()
{
    open(m_input);
    // At the very start there is nothing to split.
    w->SplitHere->update();
    QVERIFY(!w->SplitHere->isEnabled());
    // The later point is split first. The split at 2500 ms must then divide the row from 0 to 6000
    // ms and put both halves before the existing last row, not at the end of the list.
    w->State.SeekTo(ms(6000));
    QVERIFY(w->SplitHere->execute());
    w->State.SeekTo(ms(2500));
    QVERIFY(w->SplitHere->execute());
    const QList<RecentSegment> &rows = w->Segments->segments();
    QCOMPARE(rows.size(), 3);
    // The last track ends at the duration the program itself found for the file, so that nothing
    // is left over behind it.
    const REFERENCE_TIME bounds[][2] = {{0, ms(2500)}, {ms(2500), ms(6000)}, {ms(6000), w->State.Duration}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].Start, bounds[i][0]);
        QCOMPARE(rows[i].End, bounds[i][1]);
        QVERIFY(rows[i].Track);
    }
    // A point on a border splits nothing.
    w->SplitHere->update();
    QVERIFY(!w->SplitHere->isEnabled());

    // The tracks get their numbers of the whole.
    const QString out = folder(QStringLiteral("split"));
    w->SegmentPanel->setNamePattern(QStringLiteral("%b-%n.%e"));
    QCOMPARE(saveAll(out), Texts::batchAllSaved(3));
    for (int i = 0; i < 3; ++i) {
        const QString track = QDir(out).filePath(QStringLiteral("tone-0%1.ogg").arg(i + 1));
        compareSamples(track, m_input, bounds[i][0], bounds[i][1]);
        const QStringList tags = vorbisfileComments(track);
        // The tag holds the plain number, 1, while the file name has 01.
        QVERIFY(tags.contains(QStringLiteral("TRACKNUMBER=%1").arg(i + 1)));
        QVERIFY(tags.contains(QStringLiteral("TRACKTOTAL=3")));
        QVERIFY(tags.contains(QStringLiteral("GENRE=Test")));
    }
}

void TestSegments::splitByCueSheet()
{
    ErrorRecorder errors;
    open(m_input);
    // Leaves one row in the list, so the cue sheet would replace something and the question has to
    // be asked.
    addRange(100, 200);
    // Frames of 1/75 s that fall between samples of 44.1 kHz.
    const QString cue = m_dir.filePath(QStringLiteral("tone.cue"));
    // The sheet names tone.wav while tone.ogg is open, which must not matter. Track 3 has an INDEX
    // 00 at 6 s, but the track begins at INDEX 01, so the stretch between the two stays with track
    // 2.
    QVERIFY(writeFile(cue, "REM DATE 1999\nPERFORMER \"The Band\"\nTITLE \"The Album\"\nFILE \"tone.wav\" WAVE\n"
                           "  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    TITLE \"Second/Part\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:03:37\n"
                           "  TRACK 03 AUDIO\n    TITLE \"Third\"\n    INDEX 00 00:06:00\n    INDEX 01 00:07:74\n"));
    int confirmations = 0;
    w->Prompts.chooseCueSheet = [&cue] { return cue; };
    w->Prompts.confirmReplaceList = [&confirmations](int rows) {
        ++confirmations;
        // Agrees only if told the right number of rows, so a wrong count would leave the old list
        // and fail the checks below.
        return rows == 1;
    };
    QVERIFY(w->SplitByCue->execute());
    QCOMPARE(errors.texts, QStringList());
    QCOMPARE(confirmations, 1);
    // A copy, used at the end to show that a refused sheet leaves the list unchanged.
    const QList<RecentSegment> rows = w->Segments->segments();
    QCOMPARE(rows.size(), 3);
    // A cue time is minutes, seconds and frames, 75 frames to the second: 00:03:37 is frame 3 * 75
    // + 37 = 262, and 00:07:74 is frame 599.
    const REFERENCE_TIME cueStarts[] = {0, cueFrameTime(3 * 75 + 37), cueFrameTime(7 * 75 + 74)};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i].Start, cueStarts[i]);
        QCOMPARE(rows[i].End, i < 2 ? cueStarts[i + 1] : w->State.Duration);
    }
    // The slash is replaced in the file name only; the TITLE tag checked below keeps Second/Part.
    QCOMPARE(w->Segments->index(1, TSegmentModel::NameColumn).data().toString(), QStringLiteral("02 Second-Part.ogg"));

    const QString out = folder(QStringLiteral("cue"));
    QCOMPARE(saveAll(out), Texts::batchAllSaved(3));
    const QString files[] = {QStringLiteral("01 First.ogg"), QStringLiteral("02 Second-Part.ogg"), QStringLiteral("03 Third.ogg")};
    const QString titles[] = {QStringLiteral("First"), QStringLiteral("Second/Part"), QStringLiteral("Third")};
    for (int i = 0; i < 3; ++i) {
        const QString track = QDir(out).filePath(files[i]);
        // Exact to the sample: the first sample of each cue frame.
        compareSamples(track, m_input, rows[i].Start, rows[i].End);
        // Frame 262 belongs to sample 262 * 44100 / 75 = 154056, but its time, 3.49333... s, is no
        // whole number of 100 ns units. Rounded down to 34933333 it would lead to sample 154055,
        // one too early. Rounded up to 34933334 it leads to 154056, so the cue time has to be
        // rounded up.
        QCOMPARE(rows[i].Start * SampleRate / MediaTime::Second, (i == 0 ? 0 : i == 1 ? (3 * 75 + 37) : (7 * 75 + 74)) * SampleRate / 75);
        QString error;
        const std::optional<OggInputInfo> info = readOggInput(track, &error);
        QVERIFY2(info, qPrintable(error));
        const QStringList tags = info->streams.at(0).comments;
        // filter() returns all entries containing the text, so a source title left in beside the
        // new one would show as a second entry.
        QCOMPARE(tags.filter(QStringLiteral("TITLE=")), QStringList{QStringLiteral("TITLE=") + titles[i]});
        // The second track names its own performer, which takes precedence over the one for the
        // whole sheet. In all three the ARTIST of the source must be gone.
        QCOMPARE(tags.filter(QStringLiteral("ARTIST=")),
                 QStringList{i == 1 ? QStringLiteral("ARTIST=Guest") : QStringLiteral("ARTIST=The Band")});
        QVERIFY(tags.contains(QStringLiteral("ALBUM=The Album")));
        QVERIFY(tags.contains(QStringLiteral("DATE=1999")));
        QVERIFY(tags.contains(QStringLiteral("TRACKNUMBER=%1").arg(i + 1)));
        QVERIFY(tags.contains(QStringLiteral("TRACKTOTAL=3")));
        QVERIFY(tags.contains(QStringLiteral("GENRE=Test")));
    }

    // A bad sheet is refused with its line; the list stays.
    QVERIFY(writeFile(cue, "TRACK 01 AUDIO\n  INDEX 01 00:61:00\n"));
    TApplication::runGuarded([this] { w->SplitByCue->execute(); });
    QCOMPARE(errors.texts.size(), 1);
    // Only the beginning of the message is compared, so the wording of the reason that follows is
    // left free.
    QVERIFY2(errors.texts[0].startsWith(Texts::cueLine(2, QString()).left(10)), qPrintable(errors.texts[0]));
    QCOMPARE(w->Segments->segments(), rows);
}

void TestSegments::splitByChapters()
{
    ErrorRecorder errors;
    const QString input = m_dir.filePath(QStringLiteral("chapters.ogg"));
    VorbisFixtureOptions options;
    // The second chapter has a time but no name. Its start, 2.345 s, is sample 103414.5 at 44100
    // Hz: the first track must end and the second begin at the same whole sample, 103414.
    options.extraComments = {QStringLiteral("ARTIST=Host"), QStringLiteral("CHAPTER001=00:00:00.000"),
                             QStringLiteral("CHAPTER001NAME=Welcome"), QStringLiteral("CHAPTER002=00:00:02.345"),
                             QStringLiteral("CHAPTER003=00:00:05.500"), QStringLiteral("CHAPTER003NAME=Goodbye")};
    QString error;
    QVERIFY2(writeVorbisFixture(input, SampleRate, 1, 7.0, options, &error), qPrintable(error));
    open(input);
    QVERIFY(w->SplitByChapters->execute());
    QCOMPARE(errors.texts, QStringList());
    const QList<RecentSegment> rows = w->Segments->segments();
    QCOMPARE(starts(*w->Segments), (QList<REFERENCE_TIME>{0, ms(2345), ms(5500)}));
    QCOMPARE(rows[2].End, w->State.Duration);
    const QString out = folder(QStringLiteral("chapters"));
    QCOMPARE(saveAll(out), Texts::batchAllSaved(3));
    // A chapter without a name gets its number where the title would stand, hence 02 02.ogg.
    QCOMPARE(visibleFiles(out), (QStringList{QStringLiteral("01 Welcome.ogg"), QStringLiteral("02 02.ogg"),
                                            QStringLiteral("03 Goodbye.ogg")}));
    const QString titles[] = {QStringLiteral("Welcome"), QString(), QStringLiteral("Goodbye")};
    int i = 0;
    // The sorted names begin with the track number, so the i-th file belongs to the i-th row.
    for (const QString &name : visibleFiles(out)) {
        const QString track = QDir(out).filePath(name);
        compareSamples(track, input, rows[i].Start, rows[i].End);
        const QStringList tags = vorbisfileComments(track);
        // The chapter fields tell the whole file's times: they are left out; the source's other tags stay.
        QCOMPARE(tags.filter(QStringLiteral("CHAPTER")), QStringList());
        QVERIFY(tags.contains(QStringLiteral("ARTIST=Host")));
        QVERIFY(tags.contains(QStringLiteral("TRACKNUMBER=%1").arg(i + 1)));
        QVERIFY(tags.contains(QStringLiteral("TRACKTOTAL=3")));
        // A chapter without a name keeps the source's title.
        QCOMPARE(tags.filter(QStringLiteral("TITLE=")),
                 QStringList{QStringLiteral("TITLE=") + (titles[i].isEmpty() ? QStringLiteral("Quorvane fixture") : titles[i])});
        ++i;
    }

    // A file without chapters says so.
    w->Close->execute();
    open(m_input);
    TApplication::runGuarded([this] { w->SplitByChapters->execute(); });
    QCOMPARE(errors.texts, QStringList{Texts::chaptersNone()});
    QCOMPARE(w->Segments->count(), 0);
}

void TestSegments::splitBySilences()
{
    ErrorRecorder errors;
    // Sound from 0.5 to 2 s, 3 to 3.4 s and 4.6 to 6 s; a gap of 0.3 s inside the last is shorter than asked.
    const int rate = 48000;
    // The ranges include their start and exclude their end. The burst at 3 s lasts just 0.4 s,
    // less than the minimum length set below, which applies to silences and not to the sound
    // between them.
    const auto loud = [](double t) {
        return (t >= 0.5 && t < 2) || (t >= 3 && t < 3.4) || (t >= 4.6 && t < 5.1) || (t >= 5.4 && t < 6);
    };
    const QString input = m_dir.filePath(QStringLiteral("gaps.ogg"));
    QString error;
    QVERIFY2(writeShapedVorbis(input, rate, 1, 7.0,
                               [&](qint64 frame, int) {
                                   const double t = double(frame) / rate;
                                   return loud(t) ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : 0.0f;
                               },
                               0.4f, &error),
             qPrintable(error));
    open(input);
    TWaveformView::Ranges shownBeforeApply;
    // FindSilences->execute() does not return until its dialog is closed, so the steps inside the
    // dialog are queued beforehand and run from the dialog's event loop.
    QTimer::singleShot(0, w, [&] {
        TSilenceDialog *dialog = w->SilenceDialog;
        QVERIFY(dialog && dialog->isVisible());
        // The levels may arrive before or after this point. Waiting for a signal that has already
        // been sent would run into the timeout, so the wait depends on the answer still being
        // open.
        if (!dialog->levelsAnswered()) {
            QSignalSpy read(dialog, &TSilenceDialog::levelsRead);
            QVERIFY(read.wait(20000));
        }
        dialog->Threshold->setValue(-40);
        // Four silences are at least this long: 0 to 0.5 s, 2 to 3 s, 3.4 to 4.6 s and 6 to 7 s.
        // The gap from 5.1 to 5.4 s is too short and stays inside the third track.
        dialog->MinLength->setValue(0.5);
        QCOMPARE(dialog->Note->text(), Texts::silenceFound(4, 3));
        // Copied before the click, because applying clears the silences from the waveform.
        shownBeforeApply = w->Waveform->silences();
        QVERIFY(dialog->Apply->isEnabled());
        QTest::mouseClick(dialog->Apply, Qt::LeftButton);
    });
    QVERIFY(w->FindSilences->execute());
    QCOMPARE(errors.texts, QStringList());
    // The silences were on the waveform while the dialog was open; applied, they give way to the tracks.
    QCOMPARE(shownBeforeApply.size(), std::size_t(4));
    QVERIFY(w->Waveform->silences().empty());
    const QList<RecentSegment> rows = w->Segments->segments();
    QCOMPARE(rows.size(), 3);
    const double bounds[][2] = {{0.5, 2.0}, {3.0, 3.4}, {4.6, 6.0}};
    for (int i = 0; i < 3; ++i) {
        // The levels are measured in 10 ms windows; the codec spreads a burst's edges by a few milliseconds.
        QVERIFY2(std::abs(double(rows[i].Start) / MediaTime::Second - bounds[i][0]) <= 0.021, qPrintable(FormatMediaTime(rows[i].Start)));
        QVERIFY2(std::abs(double(rows[i].End) / MediaTime::Second - bounds[i][1]) <= 0.021, qPrintable(FormatMediaTime(rows[i].End)));
        QVERIFY(rows[i].Track);
        // The silences shown were the gaps around these tracks.
        QCOMPARE(shownBeforeApply[std::size_t(i)].second, rows[i].Start);
        QCOMPARE(shownBeforeApply[std::size_t(i) + 1].first, rows[i].End);
    }
    const QString out = folder(QStringLiteral("silences"));
    w->SegmentPanel->setNamePattern(QStringLiteral("%n.%e"));
    QCOMPARE(saveAll(out), Texts::batchAllSaved(3));
    for (int i = 0; i < 3; ++i)
        compareSamples(QDir(out).filePath(QStringLiteral("0%1.ogg").arg(i + 1)), input, rows[i].Start, rows[i].End);

    // Cancel drops what was found.
    QTimer::singleShot(0, w, [&] {
        // The file is still the same, so on this second visit the levels are there without
        // waiting, and the silences are drawn as soon as the dialog is open.
        QVERIFY(w->SilenceDialog->levelsKnown());
        QVERIFY(!w->Waveform->silences().empty());
        w->SilenceDialog->reject();
    });
    QVERIFY(w->FindSilences->execute());
    // Unlike Apply, rejecting the dialog must clear the marks on the waveform without changing the
    // list.
    QVERIFY(w->Waveform->silences().empty());
    QCOMPARE(w->Segments->segments(), rows);
}

void TestSegments::silencesNeedVorbis()
{
    const QString input = m_dir.filePath(QStringLiteral("voice.opus"));
    QString error;
    QVERIFY2(writeOpusFixture(input, 2, 3.0, {}, nullptr, &error), qPrintable(error));
    open(input);
    QTimer::singleShot(0, w, [&] {
        TSilenceDialog *dialog = w->SilenceDialog;
        QVERIFY(dialog);
        // An answer need not be a set of levels: for this file it is a refusal, told in the note,
        // and the wait ends with it all the same.
        if (!dialog->levelsAnswered()) {
            QSignalSpy read(dialog, &TSilenceDialog::levelsRead);
            QVERIFY(read.wait(20000));
        }
        QCOMPARE(dialog->Note->text(), Texts::silenceNeedsVorbis());
        // With no levels there is nothing to apply, so the dialog can only be left by rejecting
        // it, and the list stays empty.
        QVERIFY(!dialog->Apply->isEnabled());
        dialog->reject();
    });
    QVERIFY(w->FindSilences->execute());
    QCOMPARE(w->Segments->count(), 0);
}

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in this .cpp, so the code moc generates for it has to be included after it.
QTEST_MAIN(TestSegments)
#include "tst_segments.moc"
