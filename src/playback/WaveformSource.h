#pragma once

#include "core/MediaTime.h"
#include "core/Waveform.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The waveform of one file, computed in the background. start() reads the overview from the cache when the
// file is known there; otherwise it decodes the file through GStreamer on pipelines of its own (not the
// player's), several ranges of the file at once, each from its own seek, where cores are free. The overview
// grows while they run and can be read at any time; when it is complete it goes to the cache and every thread
// has ended.
//
// The object lives on the UI thread and all its methods are called there. The decoding threads touch it
// only through the mutex-guarded peak stores and posted events, which become the signals below on the UI thread.
// stop() (and the destructor) cancels every decode and joins its threads before returning.
class WaveformSource : public QObject {
    Q_OBJECT

public:
    enum class Status {
        Idle,     // no file; after stop()
        Running,  // computing; the overview fills in
        Complete, // the whole overview is there (from the decode or the cache); nothing runs
        Failed,   // no overview: note() says why; nothing runs
    };

    // What start() found out about the sound.
    struct Info {
        int sampleRate = 0;
        int channels = 0;
        REFERENCE_TIME duration = 0; // 0 while not known
        int lanes = 0;               // one per channel, then the mix (mono: just the one)
        int mixedLane = 0;
        REFERENCE_TIME bucketDuration = 0; // the overview's resolution
        qint64 overviewBytes = 0;          // memory the overview's peaks take
    };

    explicit WaveformSource(QObject *parent = nullptr);
    ~WaveformSource() override;

    // The cache folder; by default defaultCacheFolder() (the user's cache folder). Empty: no cache.
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const;
    // Ranges decoded at once; by default min(4, QThread::idealThreadCount()). Applies from the next start().
    void setMaxWorkers(int workers);
    int maxWorkers() const { return m_maxWorkers; }

    // Stops what runs, then begins the overview of `fileName`.
    void start(const QString &fileName);
    // Cancels the overview and any detail decode, joins their threads and forgets the file (Status Idle).
    void stop();

    Status status() const;
    QString fileName() const { return m_fileName; }
    // A short text for the view when the overview is empty or has holes (no sound, unreadable); else empty.
    QString note() const;
    Info info() const;
    // Share of the overview's buckets that have arrived, 0 .. 1.
    double progress() const;
    bool fromCache() const;

    // Pixel columns for [t0, t1) in `count` columns of lane `lane` (see Waveform::Peaks::columns), from the
    // overview, and for the part a detail decode covers at a finer resolution, from that. Reads memory only.
    std::vector<Waveform::Column> columns(REFERENCE_TIME t0, REFERENCE_TIME t1, int count, int lane) const;

    // Begins a fresh decode of [t0, t1) at about `count` buckets or more (down to one sample each), for a view
    // zoomed in beyond the overview's resolution; replaces any earlier detail. False (nothing started) when the
    // overview's resolution is fine enough for it, the range is too long, or no file is open.
    bool requestDetail(REFERENCE_TIME t0, REFERENCE_TIME t1, int count);
    // Cancels the detail decode and drops its data.
    void cancelDetail();
    // The range the current detail covers (empty when there is none) and whether its decode has ended.
    REFERENCE_TIME detailStart() const;
    REFERENCE_TIME detailEnd() const;
    bool detailComplete() const;

    // Longest range a detail decode takes.
    static constexpr REFERENCE_TIME MaxDetailDuration = 60 * MediaTime::Second;

    // Diagnostics for tests and the benchmark: GStreamer pipelines built since the last start() (0 for an
    // overview read from the cache), decoding threads alive now in all sources of the process, and batches of
    // buckets that reached the overview with the share of the file the first one held.
    int decodesStarted() const;
    static int threadsAlive();
    struct Delivery {
        int batches = 0;
        double firstBatchShare = 0;
    };
    Delivery delivery() const;

signals:
    // The format and length are known (info() answers).
    void formatKnown();
    // More of the overview (or of the detail) has arrived. Posted at most every few tens of milliseconds.
    void updated();
    // The overview is Complete or Failed; no thread runs for it any more.
    void finished();
    // The detail decode has ended (complete, failed or cut short by the end of the file).
    void detailFinished();

protected:
    bool event(QEvent *event) override;

private:
    struct Job;
    struct DetailJob;
    void joinFinished();

    std::shared_ptr<Job> m_job;
    std::shared_ptr<DetailJob> m_detail;
    QString m_fileName;
    QString m_cacheFolder;
    int m_maxWorkers;
    quint64 m_generation = 0;
};
