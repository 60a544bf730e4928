#include "cli/CutCommand.h"

#include "cli/BatchCut.h"
#include "cli/CutArguments.h"
#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/HResult.h"
#include "core/MediaTime.h"
#include "core/Texts.h"
#include "cut/CutJob.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ProgressIntervalMs = 200;
constexpr int ProgressBarWidth = 30;

void printLine(std::FILE *stream, const QString &text)
{
    // File names are written with their own bytes, also those that are not UTF-8.
    const QByteArray bytes = fileNameBytes(text);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void printError(const QString &message)
{
    printLine(stderr, QStringLiteral("quorvane-cut: ") + message);
}

// Until the cut runs nothing has been written, and a stop signal ends the program at once, whatever it
// waits on. From then on the handler only writes the signal's number into a pipe that the event loop reads,
// so that the cut is stopped and its temporary file removed first.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalsToLoop = 0;
QByteArray interruptedLine; // the message before the cut runs, ready for the handler

extern "C" void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (!signalsToLoop) {
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, interruptedLine.constData(), std::size_t(interruptedLine.size()));
        ::_exit(128 + signalNumber);
    }
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installStopSignals()
{
    interruptedLine = (QStringLiteral("quorvane-cut: ") + Texts::cutInterrupted() + QLatin1Char('\n')).toLocal8Bit();
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C while the cut is stopping ends the program at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// The excerpt goes to standard output: never into a terminal, nor into the input itself (">> INPUT").
void checkStandardOutput(const QString &input)
{
    if (::isatty(STDOUT_FILENO) == 1)
        throw Error(Texts::cutStandardOutputIsTerminal());
    struct stat out {};
    struct stat in {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && ::stat(fileNameBytes(input).constData(), &in) == 0
        && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        throw Error(Texts::inputOutputMustDiffer());
}

// Runs one built cut to its end with the application's event loop.
class CutSession : public QObject {
public:
    CutSession(QCoreApplication &app, CutJob &job, bool inPlace, bool verify)
        : m_app(app)
        , m_job(job)
        , m_inPlace(inPlace)
        , m_verify(verify)
        , m_showProgress(::isatty(STDERR_FILENO) == 1)
    {
    }

    int run()
    {
        QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
        connect(&stopNotifier, &QSocketNotifier::activated, this, [this] { onStopSignal(); });

        signalsToLoop = 1;
        if (!m_job.run(this)) {
            printError(m_job.failureMessage());
            return CutExitFailed;
        }
        QTimer progress;
        if (m_showProgress) {
            connect(&progress, &QTimer::timeout, this, [this] { drawProgress(false); });
            progress.start(ProgressIntervalMs);
            drawProgress(false);
        }
        const int status = m_app.exec();
        progress.stop();
        return status;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != CutJob::NotifyEventType)
            return QObject::event(event);
        if (m_finished)
            return true;
        switch (m_job.takeEvent()) {
        case CutJob::Event::Complete:
            complete();
            break;
        case CutJob::Event::Failed:
            endProgressLine();
            printError(m_job.failureMessage());
            finish(CutExitFailed);
            break;
        case CutJob::Event::None:
        case CutJob::Event::Other:
            break;
        }
        return true;
    }

private:
    void onStopSignal()
    {
        unsigned char signalNumber = 0;
        if (::read(signalPipe[0], &signalNumber, 1) != 1 || m_finished)
            return;
        // The cut may have ended just before the stop: then the excerpt is complete after all.
        if (m_job.stop() == CutJob::State::Complete) {
            complete();
            return;
        }
        endProgressLine();
        printError(m_inPlace ? Texts::cutInterruptedIncomplete() : Texts::cutInterrupted());
        finish(128 + signalNumber);
    }

    // The excerpt is read back before it is called complete; a mismatch keeps the file and fails.
    void complete()
    {
        if (m_verify) {
            const VerifyResult verified = m_job.verify();
            if (verified.checked && !verified.ok()) {
                endProgressLine();
                printError(verified.mismatch);
                finish(CutExitFailed);
                return;
            }
        }
        finish(CutExitComplete);
    }

    void finish(int status)
    {
        m_finished = true;
        if (status == CutExitComplete && m_showProgress)
            drawProgress(true);
        m_app.exit(status);
    }

    void drawProgress(bool complete)
    {
        const REFERENCE_TIME cutStart = m_job.cutStart();
        const REFERENCE_TIME cutEnd = m_job.cutEnd();
        REFERENCE_TIME position = complete ? cutEnd : m_job.position().value_or(cutStart);
        position = std::clamp(position, cutStart, cutEnd);
        const double fraction = double(position - cutStart) / double(cutEnd - cutStart);
        const int filled = std::clamp(int(fraction * ProgressBarWidth), 0, ProgressBarWidth);
        const QString line = QStringLiteral("\r%1% [%2%3] %4 / %5")
                                 .arg(int(fraction * 100), 3)
                                 .arg(QString(filled, QLatin1Char('#')), QString(ProgressBarWidth - filled, QLatin1Char(' ')),
                                      FormatMediaTime(position), FormatMediaTime(cutEnd));
        const QByteArray bytes = line.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        m_progressShown = true;
        if (complete)
            endProgressLine();
        std::fflush(stderr);
    }

    void endProgressLine()
    {
        if (m_progressShown) {
            std::fputc('\n', stderr);
            m_progressShown = false;
        }
    }

    QCoreApplication &m_app;
    CutJob &m_job;
    const bool m_inPlace; // the output is written into as it is (a device, a FIFO, standard output)
    const bool m_verify;
    const bool m_showProgress;
    bool m_finished = false;
    bool m_progressShown = false;
};

} // namespace

int runQuorvaneCut(QCoreApplication &app, const QStringList &arguments)
{
    const CutArguments args = parseCutArguments(arguments);
    switch (args.action) {
    case CutArguments::Action::Help:
        printLine(stdout, Texts::cutUsage() + QLatin1Char('\n') + QLatin1Char('\n') + Texts::cutHelp());
        return CutExitComplete;
    case CutArguments::Action::Version:
        printLine(stdout, QStringLiteral("quorvane-cut ") + QCoreApplication::applicationVersion());
        return CutExitComplete;
    case CutArguments::Action::Usage:
        printError(args.error);
        printLine(stderr, Texts::cutUsage());
        printLine(stderr, Texts::cutTryHelp());
        return CutExitUsage;
    case CutArguments::Action::Batch:
        return runBatchCut(args);
    case CutArguments::Action::Cut:
        break;
    }

    // Writing to a closed pipe must fail as a write error, not end the program before it can say so.
    std::signal(SIGPIPE, SIG_IGN);
    if (!installStopSignals()) {
        printError(messageForHResult(hresultFromErrno(errno)));
        return CutExitFailed;
    }

    // Every refusal comes before anything is written; the build then checks the input.
    const bool toStandardOutput = args.output == QLatin1String(StandardOutputName);
    try {
        checkCutFiles(args.input, args.output);
        if (toStandardOutput)
            checkStandardOutput(args.input);
        checkOutputFile(args.output);
    } catch (const Error &error) {
        printError(error.message());
        return CutExitFailed;
    }

    CutJob job(args.input, args.output, args.start, args.end);
    if (!job.build()) {
        printError(job.failureMessage());
        return CutExitFailed;
    }
    CutSession session(app, job, outputTarget(args.output).writtenInPlace(), args.verify);
    return session.run();
}
