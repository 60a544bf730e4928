#pragma once

#include "core/MediaTime.h"
#include "cut/Comments.h"
#include "cut/CutJob.h"
#include "settings/RecentFiles.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The files Save all writes for a segment list, in `folder`, in the list's order. A row with a name of its own
// keeps it; the others are named by `pattern` ("%n %t %b %e", see expandNamePattern), or, with no pattern,
// as Save As proposes ("Excerpt (n) from name"), each proposal the first that names no existing file and
// no other row's file. Full paths.
QStringList batchOutputNames(const QList<RecentSegment> &segments, const QString &folder, const QString &input,
                             const QString &pattern);

// The tags of each row: a track gets TITLE, ARTIST, ALBUM, DATE from its row and TRACKNUMBER, TRACKTOTAL
// counted over the tracks of the list, and loses the whole file's chapter fields (`chapterFields`); the
// source's other tags stay. An excerpt that is no track keeps the source's tags as they are.
std::vector<CommentOverride> batchComments(const QList<RecentSegment> &segments, const QStringList &chapterFields);

// One file of Save all and how it ended.
struct BatchItem {
    QString input;
    QString output;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    CommentOverride comments;
    QString refused; // why it is not cut, found before the first cut

    enum class Outcome {
        Pending,    // not yet cut
        Written,    // complete and read back
        Failed,     // refused, failed, or its check failed (failure says why)
        Cancelled,  // the cut that ran when Cancel was pressed: nothing of it was written
        NotStarted, // after Cancel
        Skipped,    // a file of that name exists and the user kept it
    };
    Outcome outcome = Outcome::Pending;
    QString failure;
    bool verified = false;
};

// The batch's progress dialog: the current file's name and progress, the files done of all and their part of
// the whole time, and Cancel, which stops the cut that runs (its file is not written: outputs appear only
// when complete) and keeps the files written before. One file after another, each read back before it
// counts as written. No close box; Esc is Cancel.
class TBatchProgress : public QDialog {
    Q_OBJECT
public:
    explicit TBatchProgress(QWidget *mainWindow);
    ~TBatchProgress() override;

    QLabel *FileName = nullptr;      // the file being written
    QLabel *Counter = nullptr;       // "File 2 of 5"
    QProgressBar *Current = nullptr; // its part written
    QProgressBar *Overall = nullptr; // the batch's part written, by time
    QPushButton *Cancel = nullptr;
    QTimer *Update = nullptr;        // 100 ms while a cut runs

    static constexpr int ProgressSteps = 1000;

    // Cuts the items that are Pending, modally; returns once each has ended or Cancel was pressed.
    void run(std::vector<BatchItem> &items);
    bool isRunning() const { return m_job != nullptr; }
    // The item being cut; -1 between cuts.
    int currentItem() const { return m_current; }

    // The summary: how many were written and verified, then each that was not, with why.
    static QString summary(const std::vector<BatchItem> &items);

    // Test seam: called with each job before it is built.
    std::function<void(CutJob &job, const BatchItem &item)> JobHook;

    void reject() override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startNext();
    void graphEvent();
    void finishCurrent(BatchItem::Outcome outcome, const QString &failure = {});
    void cancelClick();
    void showProgress(std::optional<REFERENCE_TIME> position);

    std::vector<BatchItem> *m_items = nullptr;
    std::unique_ptr<CutJob> m_job;
    int m_current = -1;
    bool m_cancelled = false;
    REFERENCE_TIME m_totalTime = 0; // of all pending items
    REFERENCE_TIME m_doneTime = 0;  // of the items ended
};
