// The waveform source on real GStreamer pipelines: the envelope is where the sound is whatever the number of
// ranges decoded at once, it arrives in batches, the cache is written and used (without a decode), a damaged
// cache is ignored, stop ends every thread, an unreadable file gives a note, and a detail decode reaches single
// samples.

#include "core/Texts.h"
#include "core/WaveformCache.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/ShapedVorbis.h"
#include "playback/WaveformSource.h"
#include "playback/gst/AudioRangeDecoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Waveform;

namespace {

constexpr REFERENCE_TIME Second = MediaTime::Second;
// At this rate the 100 s sample holds 2,205,000 frames, and a column of one second covers 22,050
// of them.
constexpr int BurstRate = 22050;
constexpr double BurstSeconds = 100;
// Left: a burst from 37 s to 38 s; right: from 81 s to 82 s; silence elsewhere.
float burstSample(qint64 frame, int channel)
{
    // Static, because the encoder asks for every sample one at a time and the shapes need building
    // only once. Each shape is asked for its own channel 0; the channel argument here only picks
    // which of the two answers.
    static const ShapedSample left = Shape::burst(BurstRate, 37, 38, 0.8f);
    static const ShapedSample right = Shape::burst(BurstRate, 81, 82, 0.8f, 660);
    return channel == 0 ? left(frame, 0) : right(frame, 0);
}

// Tells only that the job ended within the timeout. A failed job also gives true, so callers must
// check status() themselves. Call it after start().
bool waitFinished(WaveformSource &source, int timeoutMs = 60000)
{
    // A job can be over before the wait begins, as with the second source in rangesAgree(). A new
    // spy would miss a signal already delivered and run into the full timeout, so this case waits
    // briefly and ignores the result.
    if (source.status() == WaveformSource::Status::Complete || source.status() == WaveformSource::Status::Failed) {
        // The finished signal may still be on its way.
        QSignalSpy spy(&source, &WaveformSource::finished);
        spy.wait(200);
        return true;
    }
    QSignalSpy spy(&source, &WaveformSource::finished);
    return spy.wait(timeoutMs);
}

// The distance from silence in either direction: a column from -0.8 to 0.7 gives 0.8.
float maxAbs(const Column &c)
{
    return std::max(std::abs(c.min), std::abs(c.max));
}

// False when the program cannot be started, crashes, returns a code other than 0 or needs more
// than 60 s. The tests turn that into a skip, so a machine without ffmpeg does not fail.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The tests share three sample files, which are written once and must not be changed by a test;
// one that needs a different file works on a copy. Each test makes its own sources.
class TestWaveformSource : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before everything else, and init() before every test function and
    // again before every data row.
    void initTestCase();
    void init();
    void envelope_data();
    void envelope();
    void rangesAgree();
    void ramp();
    void progressive();
    void cacheWrittenAndUsed();
    void changedFileDecodedAgain();
    void damagedCacheIgnored();
    void stopDuringComputation_data();
    void stopDuringComputation();
    void destroyDuringComputation();
    void unreadable_data();
    void unreadable();
    void noSound();
    void codecs_data();
    void codecs();
    void videoNeverDecoded_data();
    void videoNeverDecoded();
    void detail();
    void detailRefused_data();
    void detailRefused();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString cacheFolder() const { return defaultCacheFolder(); }
    // Holds every generated file and the test's cache, and removes them all when the test object
    // goes.
    QTemporaryDir m_dir;
    // Stereo, 100 s, with one burst per channel at different times, so that a swapped channel or a
    // shifted range shows.
    QString m_burst;
    // Mono, 20 s, rising steadily to 0.8, so that the level of a column tells its position.
    QString m_ramp;
    // Mono, 900 s: long enough that a decode is normally still running when a test stops or
    // destroys the source.
    QString m_long;
};

void TestWaveformSource::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Never the user's own cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path(QStringLiteral("xdg-cache"))));
    // Guards the user's files: init() deletes this folder with all its contents. If the
    // redirection did not take effect, the failure here keeps Qt Test from going on to init() and
    // the tests.
    QVERIFY(cacheFolder().startsWith(m_dir.path()));

    QString error;
    m_burst = path(QStringLiteral("burst.ogg"));
    QVERIFY2(writeShapedVorbis(m_burst, BurstRate, 2, BurstSeconds, burstSample, 0.4f, &error), qPrintable(error));
    m_ramp = path(QStringLiteral("ramp.ogg"));
    QVERIFY2(writeShapedVorbis(m_ramp, 8000, 1, 20, Shape::ramp(8000, 20, 0.8f), 0.4f, &error), qPrintable(error));
    m_long = path(QStringLiteral("long.ogg"));
    QVERIFY2(writeShapedVorbis(m_long, 8000, 1, 900, Shape::ramp(8000, 900, 0.5f), -0.1f, &error), qPrintable(error));
}

void TestWaveformSource::init()
{
    // The tests share their sample files, so an entry left by one test or row would spare the next
    // one its decode and upset the checks on decodesStarted().
    QDir(cacheFolder()).removeRecursively();
    // The count is static and covers all sources, so a thread that outlives its test is caught
    // before the next one starts.
    QCOMPARE(WaveformSource::threadsAlive(), 0);
}

void TestWaveformSource::envelope_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one range") << 1;
    QTest::newRow("two ranges") << 2;
    QTest::newRow("four ranges") << 4;
}

void TestWaveformSource::envelope()
{
    QFETCH(int, workers);
    WaveformSource source;
    source.setMaxWorkers(workers);
    source.start(m_burst);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Complete);
    QVERIFY(source.note().isEmpty());
    QCOMPARE(source.progress(), 1.0);
    // One decode per range. This holds only because init() emptied the cache before this row; with
    // the entry of the row before, the count would be 0, as cacheWrittenAndUsed() shows.
    QCOMPARE(source.decodesStarted(), workers); // 100 s make four ranges of at least 30 s... at most
    QCOMPARE(WaveformSource::threadsAlive(), 0);

    const WaveformSource::Info info = source.info();
    QCOMPARE(info.sampleRate, BurstRate);
    QCOMPARE(info.channels, 2);
    // Left, right and the mix of both. A mono file has a single lane, see ramp().
    QCOMPARE(info.lanes, 3);
    // BurstSeconds is a double, so the product is cast back to whole time units before the
    // comparison. The length may be off by up to 10 ms.
    QVERIFY(std::abs(info.duration - REFERENCE_TIME(BurstSeconds * Second)) < Second / 100);

    // One column a second.
    const auto left = source.columns(0, 100 * Second, 100, 0);
    const auto right = source.columns(0, 100 * Second, 100, 1);
    const auto mixed = source.columns(0, 100 * Second, 100, info.mixedLane);
    for (int c = 0; c < 100; ++c) {
        // Silence counts as known too: a decoded quiet column differs from one for which there is
        // no data.
        QCOMPARE(left[size_t(c)].coverage, Coverage::Known);
        QCOMPARE(mixed[size_t(c)].coverage, Coverage::Known);
        // Vorbis smears a block's worth of sound into the neighbouring columns.
        const bool nearLeft = c >= 36 && c <= 38, nearRight = c >= 80 && c <= 82;
        // The burst fills column 37 alone; 36 and 38 are excused for the smearing. The other 97
        // columns of the channel must be silent, which includes the time of the other channel's
        // burst.
        if (!nearLeft)
            QVERIFY2(maxAbs(left[size_t(c)]) < 0.01f, qPrintable(QString::number(c)));
        if (!nearRight)
            QVERIFY2(maxAbs(right[size_t(c)]) < 0.01f, qPrintable(QString::number(c)));
        // Away from both bursts the average level must be low as well, not just the peaks.
        if (!nearLeft && !nearRight)
            QVERIFY(left[size_t(c)].rms < 0.005f && right[size_t(c)].rms < 0.005f);
    }
    // The burst has a peak of 0.8; the limit of 0.7 leaves room for the loss in coding.
    QVERIFY(left[37].max > 0.7f && left[37].min < -0.7f);
    // A sine with a peak of 0.8 has an rms of 0.8 / 1.414 = 0.566, so values from about 0.516 to
    // 0.616 pass.
    QVERIFY(std::abs(left[37].rms - 0.8f / std::sqrt(2.0f)) < 0.05f);
    QVERIFY(right[81].max > 0.7f && right[81].min < -0.7f);
    // The mix holds each channel at half its level.
    QVERIFY(mixed[37].max > 0.35f && mixed[37].max < 0.45f);
    QVERIFY(mixed[81].max > 0.35f && mixed[81].max < 0.45f);

    // Past the end there is nothing.
    const auto beyond = source.columns(100 * Second, 110 * Second, 10, 0);
    // Only the last column, 109 s to 110 s, is checked. The first one touches the end of the file,
    // and the length is only known to within 10 ms.
    QCOMPARE(beyond.back().coverage, Coverage::Outside);
}

void TestWaveformSource::rangesAgree()
{
    // Ranges decoded from their own seeks meet where one decode of the whole file would have them.
    WaveformSource one;
    one.setMaxWorkers(1);
    // Both sources read the same file at the same time. They are kept off the default cache
    // folder, since a result shared through it would compare a decode with its own copy.
    one.setCacheFolder(QString());
    one.start(m_burst);
    WaveformSource four;
    four.setMaxWorkers(4);
    four.setCacheFolder(QString());
    four.start(m_burst);
    // The event loop run here serves both sources, so the second may well be finished when its
    // turn comes; waitFinished() allows for that.
    QVERIFY(waitFinished(one));
    QVERIFY(waitFinished(four));
    // Makes sure there are seams to look at. With a single range the comparison below would prove
    // nothing.
    QCOMPARE(four.decodesStarted(), 4);
    const int count = 4000; // 25 ms a column
    for (int lane = 0; lane < 3; ++lane) {
        const auto a = one.columns(0, 100 * Second, count, lane);
        const auto b = four.columns(0, 100 * Second, count, lane);
        for (int c = 0; c < count; ++c) {
            QCOMPARE(b[size_t(c)].coverage, a[size_t(c)].coverage);
            // Decodes that start at different places need not agree to the last bit, hence the
            // 0.02. A range put in the wrong place would miss by far more at the edge of a burst,
            // up to 0.8.
            QVERIFY2(std::abs(a[size_t(c)].max - b[size_t(c)].max) < 0.02f
                         && std::abs(a[size_t(c)].min - b[size_t(c)].min) < 0.02f,
                     qPrintable(QStringLiteral("lane %1 column %2").arg(lane).arg(c)));
        }
    }
}

void TestWaveformSource::ramp()
{
    WaveformSource source;
    source.start(m_ramp);
    QVERIFY(waitFinished(source));
    // With one channel there is no separate mix.
    QCOMPARE(source.info().lanes, 1);
    // The same envelope at two zoom levels: columns of 1 s and of 100 ms.
    for (int count : {20, 200}) {
        const auto cols = source.columns(0, 20 * Second, count, 0);
        for (int c = 0; c < count; ++c) {
            const float expected = 0.8f * float(c + 1) / float(count); // the loudest sample is at the column's end
            // The tolerance is a fixed 0.04 plus the rise over one column: 0.08 in all for 20
            // columns, 0.044 for 200. For example, column 9 of 20 ends at half the file, so 0.4 is
            // expected there and 0.32 to 0.48 passes.
            QVERIFY2(std::abs(cols[size_t(c)].max - expected) < 0.04f + 0.8f / float(count),
                     qPrintable(QStringLiteral("%1 columns, column %2: %3, expected %4")
                                    .arg(count).arg(c).arg(cols[size_t(c)].max).arg(expected)));
        }
    }
}

// Checks the order in which a listener hears of a job: the format, then columns while the job
// runs, then the end.
void TestWaveformSource::progressive()
{
    WaveformSource source;
    source.setMaxWorkers(1);
    QSignalSpy format(&source, &WaveformSource::formatKnown);
    QSignalSpy updates(&source, &WaveformSource::updated);
    QSignalSpy finished(&source, &WaveformSource::finished);
    bool formatFirst = false;
    // Connected after the spies, and slots run in the order of their connection. So the spy has
    // already counted the update being handled, and the first one is seen as a count of 1.
    connect(&source, &WaveformSource::updated, this, [&] {
        if (updates.count() == 1)
            formatFirst = format.count() == 1 && finished.isEmpty();
    });
    source.start(m_long);
    // The spy exists since before start(), so the signal cannot be missed and waitFinished() is
    // not needed.
    QVERIFY(finished.wait(60000));
    QVERIFY(formatFirst);
    QVERIFY(updates.count() >= 1);
    // The batches are counted by the source itself; of the updated signal the test asks only that
    // it came at least once.
    const WaveformSource::Delivery delivery = source.delivery();
    // The first batch goes out with the first decoded buffer, long before the rest.
    QVERIFY2(delivery.batches >= 2, qPrintable(QString::number(delivery.batches)));
    QVERIFY2(delivery.firstBatchShare < 0.05, qPrintable(QString::number(delivery.firstBatchShare)));
}

void TestWaveformSource::cacheWrittenAndUsed()
{
    std::vector<Column> first;
    {
        // The block destroys the first source before the second is made, so that the second can
        // have its columns only from the file on disk.
        WaveformSource source;
        // Without a call to setCacheFolder() a source uses the default folder, the one init()
        // empties.
        QCOMPARE(source.cacheFolder(), cacheFolder());
        source.start(m_burst);
        QVERIFY(waitFinished(source));
        QVERIFY(!source.fromCache());
        QVERIFY(source.decodesStarted() > 0);
        first = source.columns(0, 100 * Second, 1000, 0);
    }
    QVERIFY(QFileInfo(cacheFilePath(cacheFolder(), fileKey(m_burst))).isFile());

    WaveformSource again;
    QSignalSpy format(&again, &WaveformSource::formatKnown);
    again.start(m_burst);
    QVERIFY(waitFinished(again));
    QCOMPARE(again.status(), WaveformSource::Status::Complete);
    QVERIFY(again.fromCache());
    QCOMPARE(again.decodesStarted(), 0);
    // A cache hit announces the format exactly once, so a listener need not know where the columns
    // come from.
    QCOMPARE(format.count(), 1);
    QCOMPARE(again.info().sampleRate, BurstRate);
    QCOMPARE(again.progress(), 1.0);
    const auto second = again.columns(0, 100 * Second, 1000, 0);
    // Unlike in rangesAgree() there is no tolerance beyond QCOMPARE's own for floating-point
    // values: the cache has to give back what was computed, not something near it.
    for (size_t c = 0; c < first.size(); ++c) {
        QCOMPARE(second[c].coverage, first[c].coverage);
        QCOMPARE(second[c].min, first[c].min);
        QCOMPARE(second[c].max, first[c].max);
        QCOMPARE(second[c].rms, first[c].rms);
    }
    QCOMPARE(WaveformSource::threadsAlive(), 0);
}

void TestWaveformSource::changedFileDecodedAgain()
{
    const QString copy = path(QStringLiteral("changed.ogg"));
    // QFile::copy() refuses to overwrite. The test works on a copy so that the shared ramp file
    // keeps its time.
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_ramp, copy));
    {
        WaveformSource source;
        source.start(copy);
        QVERIFY(waitFinished(source));
        QVERIFY(source.decodesStarted() > 0);
    }
    QFile f(copy);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The file must be open for its time to be set. Bytes and size stay as they were, so the
    // second decode shows that the modification time alone is enough to make an entry stale.
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    f.close();
    WaveformSource source;
    source.start(copy);
    QVERIFY(waitFinished(source));
    QVERIFY(!source.fromCache());
    QVERIFY(source.decodesStarted() > 0);
}

void TestWaveformSource::damagedCacheIgnored()
{
    {
        WaveformSource source;
        source.start(m_burst);
        QVERIFY(waitFinished(source));
    }
    const QString entry = cacheFilePath(cacheFolder(), fileKey(m_burst));
    QFile file(entry);
    // ReadWrite keeps the contents; WriteOnly would cut the entry to nothing and test a different
    // kind of damage.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Overwriting six bytes in the middle leaves the size unchanged, so the length of the entry
    // cannot give the damage away.
    QVERIFY(file.seek(file.size() / 2));
    QVERIFY(file.write("damage") == 6);
    file.close();

    WaveformSource source;
    source.start(m_burst);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Complete);
    QVERIFY(!source.fromCache());
    QVERIFY(source.decodesStarted() > 0);
    // The columns come from the new decode and show the burst, so the bad entry left no trace in
    // them.
    QVERIFY(source.columns(37 * Second, 38 * Second, 1, 0)[0].max > 0.7f);
    // It was written again, whole.
    CacheEntry cached;
    std::vector<Peak> peaks;
    // Read straight after the end of the job, without another wait: the new entry has to be in
    // place by the time the job is seen as finished.
    QVERIFY(readCache(cacheFolder(), fileKey(m_burst), &cached, &peaks));
}

void TestWaveformSource::stopDuringComputation_data()
{
    QTest::addColumn<bool>("afterFirstColumns");
    QTest::addColumn<int>("workers");
    // In the "at once" rows stop() follows start() without the event loop running in between; in
    // the others a first update has been handled.
    QTest::newRow("at once, one range") << false << 1;
    QTest::newRow("at once, four ranges") << false << 4;
    QTest::newRow("after the first columns, one range") << true << 1;
    QTest::newRow("after the first columns, four ranges") << true << 4;
}

void TestWaveformSource::stopDuringComputation()
{
    QFETCH(bool, afterFirstColumns);
    QFETCH(int, workers);
    WaveformSource source;
    source.setMaxWorkers(workers);
    source.setCacheFolder(QString());
    QSignalSpy updates(&source, &WaveformSource::updated);
    QSignalSpy finished(&source, &WaveformSource::finished);
    source.start(m_long);
    if (afterFirstColumns) {
        QVERIFY(updates.wait(30000));
        // On a fast machine the job may be over by the time the first update is handled. Then
        // there is nothing left to stop, which is no failure of the source.
        if (source.status() != WaveformSource::Status::Running)
            QSKIP("the whole file was decoded before the first columns were handled");
        QVERIFY(source.progress() < 1.0);
    }
    // In the "at once" rows this also shows that start() sets the status before it returns.
    QCOMPARE(source.status(), WaveformSource::Status::Running);
    source.stop();
    // Checked with no event loop in between: stop() returns only when the threads have ended, not
    // when they have merely been asked to.
    QCOMPARE(WaveformSource::threadsAlive(), 0);
    QCOMPARE(source.status(), WaveformSource::Status::Idle);
    QCOMPARE(source.progress(), 0.0);
    // Stopping drops the columns already delivered as well; even the start of the file reads as
    // outside.
    QVERIFY(source.columns(0, 900 * Second, 10, 0)[0].coverage == Coverage::Outside);
    // Nothing of the stopped job reaches the program any more.
    const int seen = int(updates.count());
    // Runs the event loop, so that any signal still queued when stop() was called would be
    // delivered now and counted.
    QTest::qWait(100);
    QCOMPARE(int(updates.count()), seen);
    QVERIFY(finished.isEmpty());
    // init() emptied this folder, so anything in it now would come from the stopped job. An
    // unfinished envelope must not be kept as if it were whole.
    QVERIFY(!QDir(cacheFolder()).exists() || QDir(cacheFolder()).isEmpty());

    // The source is usable again.
    source.start(m_ramp);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Complete);
}

void TestWaveformSource::destroyDuringComputation()
{
    // Held by pointer so that the destructor runs at a chosen moment, with its effect checked
    // right after.
    auto source = std::make_unique<WaveformSource>();
    QSignalSpy updates(source.get(), &WaveformSource::updated);
    source->start(m_long);
    // Waits for a first batch, so the threads have been started and have delivered something
    // before the source goes.
    QVERIFY(updates.wait(30000));
    // The destructor has to wait for the threads, just as stop() does; the count on the next line
    // is read at once.
    source.reset();
    QCOMPARE(WaveformSource::threadsAlive(), 0);
}

// The first two kinds are made by the test itself. The others are passed on to writeDamagedOgg(),
// so their names must be ones it knows.
void TestWaveformSource::unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("directory") << QStringLiteral("directory");
    QTest::newRow("empty") << QStringLiteral("empty");
    QTest::newRow("text") << QStringLiteral("text");
    QTest::newRow("headers cut short") << QStringLiteral("inside-headers");
    QTest::newRow("headers only") << QStringLiteral("headers-only");
}

void TestWaveformSource::unreadable()
{
    QFETCH(QString, kind);
    QString file = path(QStringLiteral("bad-") + kind + QStringLiteral(".ogg"));
    if (kind == QLatin1String("missing")) {
        QFile::remove(file);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QString error;
        // The damaged files are derived from the ramp sample, which is itself only read.
        QVERIFY2(writeDamagedOgg(m_ramp, kind, file, &error), qPrintable(error));
    }
    WaveformSource source;
    source.start(file);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Failed);
    // "headers only" plays as an empty stream: either way there is no sound to draw.
    QVERIFY2(source.note() == Texts::waveformUnreadable() || source.note() == Texts::waveformNoSound(),
             qPrintable(source.note()));
    // The comparison above would also hold if both the note and the text were empty; a failure
    // must say something.
    QVERIFY(!source.note().isEmpty());
    // A failed source can still be asked for columns; it answers with columns that hold no data.
    for (const Column &c : source.columns(0, 20 * Second, 50, 0))
        QVERIFY(!c.hasData());
    QCOMPARE(WaveformSource::threadsAlive(), 0);
    // A failure leaves no entry, so the file is tried afresh the next time.
    QVERIFY(!QDir(cacheFolder()).exists() || QDir(cacheFolder()).isEmpty());
}

void TestWaveformSource::noSound()
{
    const QString file = path(QStringLiteral("picture-only.ogv"));
    // Makes two seconds of picture with no audio stream. The build of ffmpeg may lack the Theora
    // encoder, hence the skip.
    if (!runTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=64x48:rate=10:duration=2"), QStringLiteral("-c:v"), QStringLiteral("libtheora"), file}))
        QSKIP("ffmpeg cannot make a Theora file here");
    WaveformSource source;
    source.start(file);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Failed);
    // The file can be read and merely has no sound, so here only the one note is right, whereas
    // unreadable() accepts either.
    QCOMPARE(source.note(), Texts::waveformNoSound());
    QCOMPARE(WaveformSource::threadsAlive(), 0);
}

void TestWaveformSource::codecs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("maker"); // empty: a committed sample
    // If the variable is not set, the path begins at /ogm/ and the rows with committed samples
    // fail rather than being skipped.
    const QString fixtures = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/");
    QTest::newRow("OGM with Vorbis and video") << fixtures + QStringLiteral("xvid-vorbis-text.ogm") << QString();
    QTest::newRow("OGM with MP3") << fixtures + QStringLiteral("xvid-mp3.ogm") << QString();
    QTest::newRow("OGM with AC3") << fixtures + QStringLiteral("xvid-ac3.ogm") << QString();
    QTest::newRow("OGM with PCM only") << fixtures + QStringLiteral("pcm-audio-only.ogm") << QString();
    QTest::newRow("Opus") << QStringLiteral("tone.opus") << QStringLiteral("libopus");
    QTest::newRow("FLAC in Ogg") << QStringLiteral("tone.oga") << QStringLiteral("flac");
}

void TestWaveformSource::codecs()
{
    QFETCH(QString, file);
    QFETCH(QString, maker);
    if (!maker.isEmpty()) {
        file = path(file);
        // A file that is already there is used as it is; ffmpeg runs only when it is missing, and
        // only a failed run skips the row.
        if (!QFileInfo::exists(file)
            && !runTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:sample_rate=48000:duration=5"), QStringLiteral("-c:a"), maker,
                         QStringLiteral("-f"), QStringLiteral("ogg"), file}))
            QSKIP("ffmpeg cannot make this file here");
    }
    WaveformSource source;
    source.start(file);
    QVERIFY(waitFinished(source));
    QCOMPARE(source.status(), WaveformSource::Status::Complete);
    QVERIFY(source.note().isEmpty());
    const WaveformSource::Info info = source.info();
    // Also keeps the quarter points below apart; a length of 0 would leave an empty range.
    QVERIFY(info.duration > Second);
    // A steady tone: every column of the middle half is loud. (The MP3 sample's granules claim twice the time
    // its samples fill, so its columns are partly covered: the sound sits where the player plays it.)
    const auto cols = source.columns(info.duration / 4, info.duration * 3 / 4, 20, info.mixedLane);
    for (const Column &c : cols) {
        // Asks for data and not for Coverage::Known, since partly covered columns are allowed
        // here. The rms limit below keeps a lone click from passing for a tone.
        QVERIFY(c.hasData());
        QVERIFY2(c.max > 0.05f && c.rms > 0.03f, qPrintable(QString::number(c.max)));
    }
}

void TestWaveformSource::videoNeverDecoded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("theora"); // made here with ffmpeg; else a committed sample
    const QString fixtures = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/");
    QTest::newRow("OGM: XviD and Vorbis, with text") << fixtures + QStringLiteral("xvid-vorbis-text.ogm") << false;
    QTest::newRow("OGM: XviD and MP3") << fixtures + QStringLiteral("xvid-mp3.ogm") << false;
    QTest::newRow("Theora and Vorbis") << QStringLiteral("picture-and-sound.ogv") << true;
}

void TestWaveformSource::videoNeverDecoded()
{
    // The overview of a video costs its sound's decode and the demuxer's reading, not a picture's decode:
    // the pipeline holds an audio decoder and no element for video.
    QFETCH(QString, file);
    QFETCH(bool, theora);
    if (theora) {
        file = path(file);
        // Two generated inputs of 3 s each, a picture and a tone, are joined into one file.
        if (!runTool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                      QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=10:duration=3"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3"), QStringLiteral("-c:v"),
                      QStringLiteral("libtheora"), QStringLiteral("-c:a"), QStringLiteral("libvorbis"), file}))
            QSKIP("ffmpeg cannot make a Theora file here");
    }
    // The decoder is run directly, as the test needs to ask it which elements its pipeline holds.
    QuorvaneGst::AudioRangeDecoder decoder(file, nullptr);
    QCOMPARE(decoder.open(15000), QuorvaneGst::AudioRangeDecoder::Result::Ok);
    qint64 frames = 0;
    QCOMPARE(decoder.run([&](const float *, qint64 count, qint64) {
        frames += count;
        return true;
    }),
             QuorvaneGst::AudioRangeDecoder::Result::Ok);
    // More than one second of sound came through, so the classes below belong to a pipeline that
    // really decoded.
    QVERIFY(frames > decoder.sampleRate());
    const QStringList classes = decoder.elementClasses();
    // The filter looks for part of a name, so "Codec/Decoder/Audio" matches. The search for
    // "Video" below likewise finds any kind of video element, not only decoders.
    QVERIFY2(classes.filter(QStringLiteral("Decoder/Audio")).size() == 1, qPrintable(classes.join(QLatin1String(", "))));
    QVERIFY2(classes.filter(QStringLiteral("Video")).isEmpty(), qPrintable(classes.join(QLatin1String(", "))));
}

void TestWaveformSource::detail()
{
    WaveformSource source;
    source.start(m_burst);
    QVERIFY(waitFinished(source));
    QSignalSpy detailDone(&source, &WaveformSource::detailFinished);
    // 10 ms of the burst (220 frames) over 1000 columns: single samples, each over four or five columns.
    const REFERENCE_TIME t0 = 37 * Second + Second / 2, t1 = t0 + Second / 100;
    // Accepted because the columns, 10 µs each, are far finer than the overview; detailRefused()
    // holds the opposite cases.
    QVERIFY(source.requestDetail(t0, t1, 1000));
    QVERIFY(detailDone.wait(30000));
    QVERIFY(source.detailComplete());
    // The decoded stretch may be larger than the one asked for, but must cover it.
    QVERIFY(source.detailStart() <= t0 && source.detailEnd() >= t1);
    QCOMPARE(WaveformSource::threadsAlive(), 0);

    const auto cols = source.columns(t0, t1, 1000, 0);
    int positive = 0, negative = 0, signChanges = 0;
    for (size_t c = 0; c < cols.size(); ++c) {
        QCOMPARE(cols[c].coverage, Coverage::Known);
        // A column is narrower than a sample here, so its minimum and maximum are the same value.
        QCOMPARE(cols[c].min, cols[c].max); // one sample
        positive += cols[c].max > 0.5f ? 1 : 0;
        negative += cols[c].max < -0.5f ? 1 : 0;
        if (c > 0 && (cols[c].max > 0) != (cols[c - 1].max > 0))
            ++signChanges;
    }
    // A sine with a peak of 0.8 is above 0.5 for about 28 % of its period, so some 285 of the 1000
    // columns are expected on each side; 100 is a loose lower limit.
    QVERIFY(positive > 100 && negative > 100);
    // 440 Hz for 10 ms: 4.4 periods, 8 or 9 zero crossings.
    QVERIFY2(signChanges >= 8 && signChanges <= 10, qPrintable(QString::number(signChanges)));
    // The overview alone shows one bucket (56 frames) over many columns.
    source.cancelDetail();
    const auto coarse = source.columns(t0, t1, 1000, 0);
    // One period of 440 Hz is about 50 frames at this rate, so a bucket of 56 holds a whole swing
    // and its minimum and maximum must differ.
    QVERIFY(coarse[0].min < coarse[0].max);
}

void TestWaveformSource::detailRefused_data()
{
    // Qt Test wants each value to have exactly the type of its column, hence the casts in the
    // rows.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("count");
    // 100 ms a column is 2205 frames, many times the 56 of an overview bucket, so a detail would
    // add nothing.
    QTest::newRow("the overview is fine enough") << qint64(0) << qint64(100 * Second) << 1000;
    // With a million columns each takes 61 µs, little more than one frame. That is fine enough to
    // call for a detail, so only the length is a reason to refuse.
    QTest::newRow("longer than a detail takes") << qint64(0) << qint64(61 * Second) << 1'000'000;
    QTest::newRow("empty range") << qint64(5 * Second) << qint64(5 * Second) << 100;
    // 1 ms a column is about 22 frames, finer than a bucket, so only the position, beyond the 100
    // s of the file, is a reason to refuse.
    QTest::newRow("past the end") << qint64(200 * Second) << qint64(201 * Second) << 1000;
}

void TestWaveformSource::detailRefused()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, count);
    WaveformSource source;
    QVERIFY(!source.requestDetail(0, Second, 1000)); // no file
    source.start(m_burst);
    QVERIFY(waitFinished(source));
    QVERIFY(!source.requestDetail(from, to, count));
    // Read at once after the refusal: a refused request must not have started a thread.
    QCOMPARE(WaveformSource::threadsAlive(), 0);
}

// No window system is needed, but the application object is: waiting for signals depends on its
// event loop.
QTEST_GUILESS_MAIN(TestWaveformSource)
#include "tst_waveformsource.moc"
