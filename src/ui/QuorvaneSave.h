#pragma once

#include "core/MediaTime.h"
#include "cut/CutJob.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QTimer;

// The save-progress dialog ("Progress"): cuts [CutStart, CutEnd) of InputFile into OutputFile through the
// cut graph, shows the progress in whole seconds of the input's time once a second, and closes when the
// graph reports the excerpt complete or when the user presses Cancel (or Esc). It has no close box.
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
    QProgressBar *ProgressBar = nullptr;
    QTimer *Update = nullptr; // progress poll, 1000 ms, on only while a cut runs
    QPushButton *Cancel = nullptr;

    // Fields. Graph is the save graph with its seeking, built, run and read through its job; null while no
    // save is shown. After a failure in FormShow it holds what was built until the dialog closes.
    std::unique_ptr<CutJob> Graph;
    REFERENCE_TIME CutStart = 0;
    REFERENCE_TIME CutEnd = 0;
    QString InputFile;
    QString OutputFile;

    // Checks the names (they must not name the same file, by text without regard to case or on disk),
    // deletes an older output, then shows the dialog modally and returns once it has closed. Throws Error
    // on the checks, before anything is shown; failures of the cut itself are shown through the error
    // display.
    void SaveExcerpt(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                     REFERENCE_TIME cutEnd);

    // Handlers. Each throws Error on failure; the dialog's own event paths hand it to the application's
    // error display (TApplication::runGuarded).
    void FormShow();    // builds, seeks and runs the cut graph; runs just after the dialog has appeared
    void UpdateTimer(); // progress := current position of the cut
    void GraphEvent();  // takes one event of the cut graph
    void CancelClick(); // stops the graph; the dialog closes even when this fails
    void FormClose();   // releases the graph

    // Test seam: how an older output file is deleted (true on success); empty restores QFile::remove.
    using FileRemover = std::function<bool(const QString &path)>;
    void setFileRemover(FileRemover remover) { m_remover = std::move(remover); }

    // Closes the dialog by its own path (after the end of the cut, Cancel or a failed cut).
    void done(int result) override;
    // Esc and every other rejection go through Cancel.
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void centreOnMainWindow();

    FileRemover m_remover;
    quint64 m_showCount = 0; // tells a pending FormShow which show it belongs to
};
