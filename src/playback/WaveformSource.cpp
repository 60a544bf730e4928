/*
 * Decodes a file's sound on background threads into buckets of peaks and serves them as columns
 * for drawing. The first worker of a job tries the cache; failing that, it opens the file, fixes
 * the overview layout, splits it into ranges and starts a worker for each further range. Workers
 * put batches into the shared store and wake the UI thread with merged events, which become
 * signals there. A detail job decodes a short span more finely, and columns lays it over the
 * overview. Stopping cancels and joins the threads before the job is let go.
 */
#include "playback/WaveformSource.h"

#include "core/Texts.h"
#include "core/WaveformCache.h"
#include "playback/gst/AudioRangeDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

using QuorvaneGst::AudioRangeDecoder;
using namespace Waveform;

namespace {

// A file that does not preroll in this time is taken as unreadable.
constexpr int PrerollTimeoutMs = 15000;
// Shorter ranges are not worth a pipeline of their own.
constexpr REFERENCE_TIME MinRangeDuration = 30 * MediaTime::Second;
// Finished buckets reach the store in batches at most this far apart (the first batch at once).
constexpr qint64 CommitIntervalMs = 40;
// A detail decode holds at most this many buckets.
constexpr qint64 MaxDetailBuckets = 1 << 20;
// The accurate seek's stop lies a little past a range's end, so that its last frame is decoded; the
// accumulator drops what lies beyond.
constexpr gint64 StopMarginNs = 50 * 1'000'000;

const QEvent::Type NoticeType = QEvent::Type(QEvent::registerEventType());

// The values are separate bits, so that several notices can be merged into one pending word.
enum Notice : unsigned {
    FormatNotice = 1,
    UpdateNotice = 2,
    FinishNotice = 4,
};

// Posted to the source; it carries only which job it is from, so that one from a stopped job is dropped.
class NoticeEvent : public QEvent {
public:
    NoticeEvent(bool detail, quint64 fromGeneration)
        : QEvent(NoticeType)
        , isDetail(detail)
        , generation(fromGeneration)
    {
    }
    const bool isDetail;
    const quint64 generation;
};

std::atomic<int> g_threadsAlive{0};

// Counts a decoding thread as alive from its first statement to its last (declared first, destroyed last).
struct ThreadMark {
    ThreadMark() { ++g_threadsAlive; }
    ~ThreadMark() { --g_threadsAlive; }
    ThreadMark(const ThreadMark &) = delete;
    ThreadMark &operator=(const ThreadMark &) = delete;
};

// The threads record only the kind; note() turns it into text for the caller.
enum class NoteKind { None, NoSound, Unreadable, PartlyUnreadable };

// The time of a frame is in units of 100 ns: one second is 10,000,000 units and gives
// 1,000,000,000 ns.
gint64 nsOfFrame(qint64 frame, int rate)
{
    return gint64(timeOfFrame(frame, rate)) * 100;
}

// What a job shares with its threads: notices for the UI thread, coalesced so that at most one event is
// on its way at a time.
struct Notifier {
    QObject *receiver = nullptr; // outlives the job's threads: the source joins them before it goes
    bool isDetail = false;
    quint64 generation = 0;
    std::atomic<unsigned> pending{0};

    void notify(unsigned notices)
    {
        // Only the caller that finds no bits pending posts an event; others add theirs to the one
        // on its way. The UI thread takes the bits with an exchange to zero, so a bit set after
        // that posts a new event and none is lost.
        if (pending.fetch_or(notices) == 0)
            QCoreApplication::postEvent(receiver, new NoticeEvent(isDetail, generation));
    }
};

} // namespace

// The state of one overview decode, kept alive by the source and by its running workers. The store
// and the progress of the job have a lock each, and no code takes one while holding the other;
// keep it so, or the order of locking begins to matter.
struct WaveformSource::Job {
    QString fileName;
    QString cacheFolder;
    FileKey key;
    int maxWorkers = 1;
    Notifier notifier;
    std::atomic<bool> cancel{false};
    // Counts the decoders that were set to open the file; it stays 0 when the cache supplied the
    // data.
    std::atomic<int> decodes{0};

    mutable std::shared_mutex storeMutex; // guards the block below
    Peaks peaks;
    // -1 while the length is unknown, which also holds for a stream that reports no duration.
    qint64 totalFrames = -1;
    REFERENCE_TIME duration = 0;
    int batches = 0;
    double firstBatchShare = 0;

    mutable std::mutex stateMutex; // guards the block below
    std::vector<std::thread> threads;
    std::vector<std::pair<qint64, qint64>> ranges; // buckets [first, end); end -1: to the end of the stream
    // The worker that brings this to zero settles the status of the whole job.
    int rangesLeft = 0;
    bool partFailed = false;
    Status status = Status::Running;
    NoteKind note = NoteKind::None;
    bool fromCache = false;

    // Starts worker `index`; false when the job is being stopped or no thread can be made. Under stateMutex.
    bool spawnLocked(const std::shared_ptr<Job> &self, int index);
    static void workerMain(std::shared_ptr<Job> self, int index);
    bool loadCache();
    void decodeRange(AudioRangeDecoder &decoder, int index);
    void rangeDone(AudioRangeDecoder::Result result);
    void finish(Status status, NoteKind note);
};

struct WaveformSource::DetailJob {
    QString fileName;
    Layout layout;
    // The file's length in frames as the overview knew it, or -1; the detail itself may end
    // earlier.
    qint64 endFrame = -1;
    Notifier notifier;
    std::atomic<bool> cancel{false};
    std::thread thread;

    mutable std::shared_mutex storeMutex; // guards the block below
    Peaks peaks;
    bool done = false;

    static void run(std::shared_ptr<DetailJob> self);
};

// --- overview ---------------------------------------------------------------------------------------------

bool WaveformSource::Job::spawnLocked(const std::shared_ptr<Job> &self, int index)
{
    // stop sets the flag before it takes stateMutex to collect the threads. A thread started here
    // is therefore either in the list it collects or not started at all.
    if (cancel)
        return false;
    try {
        threads.emplace_back(&Job::workerMain, self, index);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

bool WaveformSource::Job::loadCache()
{
    CacheEntry entry;
    std::vector<Peak> data;
    if (!readCache(cacheFolder, key, &entry, &data))
        return false;
    {
        std::unique_lock lock(storeMutex);
        // When the store refuses the cached data, the worker goes on to decode the file as if
        // there were no entry.
        if (!peaks.assign(entry.layout, std::move(data)))
            return false;
        totalFrames = entry.totalFrames;
        duration = totalFrames > 0 ? timeOfFrame(totalFrames, entry.layout.sampleRate) : 0;
        // The cached data counts as one batch that holds the whole overview.
        batches = 1;
        firstBatchShare = 1;
    }
    {
        std::lock_guard lock(stateMutex);
        fromCache = true;
        status = Status::Complete;
    }
    // The data and the status are in place before the notice goes out, so the UI thread finds both
    // when it reacts.
    notifier.notify(FormatNotice | UpdateNotice | FinishNotice);
    return true;
}

void WaveformSource::Job::workerMain(std::shared_ptr<Job> self, int index)
{
    ThreadMark mark;
    Job &job = *self;
    // Only the first worker looks in the cache, because the others are started after it has
    // missed.
    if (index == 0 && job.loadCache())
        return;
    if (job.cancel)
        return;

    AudioRangeDecoder decoder(job.fileName, &job.cancel);
    ++job.decodes;
    const AudioRangeDecoder::Result opened = decoder.open(PrerollTimeoutMs);
    // Further workers fill a layout that the first one fixed. If their decoder reports another
    // rate or channel count, their frames would land in the wrong buckets, so the range counts as
    // failed; a cancel is passed on as a cancel.
    if (index > 0) {
        Layout layout;
        {
            std::shared_lock lock(job.storeMutex);
            layout = job.peaks.layout();
        }
        const bool sameFormat = decoder.sampleRate() == layout.sampleRate && decoder.channels() == layout.channels;
        if (opened != AudioRangeDecoder::Result::Ok || !sameFormat) {
            job.rangeDone(opened == AudioRangeDecoder::Result::Cancelled ? opened : AudioRangeDecoder::Result::Failed);
            return;
        }
        job.decodeRange(decoder, index);
        return;
    }

    switch (opened) {
    case AudioRangeDecoder::Result::Ok: break;
    // A cancelled job reports nothing, since the source that cancelled it is waiting to drop it.
    case AudioRangeDecoder::Result::Cancelled: return;
    case AudioRangeDecoder::Result::NoAudio: job.finish(Status::Failed, NoteKind::NoSound); return;
    case AudioRangeDecoder::Result::Failed: job.finish(Status::Failed, NoteKind::Unreadable); return;
    }

    const int rate = decoder.sampleRate();
    // Frames are duration times rate: 2.5 s at 44100 Hz gives 110,250. A stream without a duration
    // gets -1.
    const qint64 totalFrames =
        decoder.durationNs() > 0 ? qint64(std::llround(double(decoder.durationNs()) * rate / 1e9)) : -1;
    const Layout layout = overviewLayout(rate, decoder.channels(), totalFrames);
    int workers = 1;
    if (totalFrames > 0) {
        const qint64 minRangeFrames = framesAt(MinRangeDuration, rate);
        // The division rounds up: 70 s with a minimum of 30 s asks for 3 workers, and 20 s for 1.
        // The job's maximum then caps the number.
        workers = int(std::clamp<qint64>((totalFrames + minRangeFrames - 1) / minRangeFrames, 1, job.maxWorkers));
        // With no more workers than buckets, no range comes out empty.
        workers = int(std::min<qint64>(workers, std::max<qint64>(layout.bucketCount, 1)));
    }
    {
        std::unique_lock lock(job.storeMutex);
        // The layout has to be in the store before another worker starts, because the workers read
        // it from there.
        job.peaks = Peaks(layout);
        job.totalFrames = totalFrames;
        job.duration = decoder.durationNs() > 0 ? decoder.durationNs() / 100 : 0;
    }
    {
        // The lock is held until the ranges and the count are complete, so a worker that starts
        // quickly waits in decodeRange until its own range is there.
        std::lock_guard lock(job.stateMutex);
        for (int i = 0; i < workers; ++i) {
            // Neighbours compute their common border with the same formula, which leaves no gap
            // and no overlap: 1000 buckets for 3 workers begin at 0, 333 and 666.
            const qint64 first = layout.bucketCount * i / workers;
            // The last range runs to the end of the stream, whatever the duration said; without a length,
            // the overview stops where its memory would run out.
            const qint64 maxBuckets = OverviewMaxBytes / (layout.lanes() * qint64(sizeof(Peak)));
            const qint64 end = i + 1 < workers ? layout.bucketCount * (i + 1) / workers
                                               : std::max(layout.bucketCount, maxBuckets);
            job.ranges.emplace_back(first, end);
        }
        job.rangesLeft = workers;
        for (int i = 1; i < workers; ++i)
            if (!job.spawnLocked(self, i)) {
                // Worker i and those after it will not report, so they are taken off the count. If
                // the third of 4 workers (i = 2) cannot start, 2 ranges remain to wait for;
                // otherwise the job would not finish.
                job.rangesLeft -= workers - i;
                job.partFailed = !job.cancel;
                break;
            }
    }
    job.notifier.notify(FormatNotice);
    job.decodeRange(decoder, 0);
}

void WaveformSource::Job::decodeRange(AudioRangeDecoder &decoder, int index)
{
    std::pair<qint64, qint64> range;
    bool lastRange = false;
    {
        std::lock_guard lock(stateMutex);
        range = ranges[size_t(index)];
        lastRange = index + 1 == int(ranges.size());
    }
    Layout layout;
    qint64 plannedBuckets = 0;
    {
        std::shared_lock lock(storeMutex);
        layout = peaks.layout();
        // At least 1, because the share of the first batch is divided by it.
        plannedBuckets = std::max<qint64>(layout.bucketCount, 1);
    }
    const qint64 startFrame = range.first * layout.framesPerBucket;
    // A single range that covers the whole stream needs no seek and reads on from where opening
    // left the decoder.
    if (index > 0 || !lastRange) {
        const gint64 stop = lastRange ? -1 : nsOfFrame(range.second * layout.framesPerBucket, layout.sampleRate) + StopMarginNs;
        if (!decoder.seek(nsOfFrame(startFrame, layout.sampleRate), stop)) {
            rangeDone(AudioRangeDecoder::Result::Failed);
            return;
        }
    }

    Accumulator accumulator(layout, range.first, range.second);
    QElapsedTimer sinceCommit;
    bool committed = false;
    // Decoding goes on outside the lock; only applying a finished batch holds it exclusively, so
    // readers drawing columns wait briefly.
    auto commit = [&] {
        Batch batch = accumulator.takePending();
        if (batch.empty())
            return;
        {
            std::unique_lock lock(storeMutex);
            peaks.apply(batch);
            // Whichever worker commits first sets the share: 50 buckets of a planned 1000 give
            // 0.05.
            if (++batches == 1)
                firstBatchShare = double(batch.indices.size()) / double(plannedBuckets);
        }
        notifier.notify(UpdateNotice);
        committed = true;
        sinceCommit.restart();
    };
    const AudioRangeDecoder::Result result = decoder.run([&](const float *frames, qint64 count, qint64 firstFrame) {
        accumulator.add(frames, count, firstFrame);
        // The timer has no start time before the first commit, so the flag is tested first and
        // sends that batch at once.
        if (accumulator.pendingBuckets() > 0 && (!committed || sinceCommit.elapsed() >= CommitIntervalMs))
            commit();
        // Returning false ends the run as soon as the range is full, before the margin past its
        // end is read out.
        return !accumulator.reachedEnd();
    });
    // After a failure the buckets decoded so far are still committed, so a damaged file shows what
    // could be read. After a cancel they are dropped.
    if (result != AudioRangeDecoder::Result::Cancelled) {
        accumulator.finish();
        commit();
    }
    rangeDone(result);
}

void WaveformSource::Job::rangeDone(AudioRangeDecoder::Result result)
{
    {
        // The failure is recorded and the count lowered under one lock, so exactly one worker sees
        // zero, and it sees the failures of the others.
        std::lock_guard lock(stateMutex);
        if (result != AudioRangeDecoder::Result::Ok && result != AudioRangeDecoder::Result::Cancelled)
            partFailed = true;
        if (--rangesLeft > 0)
            return;
    }
    if (cancel)
        return;
    bool failed = false;
    {
        std::lock_guard lock(stateMutex);
        failed = partFailed;
    }
    // The lock is shared because the workers are done writing; the UI thread can go on drawing
    // while the cache file is written.
    std::shared_lock lock(storeMutex);
    if (failed) {
        // Without a single known bucket the job has failed; with some, it is complete but carries
        // a note.
        const bool nothing = peaks.knownBuckets() == 0;
        lock.unlock();
        finish(nothing ? Status::Failed : Status::Complete,
               nothing ? NoteKind::Unreadable : NoteKind::PartlyUnreadable);
        return;
    }
    // A file that changed while it was read gets no cache entry: the entry would describe neither version.
    if (fileKey(fileName) == key) {
        CacheEntry entry;
        entry.layout = peaks.layout();
        entry.totalFrames = totalFrames;
        // The callback passes on the cancel flag, so that stop need not wait for a long write.
        writeCache(cacheFolder, key, entry, peaks.data(), [this] { return cancel.load(); });
    }
    lock.unlock();
    finish(Status::Complete, NoteKind::None);
}

void WaveformSource::Job::finish(Status finalStatus, NoteKind finalNote)
{
    {
        std::lock_guard lock(stateMutex);
        status = finalStatus;
        note = finalNote;
    }
    notifier.notify(UpdateNotice | FinishNotice);
}

// --- detail -----------------------------------------------------------------------------------------------

void WaveformSource::DetailJob::run(std::shared_ptr<DetailJob> self)
{
    ThreadMark mark;
    DetailJob &job = *self;
    // Done means that nothing more will come, not that the span was read: it is set after a failed
    // open or seek as well, so that a listener is not left waiting.
    auto end = [&job] {
        {
            std::unique_lock lock(job.storeMutex);
            job.done = true;
        }
        job.notifier.notify(UpdateNotice | FinishNotice);
    };
    AudioRangeDecoder decoder(job.fileName, &job.cancel);
    // The file must still have the format the overview was made with, because the layout's frame
    // numbers depend on it.
    if (decoder.open(PrerollTimeoutMs) != AudioRangeDecoder::Result::Ok || decoder.sampleRate() != job.layout.sampleRate
        || decoder.channels() != job.layout.channels) {
        if (!job.cancel)
            end();
        return;
    }
    const qint64 first = job.layout.firstFrame;
    const qint64 last = first + job.layout.bucketCount * job.layout.framesPerBucket;
    if (!decoder.seek(nsOfFrame(first, job.layout.sampleRate), nsOfFrame(last, job.layout.sampleRate) + StopMarginNs)) {
        end();
        return;
    }
    Accumulator accumulator(job.layout, 0, job.layout.bucketCount);
    QElapsedTimer sinceCommit;
    // The timer starts here, so the first batch also waits for the interval, unlike in the
    // overview.
    sinceCommit.start();
    auto commit = [&] {
        Batch batch = accumulator.takePending();
        if (batch.empty())
            return;
        {
            std::unique_lock lock(job.storeMutex);
            job.peaks.apply(batch);
        }
        job.notifier.notify(UpdateNotice);
        sinceCommit.restart();
    };
    const auto result = decoder.run([&](const float *frames, qint64 count, qint64 firstFrame) {
        accumulator.add(frames, count, firstFrame);
        if (sinceCommit.elapsed() >= CommitIntervalMs)
            commit();
        return !accumulator.reachedEnd();
    });
    // The thread that cancelled is waiting in a join and drops this job afterwards, so no notice
    // is sent.
    if (result == AudioRangeDecoder::Result::Cancelled)
        return;
    accumulator.finish();
    commit();
    end();
}

// --- the source on the UI thread --------------------------------------------------------------------------

WaveformSource::WaveformSource(QObject *parent)
    : QObject(parent)
    , m_cacheFolder(defaultCacheFolder())
    , m_maxWorkers(std::clamp(QThread::idealThreadCount(), 1, 4))
{
}

WaveformSource::~WaveformSource()
{
    // The threads post events to this object and have to be joined while it still exists.
    stop();
}

void WaveformSource::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
}

QString WaveformSource::cacheFolder() const
{
    return m_cacheFolder;
}

void WaveformSource::setMaxWorkers(int workers)
{
    // A running job keeps the number it was started with; the new one counts from the next start.
    m_maxWorkers = std::clamp(workers, 1, 16);
}

void WaveformSource::start(const QString &fileName)
{
    // This also clears m_fileName, so the new name is set after it.
    stop();
    m_fileName = fileName;
    auto job = std::make_shared<Job>();
    job->fileName = fileName;
    job->cacheFolder = m_cacheFolder;
    // The key is taken before decoding begins; rangeDone compares it with a fresh one to notice a
    // file that changed in between.
    job->key = fileKey(fileName);
    job->maxWorkers = m_maxWorkers;
    job->notifier.receiver = this;
    job->notifier.generation = ++m_generation;
    m_job = job;
    // spawnLocked needs this lock, and the new worker cannot change the job's state until the
    // fields below are set.
    std::lock_guard lock(job->stateMutex);
    job->rangesLeft = 1;
    if (!job->spawnLocked(job, 0)) {
        job->status = Status::Failed;
        job->note = NoteKind::Unreadable;
        // The failure goes out as an event like other results, so finished() comes after start has
        // returned.
        job->notifier.notify(FinishNotice);
    }
}

void WaveformSource::stop()
{
    // The detail goes first, as it is laid over the overview of the job that is dropped below.
    cancelDetail();
    ++m_generation;
    if (!m_job)
        return;
    m_job->cancel = true;
    std::vector<std::thread> threads;
    {
        // Under the lock no worker can start another after this.
        std::lock_guard lock(m_job->stateMutex);
        // The threads are moved out and joined without the lock: a worker takes stateMutex in
        // rangeDone on its way out, and joining under it would deadlock.
        threads.swap(m_job->threads);
    }
    for (std::thread &t : threads)
        if (t.joinable())
            t.join();
    m_job.reset();
    m_fileName.clear();
}

void WaveformSource::joinFinished()
{
    if (!m_job)
        return;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_job->stateMutex);
        // The job itself stays after this, because its store still serves columns; only the thread
        // handles are given up.
        threads.swap(m_job->threads);
    }
    // Every worker has passed its last use of the job: these joins wait only for the threads' exits.
    for (std::thread &t : threads)
        if (t.joinable())
            t.join();
}

bool WaveformSource::event(QEvent *event)
{
    if (event->type() != NoticeType)
        return QObject::event(event);
    const auto *notice = static_cast<NoticeEvent *>(event);
    if (notice->isDetail) {
        // The notice of a replaced or cancelled detail is swallowed; its generation no longer
        // matches.
        if (!m_detail || notice->generation != m_detail->notifier.generation)
            return true;
        // The bits are kept in a local, and m_detail is not touched after the first signal, so a
        // slot may cancel the detail or request another.
        const unsigned notices = m_detail->notifier.pending.exchange(0);
        if (notices & FinishNotice) {
            if (m_detail->thread.joinable())
                m_detail->thread.join();
        }
        if (notices & UpdateNotice)
            emit updated();
        if (notices & FinishNotice)
            emit detailFinished();
        return true;
    }
    if (!m_job || notice->generation != m_job->notifier.generation)
        return true;
    const unsigned notices = m_job->notifier.pending.exchange(0);
    // Joining comes before the signals, so a slot that starts another file from here finds these
    // threads already gone.
    if (notices & FinishNotice)
        joinFinished();
    if (notices & FormatNotice)
        emit formatKnown();
    if (notices & UpdateNotice)
        emit updated();
    if (notices & FinishNotice)
        emit finished();
    return true;
}

WaveformSource::Status WaveformSource::status() const
{
    if (!m_job)
        return Status::Idle;
    std::lock_guard lock(m_job->stateMutex);
    return m_job->status;
}

QString WaveformSource::note() const
{
    if (!m_job)
        return {};
    NoteKind kind;
    {
        std::lock_guard lock(m_job->stateMutex);
        kind = m_job->note;
    }
    switch (kind) {
    case NoteKind::None: return {};
    case NoteKind::NoSound: return Texts::waveformNoSound();
    case NoteKind::Unreadable: return Texts::waveformUnreadable();
    case NoteKind::PartlyUnreadable: return Texts::waveformPartlyUnreadable();
    }
    return {};
}

WaveformSource::Info WaveformSource::info() const
{
    Info result;
    if (!m_job)
        return result;
    std::shared_lock lock(m_job->storeMutex);
    const Layout &layout = m_job->peaks.layout();
    // Until the format is known the layout is not valid, and the caller gets an Info with its
    // default values.
    if (!layout.valid())
        return result;
    result.sampleRate = layout.sampleRate;
    result.channels = layout.channels;
    result.duration = m_job->duration;
    result.lanes = layout.lanes();
    result.mixedLane = layout.mixedLane();
    result.bucketDuration = timeOfFrame(layout.framesPerBucket, layout.sampleRate);
    result.overviewBytes = layout.bytes();
    return result;
}

double WaveformSource::progress() const
{
    if (!m_job)
        return 0;
    // A complete job counts as 1 even if some buckets stayed unknown, as in a file that was partly
    // unreadable.
    if (status() == Status::Complete)
        return 1;
    std::shared_lock lock(m_job->storeMutex);
    const qint64 count = m_job->peaks.layout().bucketCount;
    return count > 0 ? std::min(1.0, double(m_job->peaks.knownBuckets()) / double(count)) : 0;
}

bool WaveformSource::fromCache() const
{
    if (!m_job)
        return false;
    std::lock_guard lock(m_job->stateMutex);
    return m_job->fromCache;
}

std::vector<Column> WaveformSource::columns(REFERENCE_TIME t0, REFERENCE_TIME t1, int count, int lane) const
{
    // Without a job the caller still gets the number of columns it asked for, in their default
    // state; a negative count gives none.
    if (!m_job)
        return std::vector<Column>(size_t(std::max(count, 0)));
    std::vector<Column> out;
    {
        std::shared_lock lock(m_job->storeMutex);
        out = m_job->peaks.columns(t0, t1, count, lane, m_job->totalFrames);
    }
    if (!m_detail)
        return out;
    // The overview's lock has been released by now, so the two stores are read one after the
    // other.
    std::shared_lock lock(m_detail->storeMutex);
    const std::vector<Column> detail = m_detail->peaks.columns(t0, t1, count, lane, m_detail->endFrame);
    for (size_t c = 0; c < out.size() && c < detail.size(); ++c) {
        // At the detail's edges a column is only partly inside it: the overview's complete column is truer.
        if (detail[c].coverage == Coverage::Known
            || (detail[c].coverage == Coverage::Partial && out[c].coverage != Coverage::Known))
            out[c] = detail[c];
    }
    return out;
}

bool WaveformSource::requestDetail(REFERENCE_TIME t0, REFERENCE_TIME t1, int count)
{
    if (!m_job || count <= 0)
        return false;
    Layout overview;
    qint64 totalFrames = -1;
    {
        std::shared_lock lock(m_job->storeMutex);
        overview = m_job->peaks.layout();
        totalFrames = m_job->totalFrames;
    }
    if (!overview.valid())
        return false;
    t0 = std::max<REFERENCE_TIME>(t0, 0);
    if (t1 <= t0 || t1 - t0 > MaxDetailDuration)
        return false;
    // The range holds at least one frame, however short the time asked for.
    qint64 f0 = framesAt(t0, overview.sampleRate);
    // The frame that plays at t1 - 1 is the last one the range shows.
    qint64 f1 = std::max(framesAt(t1 - 1, overview.sampleRate) + 1, f0 + 1);
    // A range that begins past a known end is refused; with an unknown length it is left as it is.
    if (totalFrames > 0) {
        f1 = std::min(f1, totalFrames);
        if (f0 >= f1)
            return false;
    }
    const Layout layout = rangeLayout(overview.sampleRate, overview.channels, f0, f1 - f0, count, MaxDetailBuckets);
    // A detail has to be finer than the overview: against 512 frames a bucket, 256 is accepted and
    // 512 refused. The refusals up to here leave the present detail in place.
    if (layout.framesPerBucket >= overview.framesPerBucket)
        return false;

    cancelDetail();
    auto job = std::make_shared<DetailJob>();
    job->fileName = m_fileName;
    job->layout = layout;
    job->endFrame = totalFrames;
    // The empty store exists before the thread starts, so columns can read it at once and finds
    // the overview for what is not decoded yet.
    job->peaks = Peaks(layout);
    job->notifier.receiver = this;
    job->notifier.isDetail = true;
    job->notifier.generation = ++m_generation;
    try {
        job->thread = std::thread(&DetailJob::run, job);
    } catch (const std::system_error &) {
        return false;
    }
    // Stored only once the thread exists. Its notices cannot be handled earlier, because they are
    // delivered on this same thread after the call returns. If no thread could be made, the former
    // detail is gone as well.
    m_detail = job;
    return true;
}

void WaveformSource::cancelDetail()
{
    if (!m_detail)
        return;
    m_detail->cancel = true;
    // This waits until the decoder notices the cancel; no lock is held meanwhile, so the thread
    // can finish a commit it has begun.
    if (m_detail->thread.joinable())
        m_detail->thread.join();
    m_detail.reset();
}

REFERENCE_TIME WaveformSource::detailStart() const
{
    // The layout needs no lock, since it is set before the thread starts and not changed
    // afterwards.
    return m_detail ? timeOfFrame(m_detail->layout.firstFrame, m_detail->layout.sampleRate) : 0;
}

REFERENCE_TIME WaveformSource::detailEnd() const
{
    if (!m_detail)
        return 0;
    const Layout &l = m_detail->layout;
    qint64 end = l.firstFrame + l.bucketCount * l.framesPerBucket;
    // Whole buckets can reach past the file: 10 buckets of 64 frames from frame 1000 end at 1640,
    // which a file of 1600 frames cuts to 1600.
    if (m_detail->endFrame > 0)
        end = std::min(end, m_detail->endFrame);
    return timeOfFrame(end, l.sampleRate);
}

bool WaveformSource::detailComplete() const
{
    if (!m_detail)
        return false;
    std::shared_lock lock(m_detail->storeMutex);
    return m_detail->done;
}

int WaveformSource::decodesStarted() const
{
    return m_job ? m_job->decodes.load() : 0;
}

int WaveformSource::threadsAlive()
{
    // The count covers the decoding threads of all sources in the process, overview and detail
    // alike.
    return g_threadsAlive.load();
}

WaveformSource::Delivery WaveformSource::delivery() const
{
    Delivery d;
    if (!m_job)
        return d;
    std::shared_lock lock(m_job->storeMutex);
    // Both values are read under one lock, so the share belongs to the batches counted.
    d.batches = m_job->batches;
    d.firstBatchShare = m_job->firstBatchShare;
    return d;
}
