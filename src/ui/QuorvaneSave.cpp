#include "ui/QuorvaneSave.h"

#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "ui/Application.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QSize DesignClientSize(425, 69);
constexpr int ProgressBarHeight = 17;
constexpr QSize CancelSize(89, 25);
constexpr int UpdateInterval = 100;
} // namespace

TProgress::TProgress(QWidget *mainWindow)
    : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(tr("Progress"));
    // A title bar without a system menu: no close, minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    FileName = new QLabel(this);
    FileName->setObjectName(QStringLiteral("FileName"));
    FileName->setTextFormat(Qt::PlainText);
    FileName->setAlignment(Qt::AlignCenter);
    FileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, ProgressSteps);
    ProgressBar->setFormat(QStringLiteral("%p%"));
    ProgressBar->setTextVisible(true);
    ProgressBar->setMinimumHeight(ProgressBarHeight);

    Cancel = new QPushButton(tr("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setMinimumSize(CancelSize);
    connect(Cancel, &QPushButton::clicked, this, [this] { TApplication::runGuarded([this] { CancelClick(); }); });

    Update = new QTimer(this);
    Update->setObjectName(QStringLiteral("Update"));
    Update->setInterval(UpdateInterval);
    connect(Update, &QTimer::timeout, this, [this] { TApplication::runGuarded([this] { UpdateTimer(); }); });

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(Cancel);
    buttonRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(7);
    layout->addWidget(FileName);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttonRow);
    resize(DesignClientSize.expandedTo(minimumSizeHint()));
}

TProgress::~TProgress()
{
    Update->stop();
    Graph.reset();
}

bool TProgress::SaveExcerpt(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                            REFERENCE_TIME cutEnd)
{
    return showSave(inputFile, outputFile, cutStart, cutEnd, {});
}

bool TProgress::showSave(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                         REFERENCE_TIME cutEnd, const std::vector<CutTimeRange> &ranges)
{
    // Every refusal comes before anything is written; the older output stays until the excerpt replaces it.
    checkCutFiles(inputFile, outputFile);
    checkOutputFile(outputFile, m_replaceCheck);
    InputFile = inputFile;
    OutputFile = outputFile;
    JoinRanges = ranges;
    CutStart = cutStart;
    CutEnd = cutEnd;
    m_complete = false;
    const QString name = ExtractFileName(outputFile);
    setWindowTitle(Texts::saving() + QLatin1Char(' ') + name + QStringLiteral("..."));
    FileName->setText(name);
    FileName->setToolTip(outputFile);
    ProgressBar->setValue(0);
    exec();
    return m_complete;
}

bool TProgress::SaveJoined(const QString &inputFile, const QString &outputFile, const std::vector<CutTimeRange> &ranges)
{
    if (ranges.empty())
        throw Error(Texts::emptySelection());
    return showSave(inputFile, outputFile, ranges.front().start, ranges.back().end, ranges);
}

void TProgress::FormShow()
{
    // Whatever the build makes belongs to the dialog at once, so that Cancel releases it.
    Graph = JoinRanges.empty() ? std::make_unique<CutJob>(InputFile, OutputFile, CutStart, CutEnd)
                               : std::make_unique<CutJob>(InputFile, OutputFile, JoinRanges);
    if (!Graph->build())
        throw Error(Graph->failureMessage());
    if (!Graph->run(this))
        throw Error(Graph->failureMessage());
    Update->start();
}

void TProgress::UpdateTimer()
{
    if (!Graph)
        return;
    if (const std::optional<REFERENCE_TIME> position = Graph->position())
        showPosition(*position);
}

void TProgress::showPosition(REFERENCE_TIME position)
{
    // The part of the selection written, in steps fine enough to move on a cut of a second.
    const REFERENCE_TIME length = CutEnd - CutStart;
    const REFERENCE_TIME done = std::clamp<REFERENCE_TIME>(position - CutStart, 0, length);
    const int step = length > 0 ? int(double(done) / double(length) * ProgressSteps) : ProgressSteps;
    if (ProgressBar->value() != step)
        ProgressBar->setValue(step);
}

void TProgress::GraphEvent()
{
    if (!Graph)
        return; // left over from a save that has ended
    switch (Graph->takeEvent()) {
    case CutJob::Event::Complete: {
        // Read back before it is called saved; a mismatch keeps the file and says what differs.
        const VerifyResult verified = Graph->verify();
        if (verified.checked && !verified.ok()) {
            done(QDialog::Rejected);
            throw Error(verified.mismatch);
        }
        m_complete = true;
        showPosition(CutEnd);
        FileName->setText(Texts::savedAndVerified());
        done(QDialog::Accepted);
        break;
    }
    case CutJob::Event::Failed: {
        // The cut failed while running: no excerpt, and an older output stays as it was. Say why.
        const QString message = Graph->failureMessage();
        done(QDialog::Rejected);
        throw Error(message);
    }
    case CutJob::Event::None:
    case CutJob::Event::Other:
        break;
    }
}

void TProgress::CancelClick()
{
    // A cut that reached its end just before the stop is complete after all.
    if (Graph && Graph->stop() == CutJob::State::Complete)
        m_complete = true;
    done(QDialog::Rejected);
}

void TProgress::FormClose()
{
    Update->stop();
    Graph.reset();
}

void TProgress::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TProgress::reject()
{
    TApplication::runGuarded([this] { CancelClick(); });
}

bool TProgress::event(QEvent *event)
{
    if (event->type() == CutJob::NotifyEventType) {
        TApplication::runGuarded([this] { GraphEvent(); });
        return true;
    }
    return QDialog::event(event);
}

void TProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnMainWindow();
    // The build runs once the dialog is on screen, so that a failure's message appears over it.
    const quint64 show = ++m_showCount;
    QMetaObject::invokeMethod(
        this,
        [this, show] {
            if (show == m_showCount && isVisible())
                TApplication::runGuarded([this] { FormShow(); });
        },
        Qt::QueuedConnection);
}

void TProgress::closeEvent(QCloseEvent *event)
{
    // Only the dialog's own paths close it (they do not come here): the window system's close request
    // (there is no close box, but a window manager may still send one) is refused while shown.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}

void TProgress::centreOnMainWindow()
{
    QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(main->frameGeometry().center());
    move(frame.topLeft());
}
