/*
 * Plans and runs a batch of cuts. Each input is read, split into segments and expanded into
 * Excerpt records that already hold their output names; a second pass marks the records that must
 * be refused. A dry run then prints the plan, while a real run lets worker threads claim records
 * by index and store the outcome in them. The workers share the stored signal number, the print
 * lock and the index counter, and the list of excerpts must not change size while they run.
 * Outcomes are read only after the workers are joined, to build the summary and the exit code.
 */
#include "cli/BatchCut.h"

#include "cli/CutArguments.h"
#include "cli/CutCommand.h"
#include "core/Chapters.h"
#include "core/CueSheet.h"
#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/CutJob.h"
#include "cut/OggInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <memory>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Both the level reader and the silence search get this value; they must agree on how much time
// one level covers. Times count 100-ns units, so 10 ms is 100,000.
constexpr REFERENCE_TIME SilenceWindow = 10 * MediaTime::Millisecond;
// cutOne looks for a stop signal between two waits of this length, so a larger value makes Ctrl+C
// slower to act.
constexpr long PollMs = 20;

// Zero means no signal has come. The number itself is kept because the exit code is derived from
// it.
std::atomic<int> stopSignal{0};
// A signal handler may interrupt a thread anywhere, so the store must not need a lock that this
// thread could already hold.
static_assert(std::atomic<int>::is_always_lock_free);

// Does nothing but store the number, since very little may be called from a signal handler. The
// workers poll the value and do the real stopping.
extern "C" void onBatchSignal(int signalNumber)
{
    stopSignal.store(signalNumber);
}

// The reset after the first delivery counts for each signal by itself: SIGTERM after SIGINT still
// reaches the handler and replaces the stored number. SA_RESTART lets interrupted reads and writes
// go on instead of failing with EINTR.
void installBatchSignals()
{
    struct sigaction action {};
    action.sa_handler = onBatchSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the program at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Text and newline are written by separate calls, so without this lock lines of different workers
// could mix.
std::mutex printLock;

void printLine(std::FILE *stream, const QString &text)
{
    // File names are written with their own bytes, also those that are not UTF-8.
    const QByteArray bytes = fileNameBytes(text);
    const std::lock_guard lock(printLock);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    // Flushed line by line, so a program reading through a pipe sees each result when it is ready.
    std::fflush(stream);
}

void printError(const QString &message)
{
    printLine(stderr, QStringLiteral("quorvane-cut: ") + message);
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Seconds with the seven decimals of a 100-ns time, without trailing zeros.
QString seconds(REFERENCE_TIME t)
{
    // The fraction is padded to seven digits: 15,000,000 gives 1.5000000, then 1.5. For
    // 100,000,000 the text 10.0000000 shrinks to "10." and then 10; the point keeps the loop from
    // eating the zero of the 10. Needs a time that is not negative.
    QString text = QStringLiteral("%1.%2").arg(t / MediaTime::Second).arg(t % MediaTime::Second, 7, 10, QLatin1Char('0'));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// One output file, from plan to result. The planning thread fills it in, then the one worker that
// claims its index writes the result fields without a lock.
struct Excerpt {
    QString input;
    QString output;
    // For a joined excerpt these are the start of the first range and the end of the last, gaps
    // included.
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    std::vector<CutTimeRange> joined; // --join: the ranges written as one chained file
    int streams = 0;
    CommentOverride comments;
    QString refused; // why it is not cut, found before any cut runs

    // The result.
    enum class Outcome { Pending, Written, Failed, Stopped } outcome = Outcome::Pending;
    // Set for Failed and Stopped alike; both are listed as failures in the summary.
    QString failure;
    // Stays false when verification is turned off, though the file still counts as written.
    bool verified = false;
};

// Runs one excerpt to its end on the calling thread.
void cutOne(Excerpt &excerpt, bool verify)
{
    std::unique_ptr<CutJob> made = excerpt.joined.empty()
        ? std::make_unique<CutJob>(excerpt.input, excerpt.output, excerpt.start, excerpt.end)
        : std::make_unique<CutJob>(excerpt.input, excerpt.output, excerpt.joined);
    CutJob &job = *made;
    job.setCommentOverride(excerpt.comments);
    // run is reached only if build succeeded; either failure leaves its text in the job.
    if (!job.build() || !job.run(nullptr)) {
        excerpt.outcome = Excerpt::Outcome::Failed;
        excerpt.failure = job.failureMessage();
        return;
    }
    for (;;) {
        if (stopSignal.load() != 0) {
            // The job may have finished just before the stop. Complete then counts as a normal
            // end, and the excerpt goes on to verification.
            if (job.stop() != CutJob::State::Complete) {
                excerpt.outcome = Excerpt::Outcome::Stopped;
                excerpt.failure = Texts::cutStopped();
                return;
            }
            break;
        }
        const CutJob::Event event = job.takeEvent(PollMs);
        if (event == CutJob::Event::Complete)
            break;
        if (event == CutJob::Event::Failed) {
            excerpt.outcome = Excerpt::Outcome::Failed;
            excerpt.failure = job.failureMessage();
            return;
        }
    }
    if (verify) {
        const VerifyResult verified = job.verify();
        // Only a comparison that took place and found a difference fails the excerpt; one that
        // could not be made leaves it written.
        if (verified.checked && !verified.ok()) {
            excerpt.outcome = Excerpt::Outcome::Failed;
            excerpt.failure = verified.mismatch;
            return;
        }
        excerpt.verified = verified.ok();
    }
    excerpt.outcome = Excerpt::Outcome::Written;
}

// What the excerpt lasts: a joined one, its ranges together.
REFERENCE_TIME excerptLength(const Excerpt &e)
{
    if (e.joined.empty())
        return e.end - e.start;
    // Ranges of 0 to 10 s and 20 to 25 s last 15 s, not the 25 s between the outer bounds.
    REFERENCE_TIME total = 0;
    for (const CutTimeRange &r : e.joined)
        total += r.end - r.start;
    return total;
}

QString jsonLine(const Excerpt &e, bool dryRun)
{
    QString line = QStringLiteral("{\"name\":%1,\"start\":%2,\"end\":%3,\"duration\":%4,\"streams\":%5,\"verified\":%6")
                       .arg(jsonString(e.output), seconds(e.start), seconds(e.end), seconds(excerptLength(e)))
                       .arg(e.streams)
                       .arg(e.verified ? QStringLiteral("true") : QStringLiteral("false"));
    // Present only in a dry run; lines for files really written lack this field.
    if (dryRun)
        line += QStringLiteral(",\"written\":false");
    return line + QLatin1Char('}');
}

// An empty result can mean an empty file or a failure, so the caller tells them apart by *error,
// which must be empty before the call.
QString readWholeFile(const QString &path, QString *error)
{
    QFile file;
    if (const QString reason = openForReading(file, path); !reason.isEmpty()) {
        *error = Texts::cutCannotRead(path, reason);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The segments of one input with the comments each track gets; false with *error when they cannot be found.
bool findSegments(const CutArguments &args, const QString &input, const OggInputInfo &info,
                  std::vector<Segment> *segments, std::vector<CommentOverride> *comments, QString *error)
{
    // Set when the source supplies track data worth writing as comments; otherwise each segment
    // gets an empty override.
    bool tagged = false;
    QStringList removed;
    switch (args.source) {
    case CutArguments::Source::Ranges:
    case CutArguments::Source::SplitAt:
    case CutArguments::Source::SameRange:
        *segments = args.segments;
        break;
    case CutArguments::Source::Cue: {
        QFile file;
        if (const QString reason = openForReading(file, args.sourceFile); !reason.isEmpty()) {
            *error = Texts::cutCannotRead(args.sourceFile, reason);
            return false;
        }
        const std::optional<CueSheet> sheet = parseCueSheet(file.readAll(), error);
        if (!sheet)
            return false;
        *segments = cueSegments(*sheet);
        tagged = true;
        break;
    }
    case CutArguments::Source::Chapters: {
        QStringList fields;
        // Takes the first stream that has chapter comments; fields being empty doubles as the mark
        // that none was found yet.
        for (const OggInputStream &stream : info.streams)
            if (fields.isEmpty() && !chapterCommentNames(stream.comments).isEmpty())
                fields = stream.comments;
        const auto chapters = parseChapterComments(fields, error);
        if (!chapters)
            return false;
        *segments = chapterSegments(*chapters);
        // The chapter comments give times in the whole input, so they are taken out of every track
        // cut from it.
        removed = chapterCommentNames(fields);
        tagged = true;
        break;
    }
    case CutArguments::Source::Silence: {
        const auto levels = readVorbisLevels(input, SilenceWindow, error);
        if (!levels)
            return false;
        *segments = segmentsBetweenSilences(*levels, SilenceWindow, args.silenceDb, args.silenceMinLength, info.duration);
        if (segments->empty()) {
            *error = Texts::silenceNone();
            return false;
        }
        break;
    }
    // Names what to drop, so the segments are the parts kept around it. The removed range must
    // have its end set here.
    case CutArguments::Source::Remove:
        for (const CutTimeRange &kept : CutJob::keptAround(info.duration, args.removed.start, *args.removed.end)) {
            Segment segment;
            segment.start = kept.start;
            segment.end = kept.end;
            segments->push_back(segment);
        }
        if (segments->empty()) {
            *error = Texts::cutRemoveWholeFile();
            return false;
        }
        break;
    case CutArguments::Source::Segments: {
        const QString text = readWholeFile(args.sourceFile, error);
        if (!error->isEmpty())
            return false;
        const auto parsed = parseSegmentsFile(text, error);
        if (!parsed)
            return false;
        *segments = *parsed;
        // One title is enough: trackComments then runs for all segments, also those without a
        // title.
        tagged = std::any_of(segments->begin(), segments->end(), [](const Segment &s) { return !s.title.isEmpty(); });
        break;
    }
    }
    if (segments->empty()) {
        *error = Texts::cutNoSegments();
        return false;
    }
    // runBatchCut dereferences the end of every segment, so this step must follow all the sources
    // and come before success is returned.
    if (const std::optional<QString> wrong = closeAndCheckSegments(*segments, info.duration)) {
        *error = *wrong;
        return false;
    }
    // Runs parallel to the segments: entry i belongs to segment i, so both lists must keep the
    // same size and order.
    comments->assign(segments->size(), {});
    if (tagged) {
        for (std::size_t i = 0; i < segments->size(); ++i) {
            (*comments)[i].set = trackComments((*segments)[i], int(i + 1), int(segments->size()));
            (*comments)[i].remove = removed;
        }
    }
    return true;
}

} // namespace

int runBatchCut(const CutArguments &args)
{
    // The "." serves only the folder check. Output names are built from args.folder, so without a
    // folder they carry no "./" in front.
    const QString folder = args.folder.isEmpty() ? QStringLiteral(".") : args.folder;
    if (!isFolder(folder)) {
        printError(Texts::cutOutputFolderMissing(folder));
        return CutExitFailed;
    }
    const QString pattern = args.pattern.isEmpty() ? defaultNamePattern(args.source) : args.pattern;
    // Installed before the inputs are read: a first Ctrl+C during planning is only stored, and the
    // workers then start no cut.
    installBatchSignals();

    std::vector<Excerpt> excerpts;
    QStringList failures;
    int inputFailures = 0; // inputs of --range whose facts could not be read
    for (const QString &input : args.inputs) {
        QString error;
        const std::optional<OggInputInfo> info = readOggInput(input, &error);
        std::vector<Segment> segments;
        std::vector<CommentOverride> comments;
        if (!info || !findSegments(args, input, *info, &segments, &comments, &error)) {
            // One input of many is one failure; the segments of the only input are all there is.
            if (args.source != CutArguments::Source::SameRange) {
                printError(error);
                return CutExitFailed;
            }
            failures << batchFailureLine(input, error);
            ++inputFailures;
            continue;
        }
        const QFileInfo inputInfo(input);
        int kept = 0;
        for (const OggInputStream &stream : info->streams)
            kept += stream.kept ? 1 : 0;
        if (args.join) {
            // One file of all the segments, in their order; each link keeps its own tags.
            Excerpt e;
            e.input = input;
            // front and back are valid because findSegments fails rather than return an empty
            // list.
            e.start = segments.front().start;
            e.end = *segments.back().end;
            for (const Segment &segment : segments)
                e.joined.push_back({segment.start, *segment.end});
            e.streams = kept;
            // Number, total and title keep their defaults, as a joined file is no single track.
            NameFields fields;
            fields.baseName = inputInfo.completeBaseName();
            fields.extension = inputInfo.suffix();
            const QString name = expandNamePattern(pattern, fields);
            e.output = args.folder.isEmpty() ? name : QDir(folder).filePath(name);
            excerpts.push_back(e);
            continue;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            Excerpt e;
            e.input = input;
            e.start = segments[i].start;
            e.end = *segments[i].end;
            e.streams = kept;
            e.comments = comments[i];
            NameFields fields;
            fields.number = int(i + 1);
            fields.total = int(segments.size());
            fields.title = segments[i].title;
            // For "a.b.ogg" the base name is "a.b" and the extension "ogg".
            fields.baseName = inputInfo.completeBaseName();
            fields.extension = inputInfo.suffix();
            const QString name = expandNamePattern(pattern, fields);
            e.output = args.folder.isEmpty() ? name : QDir(folder).filePath(name);
            excerpts.push_back(e);
        }
    }

    // Everything that can be refused is refused before the first cut.
    QSet<QString> names;
    for (Excerpt &e : excerpts) {
        // Compared as absolute paths, so "a.ogg" and "/tmp/a.ogg" are one name when the program
        // runs in /tmp.
        const QString key = QFileInfo(e.output).absoluteFilePath();
        if (names.contains(key)) {
            e.refused = Texts::cutOutputTwice(e.output);
            continue;
        }
        // Entered before the other checks, so the first excerpt holds its name even if it is
        // refused below.
        names.insert(key);
        // Checked for each name, since a name can lead to another folder than the one tested at
        // the start.
        if (!isFolder(QFileInfo(e.output).absolutePath())) {
            e.refused = Texts::cutOutputFolderMissing(QFileInfo(e.output).path());
            continue;
        }
        // An Error refuses this excerpt alone; the loop goes on with the others.
        try {
            checkCutFiles(e.input, e.output);
            if (fileExists(e.output) && !args.force)
                throw Error(Texts::cutOutputExists(e.output));
            checkOutputFile(e.output);
        } catch (const Error &error) {
            e.refused = error.message();
        }
    }

    // Ends here without starting a thread. Refused excerpts are reported as failures and make the
    // exit code a failure too.
    if (args.dryRun) {
        for (const Excerpt &e : excerpts) {
            if (!e.refused.isEmpty())
                failures << batchFailureLine(e.output, e.refused);
            else if (args.json)
                printLine(stdout, jsonLine(e, true));
            else
                printLine(stdout, QStringLiteral("%1\t%2\t%3\t%4")
                                      .arg(e.output, FormatMediaTime(e.start), FormatMediaTime(e.end),
                                           FormatMediaTime(excerptLength(e))));
        }
        for (const QString &failure : failures)
            printError(failure);
        return failures.isEmpty() ? CutExitComplete : CutExitFailed;
    }

    // Workers take the next excerpt until none is left or a signal stops the batch.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (;;) {
            // Each call yields a different index, so no two workers touch the same record. The
            // counter may run past the end, which is how each worker learns to finish.
            const std::size_t i = next.fetch_add(1);
            if (i >= excerpts.size())
                return;
            Excerpt &e = excerpts[i];
            if (!e.refused.isEmpty()) {
                e.outcome = Excerpt::Outcome::Failed;
                e.failure = e.refused;
                continue;
            }
            // Goes on instead of returning, so every excerpt left over gets an outcome and a
            // message for the summary.
            if (stopSignal.load() != 0) {
                e.outcome = Excerpt::Outcome::Stopped;
                e.failure = Texts::cutNotStarted();
                continue;
            }
            cutOne(e, args.verify);
            if (e.outcome == Excerpt::Outcome::Written && args.json)
                printLine(stdout, jsonLine(e, false));
        }
    };
    // Eight jobs for three excerpts give three workers; zero jobs or an empty list still give one.
    const int workers = std::max(1, std::min<int>(args.jobs, int(excerpts.size())));
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is a worker itself: four workers mean three new
    // threads.
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    // After the joins every record is settled and can be read without a lock.
    for (std::thread &thread : threads)
        thread.join();

    int written = 0;
    bool allVerified = true;
    for (const Excerpt &e : excerpts) {
        if (e.outcome == Excerpt::Outcome::Written) {
            ++written;
            // One file without a passed verification is enough to choose the other closing
            // message.
            allVerified = allVerified && e.verified;
        } else {
            failures << batchFailureLine(e.output, e.failure);
        }
    }
    for (const QString &failure : failures)
        printError(failure);
    // Inputs that could not be read have no excerpt, so they are added: four excerpts and one such
    // input make five.
    const int total = int(excerpts.size()) + inputFailures;
    if (!failures.isEmpty())
        printError(Texts::cutBatchSummary(written, total));
    else if (!args.json)
        printLine(stderr, allVerified ? Texts::cutBatchDone(written) : Texts::cutBatchDoneUnverified(written));
    // A signal takes precedence over success and failure: SIGINT, number 2, gives 130 and SIGTERM,
    // number 15, gives 143.
    if (const int signalNumber = stopSignal.load())
        return 128 + signalNumber;
    return failures.isEmpty() ? CutExitComplete : CutExitFailed;
}
