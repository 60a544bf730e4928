/*
 * Prepares the output names and tags for a list of segments and cuts the resulting items one after
 * another in a modal dialog. run() queues startNext(), which starts one CutJob and returns to the
 * event loop; the job's events reach graphEvent() through event(), and that records the result
 * with finishCurrent() and queues startNext() again. The items belong to the caller: the dialog
 * holds a pointer to them only during run() and writes each outcome into them, where summary()
 * later reads it. Cancel stops the running job and marks what is still pending.
 */
#include "ui/BatchSave.h"

#include "core/ExcerptName.h"
#include "core/FileNames.h"
#include "core/SegmentList.h"
#include "core/Texts.h"
#include "ui/Application.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Works in two passes over a result that keeps the list's order: given and pattern names first,
// then proposals for the rows still empty.
QStringList batchOutputNames(const QList<RecentSegment> &segments, const QString &folder, const QString &input,
                             const QString &pattern)
{
    const QDir dir(folder);
    const QFileInfo inputInfo(input);
    QStringList names(segments.size());
    QSet<QString> taken;
    // The names given come first, so that no proposal takes one of them.
    for (qsizetype i = 0; i < segments.size(); ++i) {
        QString name = segments[i].Name;
        if (name.isEmpty() && !pattern.isEmpty()) {
            NameFields fields;
            // Rows are numbered from 1 over the whole list, rows with a name of their own
            // included: in a list of three, the last row has number 3 and total 3.
            fields.number = int(i + 1);
            fields.total = int(segments.size());
            fields.title = segments[i].Title;
            // Only the last suffix is split off: "live.set.ogg" gives the base name "live.set" and
            // the extension "ogg".
            fields.baseName = inputInfo.completeBaseName();
            fields.extension = inputInfo.suffix();
            name = expandNamePattern(pattern, fields);
        }
        // A pattern that expands to nothing leaves the row empty here, so the second pass proposes
        // a name for it.
        if (name.isEmpty())
            continue;
        names[i] = dir.filePath(name);
        taken.insert(names[i]);
    }
    // Shared by all rows and never reset, so no candidate is tried twice. If candidate 0 exists on
    // disk, the first unnamed row takes candidate 1 and the next one starts at 2.
    unsigned candidate = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!names[i].isEmpty())
            continue;
        QString proposal;
        do
            proposal = ExcerptNameCandidate(dir.path(), input, candidate++);
        while (taken.contains(proposal) || fileExists(proposal));
        names[i] = proposal;
        taken.insert(proposal);
    }
    return names;
}

std::vector<CommentOverride> batchComments(const QList<RecentSegment> &segments, const QStringList &chapterFields)
{
    // Counted before the loop, since the first track already needs the total. For the rows track,
    // excerpt, track the total is 2, the tracks get numbers 1 and 2, and the excerpt keeps a
    // default override.
    const int tracks = int(std::count_if(segments.begin(), segments.end(), [](const RecentSegment &s) { return s.Track; }));
    std::vector<CommentOverride> comments(std::size_t(segments.size()));
    int number = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const RecentSegment &row = segments[i];
        if (!row.Track)
            continue;
        Segment segment;
        segment.start = row.Start;
        segment.end = row.End;
        segment.title = row.Title;
        segment.performer = row.Performer;
        segment.album = row.Album;
        segment.date = row.Date;
        comments[std::size_t(i)].set = trackComments(segment, ++number, tracks);
        comments[std::size_t(i)].remove = chapterFields;
    }
    return comments;
}

namespace {
constexpr int UpdateInterval = 100;
constexpr QSize DesignClientSize(425, 110);
} // namespace

TBatchProgress::TBatchProgress(QWidget *mainWindow)
    : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(tr("Save All"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    Counter = new QLabel(this);
    Counter->setObjectName(QStringLiteral("Counter"));
    Counter->setAlignment(Qt::AlignCenter);
    Overall = new QProgressBar(this);
    Overall->setObjectName(QStringLiteral("Overall"));
    Overall->setRange(0, ProgressSteps);
    Overall->setFormat(QStringLiteral("%p%"));
    FileName = new QLabel(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    // Without this a file name that looks like markup could be rendered as rich text.
    FileName->setTextFormat(Qt::PlainText);
    FileName->setAlignment(Qt::AlignCenter);
    // The label's width hint is ignored, so a long file name cannot widen the dialog.
    FileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Current = new QProgressBar(this);
    Current->setObjectName(QStringLiteral("Current"));
    Current->setRange(0, ProgressSteps);
    Current->setFormat(QStringLiteral("%p%"));
    Cancel = new QPushButton(tr("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setMinimumSize(89, 25);
    connect(Cancel, &QPushButton::clicked, this, [this] { TApplication::runGuarded([this] { cancelClick(); }); });

    Update = new QTimer(this);
    Update->setInterval(UpdateInterval);
    // Without a job there is no position, and showProgress() then leaves the current file's bar
    // alone.
    connect(Update, &QTimer::timeout, this, [this] { showProgress(m_job ? m_job->position() : std::nullopt); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(5);
    layout->addWidget(Counter);
    layout->addWidget(Overall);
    layout->addWidget(FileName);
    layout->addWidget(Current);
    layout->addLayout(buttons);
    resize(DesignClientSize.expandedTo(minimumSizeHint()));
}

// The job was started with this dialog as its receiver, so it is dropped while the dialog still
// exists.
TBatchProgress::~TBatchProgress()
{
    Update->stop();
    m_job.reset();
}

void TBatchProgress::run(std::vector<BatchItem> &items)
{
    // Borrowed until exec() returns: the vector must not be resized or destroyed meanwhile.
    m_items = &items;
    m_cancelled = false;
    m_current = -1;
    m_totalTime = 0;
    m_doneTime = 0;
    // Items the caller has already marked, such as Skipped ones, are never cut and so take no
    // share of the overall bar.
    for (const BatchItem &item : items)
        if (item.outcome == BatchItem::Outcome::Pending)
            m_totalTime += item.end - item.start;
    Overall->setValue(0);
    Current->setValue(0);
    // Queued so that it runs inside exec(). Called directly, a batch with nothing left to cut
    // would call done() before the dialog is shown, and exec() would then wait with nothing to
    // close it.
    QMetaObject::invokeMethod(this, [this] { TApplication::runGuarded([this] { startNext(); }); }, Qt::QueuedConnection);
    exec();
    m_job.reset();
    Update->stop();
    // A startNext() or graphEvent() that arrives after this finds no items and returns.
    m_items = nullptr;
    m_current = -1;
}

void TBatchProgress::startNext()
{
    // A job still held means a cut is in progress; only one runs at a time.
    if (!m_items || m_job)
        return;
    std::vector<BatchItem> &items = *m_items;
    // Goes on after the last item handled, so no item is visited twice in one run.
    for (int i = m_current + 1; i < int(items.size()); ++i) {
        BatchItem &item = items[std::size_t(i)];
        if (item.outcome != BatchItem::Outcome::Pending)
            continue;
        m_current = i;
        // A refused item fails without a job, and the loop moves straight on to the next one.
        if (!item.refused.isEmpty()) {
            finishCurrent(BatchItem::Outcome::Failed, item.refused);
            continue;
        }
        // Skipped items count neither in the total nor in the number: of five items with the
        // second skipped, the third shows as file 2 of 4.
        const int total = int(std::count_if(items.begin(), items.end(), [](const BatchItem &b) {
            return b.outcome != BatchItem::Outcome::Skipped;
        }));
        const int number = int(std::count_if(items.begin(), items.begin() + i + 1, [](const BatchItem &b) {
            return b.outcome != BatchItem::Outcome::Skipped;
        }));
        Counter->setText(Texts::batchFile(number, total));
        FileName->setText(QFileInfo(item.output).fileName());
        FileName->setToolTip(item.output);
        Current->setValue(0);
        m_job = std::make_unique<CutJob>(item.input, item.output, item.start, item.end);
        m_job->setCommentOverride(item.comments);
        if (JobHook)
            JobHook(*m_job, item);
        // A job that cannot start is recorded as failed and the loop goes on; once one has
        // started, control returns to the event loop and graphEvent() carries on from there.
        if (!m_job->build() || !m_job->run(this)) {
            finishCurrent(BatchItem::Outcome::Failed, m_job->failureMessage());
            continue;
        }
        Update->start();
        return;
    }
    // Reached when no pending item is left. The dialog is accepted even if some failed; the
    // outcomes tell which.
    done(QDialog::Accepted);
}

// The common end of an item, whatever its outcome. m_current stays on it, because startNext()
// continues from the item after it.
void TBatchProgress::finishCurrent(BatchItem::Outcome outcome, const QString &failure)
{
    Update->stop();
    m_job.reset();
    if (!m_items || m_current < 0)
        return;
    BatchItem &item = (*m_items)[std::size_t(m_current)];
    item.outcome = outcome;
    item.failure = failure;
    // Failed and cancelled items add their full length too, so the overall bar can still reach its
    // end.
    m_doneTime += item.end - item.start;
    showProgress(std::nullopt);
}

void TBatchProgress::graphEvent()
{
    if (!m_job || !m_items)
        return; // left over from a cut that has ended
    BatchItem &item = (*m_items)[std::size_t(m_current)];
    switch (m_job->takeEvent()) {
    case CutJob::Event::Complete: {
        // Read back before it counts as written; a mismatch keeps the file and says what differs.
        const VerifyResult verified = m_job->verify();
        item.verified = verified.ok();
        // Only a check that was made and did not match is a failure. A file that was not checked
        // still counts as written, and summary() chooses its wording by the verified flag.
        if (verified.checked && !verified.ok()) {
            finishCurrent(BatchItem::Outcome::Failed, verified.mismatch);
        } else {
            Current->setValue(ProgressSteps);
            FileName->setText(Texts::savedAndVerifiedFile(QFileInfo(item.output).fileName()));
            finishCurrent(BatchItem::Outcome::Written);
        }
        // The next cut starts once the display has caught up.
        QMetaObject::invokeMethod(this, [this] { TApplication::runGuarded([this] { startNext(); }); },
                                  Qt::QueuedConnection);
        break;
    }
    case CutJob::Event::Failed:
        finishCurrent(BatchItem::Outcome::Failed, m_job->failureMessage());
        QMetaObject::invokeMethod(this, [this] { TApplication::runGuarded([this] { startNext(); }); },
                                  Qt::QueuedConnection);
        break;
    // Nothing has ended, so the job and the timer keep running.
    case CutJob::Event::None:
    case CutJob::Event::Other:
        break;
    }
}

void TBatchProgress::cancelClick()
{
    m_cancelled = true;
    if (m_job && m_items) {
        BatchItem &item = (*m_items)[std::size_t(m_current)];
        // A cut that reached its end just before the stop is complete after all.
        if (m_job->stop() == CutJob::State::Complete) {
            const VerifyResult verified = m_job->verify();
            item.verified = verified.ok();
            if (verified.checked && !verified.ok())
                finishCurrent(BatchItem::Outcome::Failed, verified.mismatch);
            else
                finishCurrent(BatchItem::Outcome::Written);
        } else {
            finishCurrent(BatchItem::Outcome::Cancelled, Texts::batchCancelled());
        }
    }
    // With nothing left pending, a startNext() still in the queue can start no further cut, and
    // summary() has a reason to give for each of these items.
    if (m_items) {
        for (BatchItem &item : *m_items) {
            if (item.outcome == BatchItem::Outcome::Pending) {
                item.outcome = BatchItem::Outcome::NotStarted;
                item.failure = Texts::batchNotStarted();
            }
        }
    }
    done(QDialog::Rejected);
}

// Sets the bars in steps of 1000. For an item from 20 s to 30 s at position 25 s the current bar
// shows 500; with 10 s done before it and 40 s in total, the overall bar shows 15/40, that is 375.
// A position outside the item is clamped to its ends, and a zero length shows a full bar. Without
// a position only the overall bar is updated.
void TBatchProgress::showProgress(std::optional<REFERENCE_TIME> position)
{
    REFERENCE_TIME current = 0;
    if (position && m_items && m_current >= 0) {
        const BatchItem &item = (*m_items)[std::size_t(m_current)];
        const REFERENCE_TIME length = item.end - item.start;
        current = std::clamp<REFERENCE_TIME>(*position - item.start, 0, length);
        const int step = length > 0 ? int(double(current) / double(length) * ProgressSteps) : ProgressSteps;
        if (Current->value() != step)
            Current->setValue(step);
    }
    const int overall = m_totalTime > 0 ? int(double(std::min(m_doneTime + current, m_totalTime)) / double(m_totalTime)
                                              * ProgressSteps)
                                        : ProgressSteps;
    if (Overall->value() != overall)
        Overall->setValue(overall);
}

// Any item not written gets a line of its own, skipped ones included. With three of five written,
// the text gives 3 and 5, followed by a blank line and two lines of reasons.
QString TBatchProgress::summary(const std::vector<BatchItem> &items)
{
    int written = 0;
    bool allVerified = true;
    QStringList failures;
    for (const BatchItem &item : items) {
        if (item.outcome == BatchItem::Outcome::Written) {
            ++written;
            allVerified = allVerified && item.verified;
        } else {
            const QString why = item.outcome == BatchItem::Outcome::Skipped ? Texts::batchSkipped() : item.failure;
            failures << batchFailureLine(QFileInfo(item.output).fileName(), why);
        }
    }
    if (failures.isEmpty())
        return allVerified ? Texts::batchAllSaved(written) : Texts::cutBatchDoneUnverified(written);
    return Texts::batchSaved(written, int(items.size())) + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n'));
}

// Esc arrives here. The base version is not called, since cancelClick() settles the items first
// and then closes the dialog through done().
void TBatchProgress::reject()
{
    TApplication::runGuarded([this] { cancelClick(); });
}

bool TBatchProgress::event(QEvent *event)
{
    if (event->type() == CutJob::NotifyEventType) {
        TApplication::runGuarded([this] { graphEvent(); });
        return true;
    }
    return QDialog::event(event);
}

// A close request from the window system during the batch is turned down without cancelling
// anything.
void TBatchProgress::closeEvent(QCloseEvent *event)
{
    // Only Cancel and the end of the batch close it.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}
