#pragma once

// Helpers of the cut tests: run a real cut graph to its end (bounded), run the independent validators.

#include "core/MediaTime.h"
#include "cut/CutJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

// Counts the events a job's graph posts and takes one queued event per posted event, as the progress
// dialog does.
class CutEventReceiver : public QObject {
public:
    CutJob *job = nullptr;
    int posted = 0;
    int complete = 0;
    int errors = 0;
    std::function<void()> onEvent;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != CutJob::NotifyEventType)
            return QObject::event(e);
        ++posted;
        if (job) {
            switch (job->takeEvent()) {
            case CutJob::Event::Complete:
                ++complete;
                break;
            case CutJob::Event::Failed:
                ++errors;
                break;
            case CutJob::Event::None:
            case CutJob::Event::Other:
                break;
            }
        }
        if (onEvent)
            onEvent();
        return true;
    }
};

struct CutOutcome {
    bool built = false;
    QString message;     // the build's, Run's or the error event's text
    bool runFailed = false;
    int complete = 0;    // EC_COMPLETE events
    int errors = 0;      // EC_ERRORABORT events
    bool timedOut = false;
    REFERENCE_TIME finalPosition = -1;
    bool ok() const { return built && !runFailed && complete == 1 && errors == 0 && !timedOut; }
};

// Builds and runs a cut and waits (at most timeoutMs) for its end, then a little longer to see whether a
// second end event follows; releases the graph.
inline CutOutcome runCut(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
                         int timeoutMs = 30000)
{
    CutOutcome outcome;
    CutJob job(input, output, start, end);
    if (!job.build()) {
        outcome.message = job.failureMessage();
        return outcome;
    }
    outcome.built = true;
    CutEventReceiver receiver;
    receiver.job = &job;
    if (!job.run(&receiver)) {
        outcome.runFailed = true;
        outcome.message = job.failureMessage();
        return outcome;
    }
    QEventLoop loop;
    receiver.onEvent = [&] {
        if (receiver.complete || receiver.errors)
            loop.quit();
    };
    QTimer::singleShot(timeoutMs, &loop, [&] {
        outcome.timedOut = true;
        loop.quit();
    });
    loop.exec();
    // Anything queued after the end would show up now.
    QElapsedTimer grace;
    grace.start();
    while (grace.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    outcome.finalPosition = job.position().value_or(-1);
    outcome.complete = receiver.complete;
    outcome.errors = receiver.errors;
    if (receiver.errors)
        outcome.message = job.failureMessage();
    return outcome;
}

struct ToolResult {
    bool available = false;
    int exitCode = -1;
    QString output;
};

inline ToolResult runTool(const QString &program, const QStringList &arguments)
{
    ToolResult result;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return result;
    result.available = true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("timed out");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// oggz-validate: exit code 0 and nothing reported. ogginfo: exit code 0 and no warning or error line. ffmpeg, where
// installed: decodes without a message.
// Returns an empty string when all of them accept the file, else what they said; a missing oggz-validate or
// ogginfo is a problem too, since without them nothing independent has judged the file.
inline QString validateOgg(const QString &file)
{
    QString problems;
    const ToolResult oggz = runTool(QStringLiteral("oggz-validate"), {file});
    if (!oggz.available)
        problems += QStringLiteral("oggz-validate is not installed (oggz-tools)\n");
    else if (oggz.exitCode != 0)
        problems += QStringLiteral("oggz-validate: ") + oggz.output;
    const ToolResult info = runTool(QStringLiteral("ogginfo"), {file});
    if (!info.available)
        problems += QStringLiteral("ogginfo is not installed (vorbis-tools)\n");
    else if (info.exitCode != 0 || info.output.contains(QLatin1String("WARNING"), Qt::CaseInsensitive)
             || info.output.contains(QLatin1String("error"), Qt::CaseInsensitive))
        problems += QStringLiteral("ogginfo: ") + info.output;
    // ffmpeg decodes every stream without complaint (it ignores Vorbis start trimming, so it judges no samples).
    const ToolResult ffmpeg = runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                                 QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("null"),
                                                                 QStringLiteral("-")});
    if (ffmpeg.available && (ffmpeg.exitCode != 0 || !ffmpeg.output.trimmed().isEmpty()))
        problems += QStringLiteral("ffmpeg: ") + ffmpeg.output;
    return problems;
}
