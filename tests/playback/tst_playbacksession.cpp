// The playback commands on a real GStreamer graph, against a recording window.

#include "core/EditState.h"
#include "core/Error.h"
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "playback/PlaybackGraph.h"
#include "playback/PlaybackSession.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

using TestSupport::spinEventLoop;
using TestSupport::waitUntil;

// The main window as the playback commands see it: records every call, and runs Stop and Close the way
// the command model does (list-level rule, then the command's own rule, then the handler).
class RecordingView : public QObject, public IPlaybackView {
    Q_OBJECT
public:
    explicit RecordingView(TEditState &state)
        : m_state(state)
    {
    }
    void setSession(PlaybackSession *session) { m_session = session; }

    QString fileName;
    QStringList calls;
    QString caption = Texts::title();
    bool timerEnabled = false;
    bool trackEnabled = false;
    int stopRuns = 0;
    int closeRuns = 0;
    int eventsReceived = 0;

    QString openFileName() const override { return fileName; }
    void setCaption(const QString &text) override
    {
        caption = text;
        calls << QStringLiteral("caption ") + text;
    }
    void setTrackPositionSilently(int position) override { calls << QStringLiteral("position %1").arg(position); }
    void setTrackMax(int maximum) override { calls << QStringLiteral("max %1").arg(maximum); }
    void setTrackSelStart(int position) override { calls << QStringLiteral("selstart %1").arg(position); }
    void setTrackSelEnd(int position) override { calls << QStringLiteral("selend %1").arg(position); }
    void setTrackEnabled(bool enabled) override
    {
        trackEnabled = enabled;
        calls << QStringLiteral("enabled %1").arg(enabled);
    }
    void focusTrack() override { calls << QStringLiteral("focus"); }
    void setPositionTimerEnabled(bool enabled) override { timerEnabled = enabled; }

    void executeStop() override
    {
        if (!m_state.OggActionListUpdate() || !m_state.StopUpdate())
            return;
        ++stopRuns;
        m_session->StopExecute();
    }
    void executeClose() override
    {
        if (!m_state.CloseUpdate())
            return;
        ++closeRuns;
        m_session->CloseExecute();
    }
    // Play as the command model runs it.
    void executePlay()
    {
        if (m_state.OggActionListUpdate() && m_state.PlayUpdate())
            m_session->PlayExecute();
    }
    QObject *eventReceiver() override { return this; }

signals:
    void playbackEventHandled();

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != PlaybackEventType)
            return QObject::event(e);
        ++eventsReceived;
        m_session->PlaybackEvent();
        emit playbackEventHandled();
        return true;
    }

private:
    TEditState &m_state;
    PlaybackSession *m_session = nullptr;
};

class TestPlaybackSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openShowsFilePausedAtStart_data();
    void openShowsFilePausedAtStart();
    void playAdvancesInRealTime();
    void stopPausesAndPlayResumes();
    void nextStepsByPrecision();
    void seekBetweenPagesLandsOnTarget();
    void captureStartingLateCountsFromZero();
    void endOfStream_data();
    void endOfStream();
    void refusedFile_data();
    void refusedFile();
    void truncatedInTheAudioPlaysWhatIsThere();
    void openWhilePlayingReleasesFirst();
    void staleEventDoesNothing_data();
    void staleEventDoesNothing();
    void unusualFileNames_data();
    void unusualFileNames();

private:
    QString makeFile(const QString &name, double seconds);

    QTemporaryDir m_dir;
    QString m_short;  // 1.5 s
    QString m_long;   // 59.5 s
    QString m_second; // 4 s
    TEditState m_state;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<PlaybackSession> m_session;
};

QString TestPlaybackSession::makeFile(const QString &name, double seconds)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!writeVorbisFixture(path, 8000, 1, seconds, {}, &error))
        qFatal("cannot write fixture %s: %s", qPrintable(path), qPrintable(error));
    return path;
}

void TestPlaybackSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_short = makeFile(QStringLiteral("short.ogg"), 1.5);
    m_long = makeFile(QStringLiteral("long.ogg"), 59.5);
    m_second = makeFile(QStringLiteral("second.ogg"), 4.0);
}

void TestPlaybackSession::init()
{
    m_state = TEditState();
    m_view = std::make_unique<RecordingView>(m_state);
    m_session = std::make_unique<PlaybackSession>(m_state, *m_view);
    m_view->setSession(m_session.get());
}

void TestPlaybackSession::cleanup()
{
    m_view->executeClose();
    QVERIFY(!m_state.IsFileOpen());
    m_session.reset();
    m_view.reset();
}

void TestPlaybackSession::openShowsFilePausedAtStart_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("trackMax");

    QTest::newRow("59.5 s") << 59.5 << 60;
    QTest::newRow("under a second") << 0.4 << 1;
    QTest::newRow("2.25 s") << 2.25 << 3;
}

void TestPlaybackSession::openShowsFilePausedAtStart()
{
    QFETCH(double, seconds);
    QFETCH(int, trackMax);

    m_view->fileName = qFuzzyCompare(seconds, 59.5) ? m_long : makeFile(QStringLiteral("open.ogg"), seconds);
    m_session->OpenExecute();

    QVERIFY(m_state.IsFileOpen());
    QVERIFY(m_state.Seeking);
    QCOMPARE(m_view->closeRuns, 0); // nothing was open
    const REFERENCE_TIME expected = qRound64(seconds * MediaTime::Second);
    QVERIFY2(qAbs(m_state.Duration - expected) < MediaTime::Millisecond,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.SelEnd, m_state.Duration);
    QCOMPARE(m_state.SelStart, 0);
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QCOMPARE(m_state.Seeking->GetCurrentPosition(), 0);
    QVERIFY(!m_view->timerEnabled);

    const QString name = QFileInfo(m_view->fileName).fileName();
    const QStringList expectedCalls = {
        QStringLiteral("caption Quorvane - ") + name,
        QStringLiteral("position 0"),
        QStringLiteral("max %1").arg(trackMax),
        QStringLiteral("selstart 0"),
        QStringLiteral("selend %1").arg(trackMax),
        QStringLiteral("enabled 1"),
        QStringLiteral("focus"),
    };
    QCOMPARE(m_view->calls, expectedCalls);

    // The rules of Play and Stop right after an open.
    QVERIFY(m_state.PlayUpdate());
    QVERIFY(!m_state.StopUpdate());

    m_view->calls.clear();
    m_view->executeClose();
    QCOMPARE(m_view->stopRuns, 0); // paused: Stop is disabled
    const QStringList closeCalls = {
        QStringLiteral("caption Quorvane"), QStringLiteral("position 0"), QStringLiteral("selstart 0"),
        QStringLiteral("selend 0"),         QStringLiteral("max 0"),      QStringLiteral("enabled 0"),
    };
    QCOMPARE(m_view->calls, closeCalls);
    QVERIFY(!m_state.Graph && !m_state.Seeking);
    QCOMPARE(m_state.Duration, 0);
    QCOMPARE(m_state.SelEnd, 0);
}

void TestPlaybackSession::playAdvancesInRealTime()
{
    m_view->fileName = m_long;
    m_session->OpenExecute();
    m_view->executePlay();
    QVERIFY(m_view->timerEnabled);
    QCOMPARE(m_state.GetPlayState(), State_Running);
    QVERIFY(!m_state.PlayUpdate());
    QVERIFY(m_state.StopUpdate());

    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > 500 * MediaTime::Millisecond; }));
    // Real time, not as fast as the decoder can go: after that half second we are far from the end.
    QVERIFY(m_state.Seeking->GetCurrentPosition() < 30 * MediaTime::Second);
}

void TestPlaybackSession::stopPausesAndPlayResumes()
{
    m_view->fileName = m_long;
    m_session->OpenExecute();
    m_view->executePlay();
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > 400 * MediaTime::Millisecond; }));

    m_view->executeStop();
    QCOMPARE(m_view->stopRuns, 1);
    QVERIFY(!m_view->timerEnabled);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    const REFERENCE_TIME stoppedAt = m_state.Current;
    QVERIFY(stoppedAt > 400 * MediaTime::Millisecond);

    // Paused means the position holds.
    spinEventLoop(400);
    const REFERENCE_TIME held = m_state.Seeking->GetCurrentPosition();
    QVERIFY2(qAbs(held - stoppedAt) < 100 * MediaTime::Millisecond,
             qPrintable(QStringLiteral("%1 vs %2").arg(held).arg(stoppedAt)));

    // Stop while paused is disabled and does nothing.
    m_view->executeStop();
    QCOMPARE(m_view->stopRuns, 1);

    m_view->executePlay();
    QVERIFY(m_view->timerEnabled);
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > held + 200 * MediaTime::Millisecond; }));
    // It went on from where it stopped, not from the start.
    m_view->executeStop();
    QVERIFY(m_state.Current > held);
}

void TestPlaybackSession::nextStepsByPrecision()
{
    m_view->fileName = m_long;
    m_session->OpenExecute();
    QCOMPARE(m_state.Prefs.Precision, 1'000'000);

    m_state.GotoNext();
    QCOMPARE(m_state.Current, 1'000'000);
    m_state.GotoNext();
    QCOMPARE(m_state.Current, 2'000'000);
    m_state.GotoPrev();
    QCOMPARE(m_state.Current, 1'000'000);

    m_state.GotoEnd();
    QCOMPARE(m_state.Current, m_state.Duration);
    m_state.GotoStart();
    QCOMPARE(m_state.Current, 0);
}

void TestPlaybackSession::seekBetweenPagesLandsOnTarget()
{
    m_view->fileName = m_long;
    m_session->OpenExecute();

    // Times that fall inside pages, also while playing: the position read back is the one sought.
    for (const REFERENCE_TIME target : {REFERENCE_TIME(123'456'700), REFERENCE_TIME(417'770'000), REFERENCE_TIME(5'000)}) {
        m_state.SeekTo(target);
        QVERIFY2(qAbs(m_state.Current - target) < MediaTime::Millisecond,
                 qPrintable(QStringLiteral("%1 for %2").arg(m_state.Current).arg(target)));
    }
    m_view->executePlay();
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > 100 * MediaTime::Millisecond; }));
    m_state.SeekTo(300 * MediaTime::Second);
    QVERIFY2(qAbs(m_state.Current - 300 * MediaTime::Second) > 0, "clamped to the duration");
    QCOMPARE(m_state.Current, m_state.Duration);
    m_state.SeekTo(20 * MediaTime::Second);
    QVERIFY2(m_state.Current >= 20 * MediaTime::Second && m_state.Current < 21 * MediaTime::Second,
             qPrintable(QString::number(m_state.Current)));
    QCOMPARE(m_state.GetPlayState(), State_Running);
}

void TestPlaybackSession::captureStartingLateCountsFromZero()
{
    // A capture that joined a live stream: its first granule position is far from 0, its time is not.
    const QString path = m_dir.filePath(QStringLiteral("capture.ogg"));
    VorbisFixtureOptions options;
    options.granuleOffset = 8000 * 600;
    QString error;
    QVERIFY2(writeVorbisFixture(path, 8000, 1, 10.0, options, &error), qPrintable(error));

    m_view->fileName = path;
    m_session->OpenExecute();
    QVERIFY2(qAbs(m_state.Duration - 10 * MediaTime::Second) < MediaTime::Millisecond,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.Seeking->GetCurrentPosition(), 0);
    m_state.SeekTo(3 * MediaTime::Second);
    QCOMPARE(m_state.Current, 3 * MediaTime::Second);
}

void TestPlaybackSession::endOfStream_data()
{
    QTest::addColumn<bool>("stopOnEnd");
    QTest::newRow("stop on end") << true;
    QTest::newRow("play on") << false;
}

void TestPlaybackSession::endOfStream()
{
    QFETCH(bool, stopOnEnd);
    m_state.Prefs.StopOnEnd = stopOnEnd;
    m_view->fileName = m_short;
    m_session->OpenExecute();
    auto *graph = dynamic_cast<PlaybackGraph *>(m_state.Graph.get());
    QVERIFY(graph);

    QSignalSpy handled(m_view.get(), &RecordingView::playbackEventHandled);
    m_view->executePlay();
    if (stopOnEnd) {
        QVERIFY(handled.wait(10000));
        QCOMPARE(m_view->stopRuns, 1);
        QVERIFY(!m_view->timerEnabled);
        QCOMPARE(m_state.GetPlayState(), State_Paused);
        QVERIFY2(m_state.Current > m_state.Duration - 100 * MediaTime::Millisecond,
                 qPrintable(QString::number(m_state.Current)));
        // The one event was taken: the queue is empty.
        long code;
        qintptr p1, p2;
        QCOMPARE(graph->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    } else {
        // The end is queued but nobody is told.
        long code = 0;
        qintptr p1, p2;
        QVERIFY(waitUntil([&] { return graph->GetEvent(&code, &p1, &p2, 0) == S_OK; }));
        QCOMPARE(code, EC_COMPLETE);
        spinEventLoop(100);
        QCOMPARE(m_view->eventsReceived, 0);
        QCOMPARE(m_view->stopRuns, 0);
        QVERIFY(m_view->timerEnabled);
        QCOMPARE(m_state.GetPlayState(), State_Running);
    }
}

void TestPlaybackSession::refusedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("afterOpenFile");

    QFile good(m_short);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray ogg = good.readAll();

    QTest::newRow("text") << QByteArray("just some words, not a media file\n").repeated(200) << false;
    QByteArray noise(64 * 1024, '\0');
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    QTest::newRow("noise") << noise << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated in the headers") << ogg.left(200) << false;
    QTest::newRow("truncated in the headers, a file open") << ogg.left(200) << true;
    QTest::newRow("missing") << QByteArray("<missing>") << true;
}

void TestPlaybackSession::refusedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, afterOpenFile);

    const QString path = m_dir.filePath(QStringLiteral("refused file.ogg"));
    QFile::remove(path);
    if (content != "<missing>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    std::weak_ptr<IPlaybackGraph> first;
    if (afterOpenFile) {
        m_view->fileName = m_second;
        m_session->OpenExecute();
        first = m_state.Graph;
    }
    m_view->calls.clear();

    m_view->fileName = path;
    try {
        m_session->OpenExecute();
        QFAIL("the file was accepted");
    } catch (const Error &e) {
        QCOMPARE(e.message(), Texts::fileNotSupported(path));
        QVERIFY(e.message().contains(QLatin1Char('"') + path + QLatin1Char('"')));
    }
    QVERIFY(first.expired());

    // Failed open: the graph stays, nothing else shows the file.
    QVERIFY(m_state.Graph && m_state.Seeking);
    QCOMPARE(m_state.Duration, 0);
    QCOMPARE(m_state.SelStart, 0);
    QCOMPARE(m_state.SelEnd, 0);
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_view->caption, Texts::title());
    QVERIFY(!m_view->trackEnabled);
    for (const QString &call : std::as_const(m_view->calls))
        QVERIFY2(!call.startsWith(QStringLiteral("caption Quorvane -")) && call != QStringLiteral("enabled 1"),
                 qPrintable(call));
    QVERIFY(m_state.CloseUpdate());
    QVERIFY(m_state.PlayUpdate());
    QVERIFY(m_state.StopUpdate());
    QVERIFY(!m_state.HasValidSelection());

    // Commands on the refused graph do no harm.
    m_view->executePlay();
    m_state.GotoNext();
    QCOMPARE(m_state.Current, 0);

    const std::weak_ptr<IPlaybackGraph> refused = m_state.Graph;
    m_view->executeClose();
    QVERIFY(refused.expired());
    QVERIFY(!m_state.IsFileOpen());
    QCOMPARE(m_view->caption, Texts::title());
}

void TestPlaybackSession::truncatedInTheAudioPlaysWhatIsThere()
{
    // A download cut short keeps its headers and most of its pages: it opens, shorter, and ends cleanly.
    QFile good(m_long);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray ogg = good.readAll();
    const QString path = m_dir.filePath(QStringLiteral("cut short.ogg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ogg.left(ogg.size() * 6 / 10));
    f.close();

    m_view->fileName = path;
    m_session->OpenExecute();
    QVERIFY2(m_state.Duration > 20 * MediaTime::Second && m_state.Duration < 50 * MediaTime::Second,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.SelEnd, m_state.Duration);

    QSignalSpy handled(m_view.get(), &RecordingView::playbackEventHandled);
    m_state.SeekTo(m_state.Duration - 300 * MediaTime::Millisecond);
    m_view->executePlay();
    QVERIFY(handled.wait(10000));
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
}

void TestPlaybackSession::openWhilePlayingReleasesFirst()
{
    m_view->fileName = m_long;
    m_session->OpenExecute();
    m_view->executePlay();
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > 200 * MediaTime::Millisecond; }));
    const std::weak_ptr<IPlaybackGraph> first = m_state.Graph;
    const std::weak_ptr<IPlaybackSeeking> firstSeeking = m_state.Seeking;

    m_view->fileName = m_second;
    m_session->OpenExecute();
    QCOMPARE(m_view->closeRuns, 1);
    QCOMPARE(m_view->stopRuns, 1); // Close ran Stop: the first file was playing
    QVERIFY(first.expired());
    QVERIFY(firstSeeking.expired());
    QCOMPARE(m_view->caption, QStringLiteral("Quorvane - second.ogg"));
    QVERIFY(qAbs(m_state.Duration - 4 * MediaTime::Second) < MediaTime::Millisecond);
    QCOMPARE(m_state.SelEnd, m_state.Duration);
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QVERIFY(!m_view->timerEnabled);
}

void TestPlaybackSession::staleEventDoesNothing_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("after close") << false;
    QTest::newRow("after close and another open") << true;
}

void TestPlaybackSession::staleEventDoesNothing()
{
    QFETCH(bool, reopen);

    m_view->fileName = m_short;
    m_session->OpenExecute();
    m_view->executePlay();
    // Play to the end without running the event loop, so the end-of-stream event stays posted.
    QElapsedTimer elapsed;
    elapsed.start();
    while (m_state.Seeking->GetCurrentPosition() < m_state.Duration - 50 * MediaTime::Millisecond
           && elapsed.elapsed() < 10000)
        QThread::msleep(20);
    QThread::msleep(300);

    m_view->executeClose();
    QCOMPARE(m_view->stopRuns, 1);
    if (reopen) {
        m_view->fileName = m_second;
        m_session->OpenExecute();
    }
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);

    QCOMPARE(m_view->eventsReceived, 1);
    QCOMPARE(m_view->stopRuns, 1);
    if (reopen) {
        QCOMPARE(m_state.GetPlayState(), State_Paused);
        QCOMPARE(m_state.Current, 0);
    } else {
        QVERIFY(!m_state.IsFileOpen());
    }
}

void TestPlaybackSession::unusualFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("a file with spaces.ogg");
    QTest::newRow("accents") << QStringLiteral("Chanson d'été à Noël.ogg");
    QTest::newRow("CJK") << QStringLiteral("音楽ファイル.ogg");
    QTest::newRow("percent and hash") << QStringLiteral("100% #1 %20 %zz.ogg");
    QTest::newRow("ogm extension") << QStringLiteral("sound.ogm");
}

void TestPlaybackSession::unusualFileNames()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    QVERIFY(QFile::copy(m_short, path));

    m_view->fileName = path;
    m_session->OpenExecute();
    QVERIFY(qAbs(m_state.Duration - 15 * MediaTime::Second / 10) < MediaTime::Millisecond);
    QCOMPARE(m_view->caption, QStringLiteral("Quorvane - ") + name);
    m_state.SeekTo(MediaTime::Second);
    QCOMPARE(m_state.Current, MediaTime::Second);
}

QTEST_GUILESS_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
