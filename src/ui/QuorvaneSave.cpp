#include "ui/QuorvaneSave.h"

#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "ui/Application.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr QSize DesignClientSize(425, 69);
constexpr int ProgressBarTop = 16;
constexpr int ProgressBarHeight = 17;
constexpr QSize CancelSize(89, 25);
constexpr int UpdateInterval = 1000;
} // namespace

TProgress::TProgress(QWidget *mainWindow)
    : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(tr("Progress"));
    // A title bar without a system menu: no close, minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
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
    layout->setContentsMargins(0, ProgressBarTop, 0, 4);
    layout->setSpacing(7);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttonRow);
    resize(DesignClientSize.expandedTo(minimumSizeHint()));
}

TProgress::~TProgress()
{
    Update->stop();
    Graph.reset();
}

void TProgress::SaveExcerpt(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                            REFERENCE_TIME cutEnd)
{
    checkCutFiles(inputFile, outputFile);
    if (m_remover)
        replaceOutputFile(outputFile, m_remover);
    else
        replaceOutputFile(outputFile);
    InputFile = inputFile;
    OutputFile = outputFile;
    CutStart = cutStart;
    CutEnd = cutEnd;
    setWindowTitle(Texts::saving() + QLatin1Char(' ') + ExtractFileName(outputFile) + QStringLiteral("..."));
    exec();
}

void TProgress::FormShow()
{
    // Whatever the build makes belongs to the dialog at once, so that Cancel releases it.
    Graph = std::make_unique<CutJob>(InputFile, OutputFile, CutStart, CutEnd);
    if (!Graph->build())
        throw Error(Graph->failureMessage());

    // From minimum 0 first, so that no intermediate range is inverted whatever the last save left.
    ProgressBar->setMinimum(0);
    ProgressBar->setMaximum(ToSeconds(CutEnd));
    ProgressBar->setMinimum(ToSeconds(CutStart));
    ProgressBar->setValue(ProgressBar->minimum());

    if (!Graph->run(this))
        throw Error(Graph->failureMessage());
    Update->start();
}

void TProgress::UpdateTimer()
{
    if (!Graph)
        return;
    if (const std::optional<REFERENCE_TIME> position = Graph->position())
        ProgressBar->setValue(ToSeconds(*position));
}

void TProgress::GraphEvent()
{
    if (!Graph)
        return; // left over from a save that has ended
    switch (Graph->takeEvent()) {
    case CutJob::Event::Complete:
        done(QDialog::Accepted);
        break;
    case CutJob::Event::Failed: {
        // The cut failed while running: the excerpt is incomplete. Say why; what was written stays as it is.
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
    if (Graph)
        Graph->stop();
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
