// The main window's segment list: adding the selection, choosing, deleting and moving rows, the splits into
// tracks (split points, a cue sheet, the file's chapters, silences), and Save all.
#include "ui/QuorvaneMain.h"

#include "core/Chapters.h"
#include "core/CueSheet.h"
#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/SegmentList.h"
#include "core/Texts.h"
#include "cut/OggInput.h"
#include "settings/RecentFiles.h"
#include "ui/Application.h"
#include "ui/BatchSave.h"
#include "ui/commands/Command.h"
#include "ui/SegmentPanel.h"
#include "ui/SilenceDialog.h"
#include "ui/ViewArea.h"
#include "ui/WaveformView.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableView>

namespace {
// How the tracks of a cue sheet or of chapters are named unless the list has a pattern already.
QString trackNamePattern()
{
    return QStringLiteral("%n %t.%e");
}
} // namespace

// The model comes first because the panel is built on it, and ViewArea must already exist. From
// here on the model's signals keep the window in step, so code that changes the rows need not show
// the panel or propose names itself.
void TQuorvaneMain::createSegmentPanel()
{
    Segments = new TSegmentModel(this);
    SegmentPanel = new TSegmentPanel(Segments, ViewArea);
    ViewArea->setSegmentPanel(SegmentPanel);
    connect(Segments, &TSegmentModel::segmentsChanged, this, [this] { segmentsChanged(); });
    connect(Segments, &QAbstractItemModel::rowsMoved, this, [this] { showSegments(); });
    connect(SegmentPanel, &TSegmentPanel::namePatternChanged, this, [this] { proposeSegmentNames(); });
    // Handlers in this window report trouble by throwing, and Qt does not support exceptions that
    // leave a slot, so the chosen row is handled inside runGuarded.
    connect(SegmentPanel, &TSegmentPanel::rowChosen, this,
            [this](int row) { TApplication::runGuarded([this, row] { SegmentRowChosen(row); }); });
    // The waveform is told the current row as well as the ranges, so a change of row alone has to
    // reach it. The selection model belongs to the table's present model; giving the table another
    // one would leave this connection behind.
    connect(SegmentPanel->table()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSegments(); });
}

void TQuorvaneMain::segmentsChanged()
{
    // The panel is there while the list has rows; the window grows by its height rather than squeeze the sound.
    const bool shown = !Segments->isEmpty();
    // Acts only when the list goes from empty to filled or back. Going from 0 rows to 1 grows the
    // window; going from 1 to 2 leaves its height alone.
    if (shown != ViewArea->isSegmentPanelShown()) {
        ViewArea->setSegmentPanelShown(shown);
        if (shown) {
            // The height added is kept because the size hint may differ by the time the panel is
            // hidden.
            m_segmentGrowth = SegmentPanel->sizeHint().height();
            growHeight(m_segmentGrowth);
        } else {
            // Takes back exactly what was added and resets it to 0, so the same growth cannot be
            // subtracted twice.
            growHeight(-std::exchange(m_segmentGrowth, 0));
        }
    }
    proposeSegmentNames();
    showSegments();
}

// Sends the whole list anew each time. Range i stands for row i, which is what lets the current
// row be passed as an index into the ranges; -1 means no row is current.
void TQuorvaneMain::showSegments()
{
    TWaveformView::Ranges ranges;
    for (const RecentSegment &segment : Segments->segments())
        ranges.emplace_back(segment.Start, segment.End);
    Waveform->setSegments(ranges, SegmentPanel->currentRow());
}

// Prefers the folder of the last Save all in this window, then the one kept with the recent files,
// then the folder of the open file. The two remembered folders are tested on each call, since
// either may have been removed in the meantime.
QString TQuorvaneMain::saveAllStartFolder() const
{
    if (!m_saveAllFolder.isEmpty() && isFolder(m_saveAllFolder))
        return m_saveAllFolder;
    if (!m_recent->saveFolder.isEmpty() && isFolder(m_recent->saveFolder))
        return m_recent->saveFolder;
    return QFileInfo(OpenDialog->FileName).absolutePath();
}

// Names come from batchOutputNames, as in SaveAllExecute, but for the folder that Save all would
// start in. They have to be worked out again when the rows, the pattern or that folder change.
void TQuorvaneMain::proposeSegmentNames()
{
    if (Segments->isEmpty() || !State.IsFileOpen()) {
        Segments->setProposedNames({});
        return;
    }
    const QString pattern = SegmentPanel->namePattern();
    QStringList names;
    // checkNamePattern returns what is wrong, so a value here means a bad pattern. The list still
    // gets one empty name for each row: 3 rows give 3 empty strings.
    if (!pattern.isEmpty() && checkNamePattern(pattern)) {
        names = QStringList(Segments->count()); // a pattern that cannot be filled proposes nothing
    } else {
        for (const QString &path : batchOutputNames(Segments->segments(), saveAllStartFolder(), OpenDialog->FileName,
                                                    pattern))
            names << QFileInfo(path).fileName();
    }
    Segments->setProposedNames(names);
}

// The pattern goes in before the rows, so that the names proposed when the rows change already
// follow it. No row is current afterwards, because an index from the old list would point at an
// unrelated segment.
void TQuorvaneMain::setSegmentList(const QList<RecentSegment> &segments, const QString &pattern)
{
    SegmentPanel->setNamePattern(pattern);
    Segments->setSegments(segments);
    SegmentPanel->setCurrentRow(-1);
}

// Commands.

void TQuorvaneMain::AddSelectionExecute()
{
    // Tested again although AddSelectionUpdate disables the command, as the selection may have
    // changed since the last update.
    if (!State.HasValidSelection())
        return;
    RecentSegment segment;
    segment.Start = State.SelStart;
    segment.End = State.SelEnd;
    Segments->append(segment);
    SegmentPanel->setCurrentRow(Segments->count() - 1);
    showSegments();
}

void TQuorvaneMain::AddSelectionUpdate()
{
    AddSelection->setEnabled(State.HasValidSelection());
}

void TQuorvaneMain::DeleteSegmentExecute()
{
    // Selected rows take precedence; the current row is used only when nothing is selected.
    QList<int> rows = SegmentPanel->selectedRows();
    if (rows.isEmpty() && SegmentPanel->currentRow() >= 0)
        rows << SegmentPanel->currentRow();
    if (rows.isEmpty())
        return;
    // Read before the removal and then limited to the rows that remain. Deleting rows 3 and 4 of 5
    // leaves 3 rows, so min(3, 2) chooses row 2, the new last one. Deleting every row gives min(0,
    // -1), which is -1: no row.
    const int first = rows.front();
    Segments->removeAt(rows);
    // The row that takes the place of the first one deleted is chosen next, without moving the marks.
    SegmentPanel->setCurrentRow(std::min(first, Segments->count() - 1));
    showSegments();
}

void TQuorvaneMain::moveSegment(int by)
{
    const int row = SegmentPanel->currentRow();
    // The current row follows only when the model reports that the move took place, so repeating
    // the command carries the same segment further.
    if (Segments->moveRow(row, row + by))
        SegmentPanel->setCurrentRow(row + by);
    showSegments();
}

void TQuorvaneMain::MoveSegmentUpExecute() { moveSegment(-1); }
void TQuorvaneMain::MoveSegmentDownExecute() { moveSegment(1); }

void TQuorvaneMain::SegmentRowUpdate(TCommand &command)
{
    const int row = SegmentPanel->currentRow();
    // This first value serves the commands that act on a row where it stands, for which a selected
    // row is as good as a current one. The two moves replace it with their own test, since they
    // work on the current row alone.
    bool enabled = !Segments->isEmpty() && (row >= 0 || !SegmentPanel->selectedRows().isEmpty());
    if (&command == MoveSegmentUp)
        enabled = row > 0;
    else if (&command == MoveSegmentDown)
        enabled = row >= 0 && row + 1 < Segments->count();
    // With 3 rows and row 2 current, up is enabled (2 > 0) and down is not (2 + 1 is not below 3).
    // With no current row, -1 fails both tests.
    command.setEnabled(enabled);
}

// Brings a row's marks back as the selection and passes its start to WaveformChange. This is the
// one place here where choosing a row touches the marks; setCurrentRow elsewhere is used just to
// move the highlight.
void TQuorvaneMain::SegmentRowChosen(int row)
{
    if (!State.IsFileOpen() || row < 0 || row >= Segments->count())
        return;
    const RecentSegment &segment = Segments->segments()[row];
    State.SetSelection(segment.Start, segment.End);
    WaveformChange(segment.Start);
    showSegments();
}

void TQuorvaneMain::SplitHereExecute()
{
    const REFERENCE_TIME at = State.Current;
    // A split at either end of the file would leave a part of no length.
    if (at <= 0 || at >= State.Duration)
        return;
    // With no rows yet, the whole file becomes one track first, so that the loop below has a row
    // to divide. In a file 60 long, a split at 20 ends with two rows, one ending at 20 and the
    // other at 60.
    if (Segments->isEmpty()) {
        RecentSegment whole;
        whole.End = State.Duration;
        whole.Track = true;
        Segments->setSegments({whole});
    }
    const QList<RecentSegment> &rows = Segments->segments();
    for (int i = 0; i < rows.size(); ++i) {
        // Both comparisons are strict, so a point on a row's edge splits nothing. Where rows
        // overlap, only the first one that holds the point is divided.
        if (rows[i].Start < at && at < rows[i].End) {
            // Both parts are copied before replace is called, because rows may refer to the
            // model's own list, which changes there. The loop must not go on after that, hence the
            // return.
            RecentSegment before = rows[i];
            RecentSegment after = rows[i];
            before.End = at;
            after.Start = at;
            // The title and the file's name belong to the part before; the tags of the whole stay on both.
            after.Name.clear();
            after.Title.clear();
            Segments->replace(i, {before, after});
            SegmentPanel->setCurrentRow(i + 1);
            showSegments();
            return;
        }
    }
}

// Follows the same rules as SplitHereExecute. With rows 0 to 20 and 30 to 60, the command is
// enabled at 40 but not at 20 or 25; with no rows, anywhere strictly inside the file will do.
void TQuorvaneMain::SplitHereUpdate()
{
    const REFERENCE_TIME at = State.Current;
    bool inside = at > 0 && at < State.Duration && Segments->isEmpty();
    for (const RecentSegment &segment : Segments->segments())
        inside = inside || (segment.Start < at && at < segment.End);
    SplitHere->setEnabled(inside);
}

// The common last step of the splits by cue sheet, chapters and silences. It replaces the list
// rather than adding to it, so it asks first if there are rows, and a refusal leaves them
// untouched.
void TQuorvaneMain::applyTracks(const std::vector<Segment> &tracks, bool named)
{
    if (!Segments->isEmpty()) {
        const bool replace = Prompts.confirmReplaceList
                                 ? Prompts.confirmReplaceList(Segments->count())
                                 : QMessageBox::question(this, Texts::title(), Texts::segmentsReplaceQuestion(Segments->count()))
                                       == QMessageBox::Yes;
        if (!replace)
            return;
    }
    QList<RecentSegment> rows;
    for (const Segment &track : tracks) {
        RecentSegment row;
        row.Start = track.start;
        // A track without an end runs to the end of the file.
        row.End = track.end.value_or(State.Duration);
        // SaveAllExecute looks at this flag to decide whether the file's chapter comments have to
        // be read.
        row.Track = true;
        row.Title = track.title;
        row.Performer = track.performer;
        row.Album = track.album;
        row.Date = track.date;
        rows << row;
    }
    const QString pattern = SegmentPanel->namePattern();
    // A pattern already in the panel is kept. The default is used only for tracks from a cue sheet
    // or chapters; tracks found by silences leave an empty pattern empty.
    setSegmentList(rows, named && pattern.isEmpty() ? trackNamePattern() : pattern);
}

void TQuorvaneMain::SplitByCueExecute()
{
    QString file;
    if (Prompts.chooseCueSheet) {
        file = Prompts.chooseCueSheet();
    } else {
        file = QFileDialog::getOpenFileName(this, tr("Split by Cue Sheet"), QFileInfo(OpenDialog->FileName).absolutePath(),
                                            tr("Cue sheets (*.cue)") + QStringLiteral(";;") + tr("All Files (*)"));
    }
    if (file.isEmpty())
        return;
    file = fileNameFromShownName(file); // Qt's dialog shows a name that is not UTF-8 without its bytes
    QFile cue;
    if (const QString reason = openForReading(cue, file); !reason.isEmpty())
        throw Error(Texts::cutCannotRead(file, reason));
    QString error;
    // Each failure from here on throws before applyTracks is reached, so a sheet that cannot be
    // used leaves the present list as it was.
    const std::optional<CueSheet> sheet = parseCueSheet(cue.readAll(), &error);
    if (!sheet)
        throw Error(error);
    std::vector<Segment> tracks = cueSegments(*sheet);
    if (const std::optional<QString> wrong = closeAndCheckSegments(tracks, State.Duration))
        throw Error(*wrong);
    applyTracks(tracks, true);
}

// Returns all the comments of the first stream that has chapter names among them. A file without
// chapters gives an empty list too, so callers must look at the error text to tell it from a file
// that could not be read.
QStringList TQuorvaneMain::chapterComments(QString *error) const
{
    const std::optional<OggInputInfo> info = readOggInput(OpenDialog->FileName, error);
    if (!info)
        return {};
    for (const OggInputStream &stream : info->streams)
        if (!chapterCommentNames(stream.comments).isEmpty())
            return stream.comments;
    return {};
}

void TQuorvaneMain::SplitByChaptersExecute()
{
    QString error;
    const QStringList comments = chapterComments(&error);
    if (!error.isEmpty())
        throw Error(error);
    // A readable file without chapters gets this far with an empty list, and parseChapterComments
    // decides what becomes of it.
    const auto chapters = parseChapterComments(comments, &error);
    if (!chapters)
        throw Error(error);
    std::vector<Segment> tracks = chapterSegments(*chapters);
    if (const std::optional<QString> wrong = closeAndCheckSegments(tracks, State.Duration))
        throw Error(*wrong);
    applyTracks(tracks, true);
}

void TQuorvaneMain::FindSilencesExecute()
{
    // The dialog is made once and kept, so its settings and results last from one call to the
    // next. Through OnSilences it draws what it finds on the waveform while it is still open.
    if (!SilenceDialog) {
        SilenceDialog = new TSilenceDialog(this);
        SilenceDialog->OnSilences = [this](const TWaveformView::Ranges &silences) { Waveform->setSilences(silences); };
    }
    // The file must be set before silences() is read, so that the marks drawn belong to this file.
    SilenceDialog->setFile(OpenDialog->FileName, State.Duration);
    Waveform->setSilences(SilenceDialog->silences()); // what was found before, at the settings kept
    const bool apply = SilenceDialog->exec() == QDialog::Accepted;
    // The marks go away however the dialog was closed; they are only a preview.
    Waveform->setSilences({});
    if (apply && !SilenceDialog->tracks().empty() && State.IsFileOpen())
        applyTracks(SilenceDialog->tracks(), false);
}

// Keeps the order of the list, which the user can change by moving rows, and neither sorts nor
// merges the ranges.
std::vector<CutTimeRange> TQuorvaneMain::segmentRanges() const
{
    std::vector<CutTimeRange> ranges;
    for (const RecentSegment &segment : Segments->segments())
        ranges.push_back({segment.Start, segment.End});
    return ranges;
}

void TQuorvaneMain::SaveSegmentsAsOneFileUpdate(TCommand &command, const char *hint)
{
    const bool segments = State.IsFileOpen() && !Segments->isEmpty();
    // The reason is empty when the command can be used. Having no open file and having no rows
    // give the same reason.
    JoinCommandUpdate(command, hint, segments, segments ? QString() : Texts::joinNeedsSegments());
}

void TQuorvaneMain::SaveAllUpdate()
{
    SaveAll->setEnabled(State.IsFileOpen() && !Segments->isEmpty());
}

// Works in stages: choose the folder, build one item for each row, settle name clashes with a
// single question, check the outputs, run the batch and report. Nothing is passed on for writing
// until every question is answered, so cancelling at any of them ends the whole batch.
void TQuorvaneMain::SaveAllExecute()
{
    Stop->execute();
    if (Segments->isEmpty() || !State.IsFileOpen())
        return;
    const QString pattern = SegmentPanel->namePattern();
    // A bad pattern is reported before the user is asked for a folder.
    if (!pattern.isEmpty())
        if (const std::optional<QString> wrong = checkNamePattern(pattern))
            throw Error(*wrong);
    QString folder;
    if (Prompts.chooseFolder) {
        folder = Prompts.chooseFolder(saveAllStartFolder());
    } else {
        QFileDialog dialog(this, tr("Save All"), saveAllStartFolder());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() == QDialog::Accepted)
            folder = dialog.selectedFiles().value(0);
    }
    if (folder.isEmpty())
        return;
    if (!isFolder(folder))
        throw Error(Texts::batchNoFolder(folder));
    folder = QFileInfo(folder).absoluteFilePath();
    // Remembered from this point even if the replace question is cancelled later, so the next Save
    // all starts here.
    m_saveAllFolder = folder;

    const QString input = OpenDialog->FileName;
    const QList<RecentSegment> &rows = Segments->segments();
    const QStringList names = batchOutputNames(rows, folder, input, pattern);
    QString error;
    const bool anyTrack = std::any_of(rows.begin(), rows.end(), [](const RecentSegment &s) { return s.Track; });
    // Reading the chapters means opening the input again, so it is done only if some row is a
    // track.
    const QStringList chapterFields = anyTrack ? chapterCommentNames(chapterComments(&error)) : QStringList();
    const std::vector<CommentOverride> comments = batchComments(rows, chapterFields);

    std::vector<BatchItem> items;
    QSet<QString> seen;
    QStringList clashes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        BatchItem item;
        item.input = input;
        item.output = names[i];
        item.start = rows[i].Start;
        item.end = rows[i].End;
        item.comments = comments[std::size_t(i)];
        // The first row with a name keeps it and later ones are refused: outputs a, b, a leave the
        // third item refused. The name is recorded before it is checked, so a repeat of a refused
        // name is refused as well.
        if (seen.contains(item.output)) {
            item.refused = Texts::cutOutputTwice(QFileInfo(item.output).fileName());
        } else {
            seen.insert(item.output);
            // The error is caught for each item, so one unusable name does not stop the other
            // rows. A refused item stays in the list and counts in the total.
            try {
                checkCutFiles(input, item.output);
                if (fileExists(item.output))
                    clashes << QFileInfo(item.output).fileName();
            } catch (const Error &refusal) {
                item.refused = refusal.message();
            }
        }
        items.push_back(item);
    }

    // One question for every file that exists.
    if (!clashes.isEmpty()) {
        ReplaceAnswer answer = ReplaceAnswer::Cancel;
        if (Prompts.askReplace) {
            answer = Prompts.askReplace(folder, clashes);
        } else {
            QMessageBox box(QMessageBox::Question, tr("Save All"), Texts::batchReplaceQuestion(folder, clashes),
                            QMessageBox::Cancel, this);
            QPushButton *replace = box.addButton(tr("&Replace"), QMessageBox::AcceptRole);
            QPushButton *skip = box.addButton(tr("&Skip"), QMessageBox::RejectRole);
            // Pressing Enter therefore keeps the existing files.
            box.setDefaultButton(skip);
            box.exec();
            // Whatever ends the box other than Replace or Skip counts as Cancel.
            answer = box.clickedButton() == replace ? ReplaceAnswer::Replace
                     : box.clickedButton() == skip  ? ReplaceAnswer::Skip
                                                    : ReplaceAnswer::Cancel;
        }
        if (answer == ReplaceAnswer::Cancel)
            return;
        for (BatchItem &item : items) {
            // The answer Replace changes nothing here: the items stay pending and go on to be
            // written.
            if (item.refused.isEmpty() && fileExists(item.output) && answer == ReplaceAnswer::Skip)
                item.outcome = BatchItem::Outcome::Skipped;
        }
    }
    // Done after the question, so that files the user chose to skip are left out of this check.
    for (BatchItem &item : items) {
        if (item.outcome != BatchItem::Outcome::Pending || !item.refused.isEmpty())
            continue;
        try {
            checkOutputFile(item.output);
        } catch (const Error &refusal) {
            item.refused = refusal.message();
        }
    }

    if (!BatchProgress)
        BatchProgress = new TBatchProgress(this);
    // The run records its results in these same items; the counts and the summary below are read
    // from them.
    BatchProgress->run(items);

    int written = 0;
    bool verified = true;
    for (const BatchItem &item : items) {
        if (item.outcome == BatchItem::Outcome::Written) {
            ++written;
            verified = verified && item.verified;
        }
    }
    // Skipped and refused items count against this: 5 items with one skipped give 4 written, so
    // the summary is shown as a warning.
    const bool all = written == int(items.size());
    // The chosen folder is now the one Save all starts in, and the proposed names depend on it.
    proposeSegmentNames();
    // The note for a full success also needs every written file to be verified. If 5 of 5 were
    // written but one was not verified, the note with the counts is shown instead.
    showStatusNote(all && verified ? Texts::batchAllSaved(written) : Texts::batchSaved(written, int(items.size())));
    const QString summary = TBatchProgress::summary(items);
    if (Prompts.showSummary)
        Prompts.showSummary(summary, all);
    else if (all)
        QMessageBox::information(this, tr("Save All"), summary);
    else
        QMessageBox::warning(this, tr("Save All"), summary);
}
