#pragma once

#include "core/MediaTime.h"
#include "cut/CutJob.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The save-progress dialog ("Progress"): cuts [CutStart, CutEnd) of InputFile into OutputFile through the
// cut graph, shows the output's file name and the part of the selection written so far (with its
// percentage, refreshed ten times a second), and closes when the graph reports the excerpt complete or when
// the user presses Cancel (or Esc). It has no close box. The output appears only when the excerpt is
// complete: Cancel or a failure leaves an existing output as it was.
//
// States: hidden (no graph); building (FormShow running); running (graph set, Update on); stalled (a
// failure in FormShow was shown, nothing runs, the dialog waits for Cancel). Created once and reused.
// The cut graph posts CutJob::NotifyEventType to the dialog for each event it queues.
class TProgress : public QDialog {
    Q_OBJECT
public:
    explicit TProgress(QWidget *mainWindow);
    ~TProgress() override;

    // Components.
    QLabel *FileName = nullptr; // the output's file name
    QProgressBar *ProgressBar = nullptr; // ProgressSteps steps over the selection, with its percentage
    QTimer *Update = nullptr; // progress poll, 100 ms, on only while a cut runs
    QPushButton *Cancel = nullptr;

    // Fields. Graph is the save graph with its seeking, built, run and read through its job; null while no
    // save is shown. After a failure in FormShow it holds what was built until the dialog closes.
    std::unique_ptr<CutJob> Graph;
    REFERENCE_TIME CutStart = 0;
    REFERENCE_TIME CutEnd = 0;
    std::vector<CutTimeRange> JoinRanges; // a joined save's ranges; empty for one excerpt
    QString InputFile;
    QString OutputFile;

    static constexpr int ProgressSteps = 1000;

    // Checks the names (they must not name the same file, by text without regard to case or on disk) and
    // that an existing output may be replaced, then shows the dialog modally and returns once it has
    // closed: true when the excerpt is complete. Throws Error on the checks, before anything is shown or
    // written; failures of the cut itself are shown through the error display.
    bool SaveExcerpt(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                     REFERENCE_TIME cutEnd);
    // The same for several ranges of the input written, in order, as one chained file (see CutJob).
    bool SaveJoined(const QString &inputFile, const QString &outputFile, const std::vector<CutTimeRange> &ranges);

    // Handlers. Each throws Error on failure; the dialog's own event paths hand it to the application's
    // error display (TApplication::runGuarded).
    void FormShow();    // builds, seeks and runs the cut graph; runs just after the dialog has appeared
    void UpdateTimer(); // progress := current position of the cut
    void GraphEvent();  // takes one event of the cut graph
    void CancelClick(); // stops the graph; the dialog closes even when this fails
    void FormClose();   // releases the graph

    // Test seam: whether the existing regular file an output leads to may be replaced; empty restores the
    // check of its folder (see checkOutputFile).
    using ReplaceCheck = std::function<bool(const QString &path)>;
    void setReplaceCheck(ReplaceCheck check) { m_replaceCheck = std::move(check); }

    // Closes the dialog by its own path (after the end of the cut, Cancel or a failed cut).
    void done(int result) override;
    // Esc and every other rejection go through Cancel.
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool showSave(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                  const std::vector<CutTimeRange> &ranges);
    void centreOnMainWindow();

    void showPosition(REFERENCE_TIME position);

    ReplaceCheck m_replaceCheck;
    bool m_complete = false; // the last save wrote its whole excerpt
    quint64 m_showCount = 0; // tells a pending FormShow which show it belongs to
};
