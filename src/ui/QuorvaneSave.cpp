#include "ui/QuorvaneSave.h"

#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "cut/CutGraph.h"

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

template <class T>
std::shared_ptr<T> require(const std::shared_ptr<IGraphBuilder> &graph)
{
    std::shared_ptr<T> result;
    if (QueryInterface(graph, &result).failed())
        throw Error(messageForHResult(E_NOINTERFACE));
    return result;
}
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
    connect(Cancel, &QPushButton::clicked, this, [this] { guarded([this] { CancelClick(); }); });

    Update = new QTimer(this);
    Update->setObjectName(QStringLiteral("Update"));
    Update->setInterval(UpdateInterval);
    connect(Update, &QTimer::timeout, this, [this] { guarded([this] { UpdateTimer(); }); });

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
    Seeking.reset();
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
    CutGraphHolder cut;
    const CutGraphResult built = buildCutGraph(cut, InputFile, OutputFile, CutStart, CutEnd);
    // Whatever was built belongs to the dialog now, so that Cancel releases it.
    Graph = cut.graph;
    Seeking = cut.seeking;
    if (!built.ok())
        throw Error(built.message.isEmpty() ? messageForHResult(built.hr) : built.message);

    // From minimum 0 first, so that no intermediate range is inverted whatever the last save left.
    ProgressBar->setMinimum(0);
    ProgressBar->setMaximum(ToSeconds(CutEnd));
    ProgressBar->setMinimum(ToSeconds(CutStart));
    ProgressBar->setValue(ProgressBar->minimum());

    require<IMediaEventEx>(Graph)->SetNotifyWindow(this, GraphEventType, 1);
    const HResult hr = require<IMediaControl>(Graph)->Run();
    if (hr.failed())
        throw Error(cutGraphErrorText(cut, hr));
    Update->start();
}

void TProgress::UpdateTimer()
{
    if (!Seeking)
        return;
    REFERENCE_TIME position = 0;
    if (Seeking->GetCurrentPosition(&position).succeeded())
        ProgressBar->setValue(ToSeconds(position));
}

void TProgress::GraphEvent()
{
    if (!Graph)
        return; // left over from a save that has ended
    const auto events = require<IMediaEventEx>(Graph);
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (events->GetEvent(&code, &param1, &param2, 1).failed())
        return;
    events->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
        done(QDialog::Accepted);
    } else if (code == EC_ERRORABORT) {
        // The cut failed while running: the excerpt is incomplete. Say why; what was written stays as it is.
        const QString message = cutGraphErrorText(CutGraphHolder{Graph, Seeking}, HResult(std::uint32_t(param1)));
        done(QDialog::Rejected);
        throw Error(message);
    }
}

void TProgress::CancelClick()
{
    try {
        if (Graph)
            require<IMediaControl>(Graph)->Stop();
    } catch (...) {
        done(QDialog::Rejected);
        throw;
    }
    done(QDialog::Rejected);
}

void TProgress::FormClose()
{
    Update->stop();
    Seeking.reset();
    Graph.reset();
}

void TProgress::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TProgress::reject()
{
    guarded([this] { CancelClick(); });
}

bool TProgress::event(QEvent *event)
{
    if (event->type() == GraphEventType) {
        guarded([this] { GraphEvent(); });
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
                guarded([this] { FormShow(); });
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

void TProgress::guarded(const std::function<void()> &handler)
{
    if (!m_errorDisplay) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const Error &e) {
        m_errorDisplay(e.message());
    } catch (const std::exception &e) {
        m_errorDisplay(QString::fromLocal8Bit(e.what()));
    }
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
