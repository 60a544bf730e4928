// The playback commands against a recording window: first on a fake graph (what they ask of the graph and
// of the window, in which order), then a few cases on GStreamer's real graph.

#include "core/EditState.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "playback/PlaybackSession.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <functional>

#include <unistd.h>

using TestSupport::spinEventLoop;
using TestSupport::waitUntil;

namespace {

// How the next graph that the factory makes behaves.
struct GraphScript {
    // Used as the raw outcome of the factory lambda in init(). When it has failed, no FakeGraph is
    // built and no graph number is used up, so the log shows just "create failed".
    HResult createResult = S_OK; // a failure: the factory makes no graph and reports this
    bool hasSeeking = true;
    // Success is judged by succeeded(), not by equality with S_OK, so a partial render counts as
    // an accepted file.
    HResult renderResult = S_OK;
    QString reason; // renderFailureReason after a refusal
    // In 100 ns units: 595'000'000 is 59.5 s. The graph reports it after a successful RenderFile
    // and 0 before that.
    REFERENCE_TIME duration = 0;
};

// A playback graph that does what its script says and writes every call, and its own release, to a log
// shared with the window, so that the order of graph and window steps is visible. Events queued with
// queue() are posted to the registered receiver, as the real graph does.
class FakeGraph final : public IPlaybackGraph,
                        public IPlaybackSeeking,
                        public std::enable_shared_from_this<FakeGraph> {
public:
    // The script is copied, so changing m_next later does not alter a graph that is already open.
    // The log is held by reference and must outlive the graph, because the destructor still writes
    // to it. The number becomes the "#1 " prefix that tells two graphs apart in one log.
    FakeGraph(int number, const GraphScript &script, QStringList &log)
        : m_name(QStringLiteral("#%1 ").arg(number))
        , m_script(script)
        , m_log(log)
    {
    }
    ~FakeGraph() override
    {
        // Unregisters the receiver before the queue goes away. Messages already posted to the
        // window stay in Qt's event queue, which is the situation staleEvent() builds on.
        m_events.setReceiver(nullptr, QEvent::None, 0);
        // This entry marks the moment the last owner let go, so its place in the log shows whether
        // the release came before or after a window call.
        m_log << m_name + QStringLiteral("released");
    }

    // What GetCurrentPosition reports. Tests write it directly to pretend that playback has moved
    // on, which leaves no entry in the log; the fake itself never advances it with time.
    REFERENCE_TIME position = 0;
    // A plain copy of the registered target for tests to compare; the posting of messages goes
    // through m_events. It stays null while SetNotifyWindow has not been called.
    QObject *receiver = nullptr;

    // Stands in for the graph raising an event. Whether a message is posted too depends on a
    // receiver having been registered first; without one the event just waits until GetEvent takes
    // it.
    void queue(long code, qintptr param1 = 0, qintptr param2 = 0) { m_events.push({code, param1, param2}); }

    std::shared_ptr<IPlaybackSeeking> QuerySeeking() override
    {
        m_log << m_name + QStringLiteral("QuerySeeking");
        if (!m_script.hasSeeking)
            return nullptr;
        // The seeking interface is the same object under shared ownership, so the graph is
        // destroyed only after both Graph and Seeking in the editing state are dropped. It needs
        // an object already owned by a shared_ptr, which make_shared in the factory provides.
        return shared_from_this();
    }
    HResult RenderFile(const QString &fileName) override
    {
        m_log << m_name + QStringLiteral("RenderFile ") + fileName;
        // Remembered because Pause, Run and GetDuration depend on it: they fail or report 0 until
        // a file has been rendered. A caller that asks for the duration before rendering would
        // therefore get 0 here.
        m_rendered = m_script.renderResult.succeeded();
        if (m_rendered)
            m_state = State_Paused;
        return m_script.renderResult;
    }
    // Empty after a success even if the script carries a reason, so a reason can reach a message
    // only through a refusal.
    QString renderFailureReason() const override { return m_rendered ? QString() : m_script.reason; }
    HResult Pause() override
    {
        m_log << m_name + QStringLiteral("Pause");
        if (!m_rendered)
            return E_FAIL;
        m_state = State_Paused;
        return S_OK;
    }
    HResult Run() override
    {
        m_log << m_name + QStringLiteral("Run");
        if (!m_rendered)
            return E_FAIL;
        m_state = State_Running;
        return S_OK;
    }
    // Not logged, unlike the commands: the enabling rules and the tests may ask for the state at
    // any time without disturbing the expected call lists. The timeout is ignored, as state
    // changes here are immediate.
    FILTER_STATE GetState(int) override { return m_state; }
    HResult SetNotifyWindow(QObject *target, QEvent::Type type, qintptr instanceData) override
    {
        m_log << m_name + QStringLiteral("SetNotifyWindow %1 %2").arg(int(type)).arg(instanceData);
        receiver = target;
        m_events.setReceiver(target, type, instanceData);
        return S_OK;
    }
    HResult GetEvent(long *code, qintptr *param1, qintptr *param2, int timeoutMs) override
    {
        m_log << m_name + QStringLiteral("GetEvent %1").arg(timeoutMs);
        // The timeout asked for goes to the log only; the queue is always asked with 0. The log
        // thus tells a message's request ("GetEvent 1") from the clearing done before a range
        // ("GetEvent 0"). With no event the three output values are left untouched.
        const auto event = m_events.take(0);
        if (!event)
            return E_ABORT;
        *code = event->code;
        *param1 = event->param1;
        *param2 = event->param2;
        return S_OK;
    }
    HResult FreeEventParams(long code, qintptr param1, qintptr param2) override
    {
        // The values are logged so that tests can check that an event is given back with the same
        // code and parameters it was taken with, and at which point relative to Stop.
        m_log << m_name + QStringLiteral("FreeEventParams %1 %2 %3").arg(code).arg(param1).arg(param2);
        return S_OK;
    }

    void SetPositions(REFERENCE_TIME current) override
    {
        m_log << m_name + QStringLiteral("SetPositions %1").arg(current);
        position = current;
    }
    void SetPositionsAndStop(REFERENCE_TIME current, REFERENCE_TIME stop) override
    {
        // The stop time is recorded in the log but has no effect on the fake, which never reaches
        // it by itself. A test that wants the end of a range queues EC_COMPLETE.
        m_log << m_name + QStringLiteral("SetPositionsAndStop %1 %2").arg(current).arg(stop);
        position = current;
    }
    REFERENCE_TIME GetCurrentPosition() override
    {
        // Logged because the moment of reading matters: Stop must read the position after Pause,
        // not before it.
        m_log << m_name + QStringLiteral("GetCurrentPosition");
        return position;
    }
    REFERENCE_TIME GetDuration() override
    {
        m_log << m_name + QStringLiteral("GetDuration");
        return m_rendered ? m_script.duration : 0;
    }

private:
    QString m_name;
    GraphScript m_script;
    // Shared with RecordingView through the fixture's m_log, which gives one sequence for both
    // sides instead of two lists that could not be compared in time.
    QStringList &m_log;
    bool m_rendered = false;
    FILTER_STATE m_state = State_Stopped;
    GraphEventQueue m_events;
};

} // namespace

// The main window as the playback commands see it: records every call, and runs Stop and Close the way
// the command model does (list-level rule, then the command's own rule, then the handler).
class RecordingView : public QObject, public IPlaybackView {
    Q_OBJECT
public:
    // Holds references to the fixture's state and log, so both must outlive the view. The session
    // is set afterwards with setSession(), because the session's constructor itself needs the
    // view.
    RecordingView(TEditState &state, QStringList &log)
        : calls(log)
        , m_state(state)
    {
    }
    void setSession(PlaybackSession *session) { m_session = session; }

    QStringList &calls;
    // Starts as the bare title, the same text that tests expect when no file has been opened or an
    // Open was refused.
    QString caption = Texts::title();
    bool timerEnabled = false;
    bool trackEnabled = false;
    // Counts the times the handler really ran. A call to executeStop() while the command is
    // disabled leaves it alone, which is how tests tell a refused command from one that ran.
    int stopRuns = 0;
    int closeRuns = 0;
    // Counts messages delivered, not graph events taken: a stale message adds one here although it
    // may find no event.
    int eventsReceived = 0;

    void setCaption(const QString &text) override
    {
        caption = text;
        calls << QStringLiteral("caption ") + text;
    }
    // This and the other trackbar setters keep no value; their order and arguments are checked
    // through the log.
    void setTrackPositionSilently(int position) override { calls << QStringLiteral("position %1").arg(position); }
    void setTrackMax(int maximum) override { calls << QStringLiteral("max %1").arg(maximum); }
    void setTrackSelStart(int position) override { calls << QStringLiteral("selstart %1").arg(position); }
    void setTrackSelEnd(int position) override { calls << QStringLiteral("selend %1").arg(position); }
    void setTrackEnabled(bool enabled) override
    {
        trackEnabled = enabled;
        // A bool formatted by arg() comes out as a number, hence "enabled 1" and "enabled 0" in
        // the expected lists.
        calls << QStringLiteral("enabled %1").arg(enabled);
    }
    void focusTrack() override { calls << QStringLiteral("focus"); }
    void setPositionTimerEnabled(bool enabled) override
    {
        timerEnabled = enabled;
        calls << (enabled ? QStringLiteral("timer on") : QStringLiteral("timer off"));
    }

    void executeStop() override
    {
        // Stop does nothing unless the list rule and its own rule both allow it. The session calls
        // this from Close and at the end of a stream, so a paused graph gets no second Pause.
        if (!m_state.OggActionListUpdate() || !m_state.StopUpdate())
            return;
        ++stopRuns;
        m_session->StopExecute();
    }
    void executeClose() override
    {
        // Close checks its own rule alone, without the list rule. That rule is false when nothing
        // is open, so the session can ask for a close on any Open and the first one logs none of
        // the closing steps.
        if (!m_state.CloseUpdate())
            return;
        ++closeRuns;
        m_session->CloseExecute();
    }
    // Play as the command model runs it.
    void executePlay()
    {
        // Goes through the rules like the menu command would, so a call while already running has
        // no effect. PlayRangeExecute, by contrast, is called on the session directly by the
        // tests.
        if (m_state.OggActionListUpdate() && m_state.PlayUpdate())
            m_session->PlayExecute();
    }
    // The view receives the graph's messages itself; they arrive in event() below by way of Qt's
    // posted events.
    QObject *eventReceiver() override { return this; }

signals:
    void playbackEventHandled();

protected:
    bool event(QEvent *e) override
    {
        // Everything but the playback message keeps its normal QObject handling, such as timers
        // and deferred deletion.
        if (e->type() != PlaybackEventType)
            return QObject::event(e);
        ++eventsReceived;
        // One message leads to one PlaybackEvent call, which asks the graph for one event. The
        // session pointer must be set by then; messages are delivered only while a test runs the
        // event loop or sends posted events.
        m_session->PlaybackEvent();
        // Emitted after the session has finished, so a test woken by QSignalSpy already sees the
        // paused state, the stop counter and the new position.
        emit playbackEventHandled();
        return true;
    }

private:
    TEditState &m_state;
    PlaybackSession *m_session = nullptr;
};

// Runs the session against RecordingView with a fresh state for each test row. init() installs a
// factory that makes fake graphs; tests whose names start with "real" swap in a session with its
// default graph by calling useRealGraphs(). Tests on the fake compare the whole call log, so
// adding or moving a call in the session shows up as a changed list.
class TestPlaybackSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around each data row, not just around each test function,
    // so graph numbers start at #1 again in each row.
    void init();
    void cleanup();

    // On the fake graph.
    void openShowsFilePausedAtStart_data();
    void openShowsFilePausedAtStart();
    void closeReleasesTheGraph_data();
    void closeReleasesTheGraph();
    void stopPausesAndPlayResumes();
    void openWhilePlayingReleasesFirst();
    void refusedFile_data();
    void refusedFile();
    void graphCannotBeCreated_data();
    void graphCannotBeCreated();
    void graphWithoutSeeking();
    void playbackEvent_data();
    void playbackEvent();
    void oneEventPerMessage();
    void endOfStreamWithoutStopOnEnd();
    void staleEvent_data();
    void staleEvent();

    // On GStreamer's graph.
    void realOpenSeekPlayToEnd();
    void realRefusedFile_data();
    void realRefusedFile();
    void realCaptureStartingLateCountsFromZero();
    void realTruncatedInTheAudioPlaysWhatIsThere();
    void realUnusualFileNames_data();
    void realUnusualFileNames();
    void realRangePausesAtItsEnd_data();
    void realRangePausesAtItsEnd();
    void realPlayAfterARangeGoesOn();

    // Ranges on the fake graph.
    void rangeRegistersForTheEndOnce_data();
    void rangeRegistersForTheEndOnce();
    void rangeDropsStaleEvents();
    void emptyRangeDoesNothing();

private:
    QString makeFile(const QString &name, double seconds);
    void useRealGraphs();
    // The graph most recently made by the fake factory; it lives as long as the editing state holds it.
    FakeGraph *lastGraph() const { return m_lastGraph.lock().get(); }
    // What Open logs after the Close command for a graph that renders `path`.
    QStringList openCalls(int graph, const QString &path, int trackMax, bool notify) const;
    static QStringList closeCalls();

    QTemporaryDir m_dir;
    QString m_short;  // 1.5 s
    QString m_long;   // 59.5 s
    QString m_second; // 4 s

    // Declared before the state and the view, and therefore destroyed after them: a graph still
    // held by m_state can write "released" to a log that exists.
    QStringList m_log;
    // Read by the factory at the moment a graph is made. Set it before the OpenExecute it is meant
    // for.
    GraphScript m_next;
    int m_created = 0;
    // Weak on purpose: a shared pointer here would keep the graph alive, and neither the
    // "released" entries nor the check in cleanup() would mean anything.
    std::weak_ptr<FakeGraph> m_lastGraph;

    TEditState m_state;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<PlaybackSession> m_session;
};

QString TestPlaybackSession::makeFile(const QString &name, double seconds)
{
    const QString path = m_dir.filePath(name);
    QString error;
    // qFatal ends the whole program, since the tests on real files could not say anything useful
    // without their fixtures.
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
    m_log.clear();
    m_next = GraphScript();
    m_created = 0;
    m_lastGraph.reset();
    // Assigned in place, so the object's address stays the same and references to m_state remain
    // valid across tests.
    m_state = TEditState();
    m_view = std::make_unique<RecordingView>(m_state, m_log);
    // The lambda captures the fixture, not a copy of the script, so one session can open several
    // files with different scripts. It reports its result through the pointer on both paths and
    // returns null on failure.
    m_session = std::make_unique<PlaybackSession>(m_state, *m_view, [this](HResult *result) {
        if (m_next.createResult.failed()) {
            m_log << QStringLiteral("create failed");
            *result = m_next.createResult;
            return std::shared_ptr<IPlaybackGraph>();
        }
        // The counter goes up before the graph is built, so the first graph is #1. After a failed
        // creation the next graph still gets the next free number.
        auto graph = std::make_shared<FakeGraph>(++m_created, m_next, m_log);
        m_log << QStringLiteral("create #%1").arg(m_created);
        m_lastGraph = graph;
        *result = S_OK;
        return std::shared_ptr<IPlaybackGraph>(graph);
    });
    // Completes the circle between view and session; before this, any command through the view
    // would use a null session.
    m_view->setSession(m_session.get());
}

void TestPlaybackSession::useRealGraphs()
{
    // Without a factory argument the session uses its default graphs. Call this before opening
    // anything: it replaces the session made in init(), and m_lastGraph then stays empty. The view
    // keeps writing to the same log, but no graph calls appear in it.
    m_session = std::make_unique<PlaybackSession>(m_state, *m_view);
    m_view->setSession(m_session.get());
}

void TestPlaybackSession::cleanup()
{
    // Closes through the command, so a test may end with a file open, even a playing one. With
    // nothing open the rule turns this into a no-op.
    m_view->executeClose();
    QVERIFY(!m_state.IsFileOpen());
    // Shows that nothing kept a reference to the last fake graph after Close, including a graph
    // that was refused. For tests on real graphs the pointer was never set, and an empty weak_ptr
    // counts as expired.
    QVERIFY(m_lastGraph.expired());
    // The session refers to the view, so it goes first. Destroying the view also makes Qt discard
    // messages still posted to it, and none can reach the next test.
    m_session.reset();
    m_view.reset();
}

QStringList TestPlaybackSession::openCalls(int graph, const QString &path, int trackMax, bool notify) const
{
    const QString g = QStringLiteral("#%1 ").arg(graph);
    // The order matters: seeking is asked for before a file is given, and the duration is read
    // after rendering, as it is 0 before. These five graph steps come before anything is shown.
    QStringList calls = {
        QStringLiteral("create #%1").arg(graph), g + QStringLiteral("QuerySeeking"),
        g + QStringLiteral("RenderFile ") + path, g + QStringLiteral("GetDuration"),
        g + QStringLiteral("Pause"),
    };
    // Registration happens during Open, after Pause, and only with StopOnEnd set. The last 1 is
    // the instance value passed along with the event type.
    if (notify)
        calls << g + QStringLiteral("SetNotifyWindow %1 1").arg(int(PlaybackEventType));
    // The caption takes the file name without its folder. The selection end equals the trackbar's
    // maximum, because a newly opened file is selected as a whole.
    calls << QStringLiteral("caption Quorvane - ") + QFileInfo(path).fileName() << QStringLiteral("position 0")
          << QStringLiteral("max %1").arg(trackMax) << QStringLiteral("selstart 0")
          << QStringLiteral("selend %1").arg(trackMax) << QStringLiteral("enabled 1") << QStringLiteral("focus");
    return calls;
}

QStringList TestPlaybackSession::closeCalls()
{
    // The steps after the graph's release, without any graph call among them. Open runs through
    // these too when another file was open.
    return {
        QStringLiteral("caption Quorvane"), QStringLiteral("position 0"), QStringLiteral("selstart 0"),
        QStringLiteral("selend 0"),         QStringLiteral("max 0"),      QStringLiteral("enabled 0"),
    };
}

void TestPlaybackSession::openShowsFilePausedAtStart_data()
{
    QTest::addColumn<qint64>("duration");
    // The table holds the raw code, and the test turns it back into an HResult.
    QTest::addColumn<quint32>("renderResult");
    QTest::addColumn<bool>("stopOnEnd");
    QTest::addColumn<int>("trackMax");

    // The trackbar counts milliseconds; its last position is the end, rounded up to the next one.
    QTest::newRow("59.5 s") << qint64(595'000'000) << S_OK.code() << false << 59'500;
    // One millisecond is 10'000 units, so 4'000'000 / 10'000 gives 400.
    QTest::newRow("under a second") << qint64(4'000'000) << S_OK.code() << false << 400;
    QTest::newRow("2.25 s, stop on end") << qint64(22'500'000) << S_OK.code() << true << 2'250;
    QTest::newRow("exactly 2 s") << qint64(20'000'000) << S_OK.code() << false << 2'000;
    // 40'380'001 / 10'000 is 4038.0001, which rounds up to 4039. Rounding down would leave the
    // last bit of the file beyond the trackbar's end.
    QTest::newRow("between two milliseconds") << qint64(40'380'001) << S_OK.code() << false << 4'039;
    // A length of 0 gives a trackbar from 0 to 0 and still opens normally, including the
    // registration for the end.
    QTest::newRow("no length") << qint64(0) << S_OK.code() << true << 0;
    // A success code other than S_OK must be accepted, with exactly the same calls as a full
    // render.
    QTest::newRow("partly rendered") << qint64(595'000'000) << VFW_S_PARTIAL_RENDER.code() << false << 59'500;
}

void TestPlaybackSession::openShowsFilePausedAtStart()
{
    QFETCH(qint64, duration);
    QFETCH(quint32, renderResult);
    QFETCH(bool, stopOnEnd);
    QFETCH(int, trackMax);

    m_next.duration = duration;
    m_next.renderResult = HResult(renderResult);
    m_state.Prefs.StopOnEnd = stopOnEnd;
    const QString path = QStringLiteral("/music/Some Album/01 first.ogg");
    m_session->OpenExecute(path);

    QCOMPARE(m_log, openCalls(1, path, trackMax, stopOnEnd));
    QCOMPARE(m_view->closeRuns, 0); // nothing was open
    // Both members point at the same FakeGraph. The casts are needed because each interface is a
    // separate base with its own address inside the object.
    QCOMPARE(m_state.Graph.get(), static_cast<IPlaybackGraph *>(lastGraph()));
    QCOMPARE(m_state.Seeking.get(), static_cast<IPlaybackSeeking *>(lastGraph()));
    QCOMPARE(m_state.Duration, duration);
    QCOMPARE(m_state.SelEnd, duration);
    QCOMPARE(m_state.SelStart, 0);
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QVERIFY(!m_view->timerEnabled);
    // Null without StopOnEnd: the graph has nobody to notify, which endOfStreamWithoutStopOnEnd()
    // takes further.
    QCOMPARE(lastGraph()->receiver, stopOnEnd ? m_view.get() : nullptr);

    // The rules of Play and Stop right after an open.
    QVERIFY(m_state.PlayUpdate());
    QVERIFY(!m_state.StopUpdate());
}

void TestPlaybackSession::closeReleasesTheGraph_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("paused") << false;
    QTest::newRow("playing") << true;
}

void TestPlaybackSession::closeReleasesTheGraph()
{
    QFETCH(bool, playing);

    m_next.duration = 40 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    if (playing) {
        m_view->executePlay();
        // Gives Stop a position other than 0 to read, so the zero in Current checked below must
        // come from Close and not from a file that never moved.
        lastGraph()->position = 7 * MediaTime::Second;
    }
    // A value the file did not open with, so that its return to 0 is visible.
    m_state.SelStart = 2 * MediaTime::Second;
    m_log.clear();

    m_view->executeClose();
    QStringList expected;
    // Close runs the Stop command, which is disabled while paused.
    if (playing)
        expected << QStringLiteral("#1 Pause") << QStringLiteral("timer off") << QStringLiteral("#1 GetCurrentPosition");
    // Released before the window is told.
    expected << QStringLiteral("#1 released") << closeCalls();
    QCOMPARE(m_log, expected);
    QCOMPARE(m_view->stopRuns, playing ? 1 : 0);
    QVERIFY(!m_state.Graph && !m_state.Seeking);
    QCOMPARE(m_state.SelStart, 0);
    QCOMPARE(m_state.SelEnd, 0);
    // In the playing row Stop has just stored 7 s here; Close has to reset it after running Stop,
    // not before.
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_state.Duration, 0);
    QVERIFY(!m_view->timerEnabled);

    // Nothing open: Close is disabled.
    m_log.clear();
    m_view->executeClose();
    // Still 1: the second call was turned away by the rule before reaching the counter.
    QCOMPARE(m_view->closeRuns, 1);
    QCOMPARE(m_log, QStringList());
}

void TestPlaybackSession::stopPausesAndPlayResumes()
{
    m_next.duration = 60 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_log.clear();

    m_view->executePlay();
    QCOMPARE(m_log, (QStringList{QStringLiteral("#1 Run"), QStringLiteral("timer on")}));
    QCOMPARE(m_state.GetPlayState(), State_Running);
    QVERIFY(!m_state.PlayUpdate());
    QVERIFY(m_state.StopUpdate());

    // Stop pauses (never stops, so that Play goes on from here) and reads the position it paused at.
    lastGraph()->position = 12 * MediaTime::Second;
    m_log.clear();
    m_view->executeStop();
    // Pause comes before the reading, so the position stored is the one the graph holds. In the
    // other order playback could move on between the two.
    QCOMPARE(m_log, (QStringList{QStringLiteral("#1 Pause"), QStringLiteral("timer off"),
                                 QStringLiteral("#1 GetCurrentPosition")}));
    QCOMPARE(m_view->stopRuns, 1);
    // Stop's reading ends up in Current; 12 s here is the value written into the fake above.
    QCOMPARE(m_state.Current, 12 * MediaTime::Second);
    QCOMPARE(m_state.GetPlayState(), State_Paused);

    // Stop while paused is disabled and does nothing.
    m_log.clear();
    m_view->executeStop();
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_log, QStringList());

    m_view->executePlay();
    QCOMPARE(m_log, (QStringList{QStringLiteral("#1 Run"), QStringLiteral("timer on")}));
    QCOMPARE(m_state.GetPlayState(), State_Running);
}

void TestPlaybackSession::openWhilePlayingReleasesFirst()
{
    m_next.duration = 60 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/first.ogg"));
    m_view->executePlay();
    lastGraph()->position = 3 * MediaTime::Second;
    m_log.clear();

    // Applies to the second graph only. The first one copied its script and still reports 60 s.
    m_next.duration = 4 * MediaTime::Second;
    const QString second = QStringLiteral("/other/second.ogg");
    m_session->OpenExecute(second);
    QCOMPARE(m_view->closeRuns, 1);
    QCOMPARE(m_view->stopRuns, 1); // Close ran Stop: the first file was playing
    // The second file is rendered before the first is closed.
    QStringList opened = openCalls(2, second, 4000, m_state.Prefs.StopOnEnd);
    const QStringList rendered = opened.mid(0, 3);
    opened.remove(0, 3);
    const QStringList expected = rendered
        + QStringList{QStringLiteral("#1 Pause"), QStringLiteral("timer off"), QStringLiteral("#1 GetCurrentPosition"),
                      QStringLiteral("#1 released")}
        + closeCalls() + opened;
    QCOMPARE(m_log, expected);
    QCOMPARE(m_view->caption, QStringLiteral("Quorvane - second.ogg"));
    QCOMPARE(m_state.Duration, 4 * MediaTime::Second);
    QCOMPARE(m_state.SelEnd, m_state.Duration);
    // Stop stored 3 s while the first file was being closed; none of it may carry over to the new
    // file.
    QCOMPARE(m_state.Current, 0);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QVERIFY(!m_view->timerEnabled);
}

void TestPlaybackSession::refusedFile_data()
{
    QTest::addColumn<quint32>("renderResult");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("afterOpenFile");
    QTest::addColumn<QString>("message");

    // Must be the same path that refusedFile() opens, as the messages quote it.
    const QString path = QStringLiteral("/music/refused file.ogg");
    const QString notSupported = QStringLiteral("File \"/music/refused file.ogg\" not supported");
    // The reason follows the message after a blank line. With an empty reason the blank line is
    // left out as well, as the third row shows.
    QTest::newRow("with a reason") << VFW_E_CANNOT_RENDER.code() << QStringLiteral("Could not determine type of stream.")
                                   << false << notSupported + QStringLiteral("\n\nCould not determine type of stream.");
    QTest::newRow("reason of two lines") << E_FAIL.code() << QStringLiteral("Not an Ogg file.\nPage 3 is damaged")
                                         << false
                                         << notSupported + QStringLiteral("\n\nNot an Ogg file.\nPage 3 is damaged");
    QTest::newRow("without a reason") << VFW_E_CANNOT_RENDER.code() << QString() << false << notSupported;
    QTest::newRow("a file open before") << VFW_E_CANNOT_RENDER.code() << QStringLiteral("No such file or directory")
                                        << true << notSupported + QStringLiteral("\n\nNo such file or directory");
}

void TestPlaybackSession::refusedFile()
{
    QFETCH(quint32, renderResult);
    QFETCH(QString, reason);
    QFETCH(bool, afterOpenFile);
    QFETCH(QString, message);

    // With StopOnEnd set a successful Open would register the window, so the lack of
    // SetNotifyWindow in the expected list says something about the refusal.
    m_state.Prefs.StopOnEnd = true;
    if (afterOpenFile) {
        m_next.duration = 30 * MediaTime::Second;
        m_session->OpenExecute(QStringLiteral("/music/good.ogg"));
    }
    // Set after the good file has been opened, so the refusal hits only the second graph.
    m_next.renderResult = HResult(renderResult);
    m_next.reason = reason;
    m_next.duration = 30 * MediaTime::Second;
    m_log.clear();

    const QString path = QStringLiteral("/music/refused file.ogg");
    try {
        m_session->OpenExecute(path);
        // QFAIL leaves the test, so the checks after the catch block are reached only when Open
        // has thrown.
        QFAIL("the file was accepted");
    } catch (const Error &e) {
        QCOMPARE(e.message(), message);
        QVERIFY(e.message().startsWith(Texts::fileNotSupported(path)));
    }
    // The good file took #1, so the refused graph is #2 in that row.
    const int graph = afterOpenFile ? 2 : 1;
    const QString g = QStringLiteral("#%1 ").arg(graph);
    // Open ends at the refusal and releases the refused graph: no duration, no pause, no event window,
    // nothing shown, and the file that was open is not closed.
    const QStringList expected{QStringLiteral("create #%1").arg(graph), g + QStringLiteral("QuerySeeking"),
                               g + QStringLiteral("RenderFile ") + path, g + QStringLiteral("released")};
    // "released" is already in the log when the exception has been caught: the refused graph was
    // held by nothing outside the Open that failed.
    QCOMPARE(m_log, expected);
    QCOMPARE(m_view->closeRuns, 0);

    if (afterOpenFile) {
        // The open file stays as it was: its graph, times, caption, trackbar and commands.
        QVERIFY(m_state.Graph && m_state.Seeking);
        QCOMPARE(m_state.Duration, 30 * MediaTime::Second);
        QCOMPARE(m_state.SelEnd, 30 * MediaTime::Second);
        QCOMPARE(m_view->caption, QStringLiteral("Quorvane - good.ogg"));
        QVERIFY(m_view->trackEnabled);
        QVERIFY(m_state.CloseUpdate());
        QVERIFY(m_state.PlayUpdate());
        QVERIFY(!m_state.StopUpdate());
        QVERIFY(m_state.HasValidSelection());
        m_log.clear();
        m_view->executeClose();
        // The file was paused, so Close runs no Stop and the release is the first entry. It is #1,
        // which shows the state never switched to the refused graph.
        QCOMPARE(m_log.first(), QStringLiteral("#1 released"));
    } else {
        // Nothing was open and nothing is: every file command but Open stays disabled.
        QVERIFY(!m_state.Graph && !m_state.Seeking);
        QVERIFY(!m_state.IsFileOpen());
        QCOMPARE(m_state.Duration, 0);
        QCOMPARE(m_view->caption, Texts::title());
        QVERIFY(!m_view->trackEnabled);
        QVERIFY(!m_state.CloseUpdate());
        QVERIFY(!m_state.HasValidSelection());
    }
}

void TestPlaybackSession::graphCannotBeCreated_data()
{
    QTest::addColumn<quint32>("createResult");
    QTest::addColumn<bool>("afterOpenFile");
    QTest::addColumn<QString>("message");

    QTest::newRow("class not registered") << REGDB_E_CLASSNOTREG.code() << false << QStringLiteral("Class not registered");
    // The expected text is built from the same errno code, as its wording comes from the system.
    QTest::newRow("out of memory, a file open") << hresultFromErrno(ENOMEM).code() << true
                                               << messageForHResult(hresultFromErrno(ENOMEM));
    // A code with no known text is shown as eight hexadecimal digits.
    QTest::newRow("code without text") << 0x80040666u << false << QStringLiteral("OLE error 80040666");
}

void TestPlaybackSession::graphCannotBeCreated()
{
    QFETCH(quint32, createResult);
    QFETCH(bool, afterOpenFile);
    QFETCH(QString, message);

    if (afterOpenFile) {
        m_next.duration = 30 * MediaTime::Second;
        m_session->OpenExecute(QStringLiteral("/music/good.ogg"));
    }
    m_next.createResult = HResult(createResult);
    m_log.clear();
    try {
        m_session->OpenExecute(QStringLiteral("/music/next.ogg"));
        QFAIL("opened without a graph");
    } catch (const Error &e) {
        QCOMPARE(e.message(), message);
    }
    // The failed creation is the one entry: no call went to the open graph and none to the window.
    QCOMPARE(m_log, QStringList{QStringLiteral("create failed")});
    // The file that was open, if any, stays open.
    QCOMPARE(bool(m_state.Graph && m_state.Seeking), afterOpenFile);
    QCOMPARE(m_state.CloseUpdate(), afterOpenFile);
    QCOMPARE(m_view->caption, afterOpenFile ? QStringLiteral("Quorvane - good.ogg") : Texts::title());
}

void TestPlaybackSession::graphWithoutSeeking()
{
    // A graph that cannot seek cannot show a file: Open stops before giving it one.
    m_next.hasSeeking = false;
    try {
        m_session->OpenExecute(QStringLiteral("/music/a.ogg"));
        QFAIL("opened without seeking");
    } catch (const Error &e) {
        QCOMPARE(e.message(), Texts::interfaceNotSupported());
    }
    // No RenderFile between the query and the release, and no window call at all.
    QCOMPARE(m_log, (QStringList{QStringLiteral("create #1"), QStringLiteral("#1 QuerySeeking"),
                                 QStringLiteral("#1 released")}));
    QVERIFY(!m_state.Graph && !m_state.Seeking);
    QCOMPARE(m_view->caption, Texts::title());

    // The position commands read nothing.
    m_state.GotoNext();
    m_state.MarkEnd();
    QCOMPARE(m_state.Current, 0);
    QVERIFY(!m_state.CloseUpdate());
}

void TestPlaybackSession::playbackEvent_data()
{
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QStringList>("expected");

    // A message asks with a timeout of 1, and this request is logged whether or not an event is
    // there.
    const QStringList take = {QStringLiteral("#1 GetEvent 1")};
    const QStringList stop = {QStringLiteral("#1 Pause"), QStringLiteral("timer off"),
                              QStringLiteral("#1 GetCurrentPosition")};
    // The entry reads code 1 with parameters 5 and 6. The event is given back before Stop runs, so
    // its parameters are not held while other graph calls are made.
    QTest::newRow("end of stream while playing")
        << true << int(EC_COMPLETE) << true << take + QStringList{QStringLiteral("#1 FreeEventParams 1 5 6")} + stop;
    QTest::newRow("end of stream while paused: Stop is disabled")
        << true << int(EC_COMPLETE) << false << take + QStringList{QStringLiteral("#1 FreeEventParams 1 5 6")};
    QTest::newRow("another event is dropped")
        << true << int(EC_ERRORABORT) << true << take + QStringList{QStringLiteral("#1 FreeEventParams 3 5 6")};
    // With an empty queue nothing is given back, since GetEvent filled in no values.
    QTest::newRow("no event") << false << 0 << true << take;
}

void TestPlaybackSession::playbackEvent()
{
    QFETCH(bool, queued);
    QFETCH(int, code);
    QFETCH(bool, playing);
    QFETCH(QStringList, expected);

    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    if (playing)
        m_view->executePlay();
    // Different from the 0 set by Open, so Current shows whether Stop read the position.
    lastGraph()->position = 10 * MediaTime::Second;
    if (queued)
        lastGraph()->queue(code, 5, 6);
    m_log.clear();

    // Called directly instead of through a posted message, so the outcome does not depend on
    // whether Open registered the window.
    m_session->PlaybackEvent();
    QCOMPARE(m_log, expected);
    // The row without an event uses code 0 and therefore never counts as stopped. A completed
    // stream while paused does not either, because Stop is disabled there.
    const bool stopped = playing && code == EC_COMPLETE;
    QCOMPARE(m_view->stopRuns, stopped ? 1 : 0);
    QCOMPARE(m_state.GetPlayState(), playing && !stopped ? State_Running : State_Paused);
    QCOMPARE(m_state.Current, stopped ? 10 * MediaTime::Second : 0);
    QCOMPARE(m_view->timerEnabled, playing && !stopped);
}

void TestPlaybackSession::oneEventPerMessage()
{
    m_state.Prefs.StopOnEnd = true;
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_view->executePlay();
    // Queued ahead of the end of stream, so a session that stopped on the first event of any kind
    // would show a different log.
    lastGraph()->queue(EC_ERRORABORT, 7, 0);
    lastGraph()->queue(EC_COMPLETE);
    m_log.clear();

    // Each queued event posted one message; each message takes one event, oldest first.
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);
    QCOMPARE(m_view->eventsReceived, 2);
    QCOMPARE(m_log, (QStringList{QStringLiteral("#1 GetEvent 1"), QStringLiteral("#1 FreeEventParams 3 7 0"),
                                 QStringLiteral("#1 GetEvent 1"), QStringLiteral("#1 FreeEventParams 1 0 0"),
                                 QStringLiteral("#1 Pause"), QStringLiteral("timer off"),
                                 QStringLiteral("#1 GetCurrentPosition")}));
    // Two messages but one stop: the first event, code 3, is given back and otherwise ignored.
    QCOMPARE(m_view->stopRuns, 1);
}

void TestPlaybackSession::endOfStreamWithoutStopOnEnd()
{
    // Without StopOnEnd at the time of Open no window is registered: the end is queued and nobody is told.
    m_state.Prefs.StopOnEnd = false;
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_view->executePlay();
    m_state.Prefs.StopOnEnd = true; // takes effect at the next Open only
    lastGraph()->queue(EC_COMPLETE);
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);
    // The queue holds an event but posted no message, since Open registered no receiver. Playback
    // just runs on.
    QCOMPARE(m_view->eventsReceived, 0);
    QCOMPARE(m_view->stopRuns, 0);
    QVERIFY(m_view->timerEnabled);
    QCOMPARE(m_state.GetPlayState(), State_Running);
}

void TestPlaybackSession::staleEvent_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("secondHasEvent");
    QTest::newRow("after close") << false << false;
    QTest::newRow("after close and another open") << true << false;
    QTest::newRow("after another open whose graph has an event") << true << true;
}

void TestPlaybackSession::staleEvent()
{
    QFETCH(bool, reopen);
    QFETCH(bool, secondHasEvent);

    m_state.Prefs.StopOnEnd = true;
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/first.ogg"));
    m_view->executePlay();
    // The end is posted, but the message is not handled before Close.
    lastGraph()->queue(EC_COMPLETE);
    // Close destroys the first graph together with its queued event, while the message stays
    // posted to the view. Stop runs here because the file was still playing.
    m_view->executeClose();
    QCOMPARE(m_view->stopRuns, 1);
    if (reopen) {
        m_session->OpenExecute(QStringLiteral("/second.ogg"));
        if (secondHasEvent) {
            m_view->executePlay();
            lastGraph()->queue(EC_COMPLETE);
        }
    }
    // Clears the second Open's entries too, leaving just what the messages cause.
    m_log.clear();
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);

    if (!reopen) {
        // No graph: the message asks nobody.
        QCOMPARE(m_view->eventsReceived, 1);
        QCOMPARE(m_log, QStringList());
        QVERIFY(!m_state.IsFileOpen());
    } else if (!secondHasEvent) {
        QCOMPARE(m_view->eventsReceived, 1);
        // The old message asks the new graph, finds nothing and changes nothing; the new file
        // stays paused as it was opened.
        QCOMPARE(m_log, QStringList{QStringLiteral("#2 GetEvent 1")});
        QCOMPARE(m_view->stopRuns, 1);
        QCOMPARE(m_state.GetPlayState(), State_Paused);
    } else {
        // The stale message takes the second graph's event; that event's own message then finds none.
        QCOMPARE(m_view->eventsReceived, 2);
        // Two messages share one event. The first takes it and stops, and the second logs a lone
        // GetEvent. The result is still a single stop, because an event is taken from the queue
        // once however many messages ask for it.
        QCOMPARE(m_log, (QStringList{QStringLiteral("#2 GetEvent 1"), QStringLiteral("#2 FreeEventParams 1 0 0"),
                                     QStringLiteral("#2 Pause"), QStringLiteral("timer off"),
                                     QStringLiteral("#2 GetCurrentPosition"), QStringLiteral("#2 GetEvent 1")}));
        // One stop came from closing the first file, the other from the end of the second.
        QCOMPARE(m_view->stopRuns, 2);
    }
}

// GStreamer's graph through the commands: open, exact seeks, the Precision steps, play in real time, stop,
// resume, play to the end with StopOnEnd.
void TestPlaybackSession::realOpenSeekPlayToEnd()
{
    useRealGraphs();
    m_state.Prefs.StopOnEnd = true;
    m_session->OpenExecute(m_long);
    QVERIFY(m_state.IsFileOpen());
    // 595 * Second / 10 is 59.5 s in whole numbers. A real file's length may be slightly off,
    // hence the tolerance of one millisecond.
    QVERIFY2(qAbs(m_state.Duration - 595 * MediaTime::Second / 10) < MediaTime::Millisecond,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.SelEnd, m_state.Duration);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QCOMPARE(m_state.Seeking->GetCurrentPosition(), 0);
    // The maximum is rounded up, so 59500 appears only for a duration above 59'499 ms and not
    // above 59'500 ms.
    QVERIFY(m_log.contains(QStringLiteral("max 59500")));
    QVERIFY(m_state.PlayUpdate());
    QVERIFY(!m_state.StopUpdate());

    // The steps below rely on this default: 1'000'000 units are 100 ms, so two steps forward and
    // one back end at 1'000'000.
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

    // Times that fall inside pages: the position read back is the one sought.
    for (const REFERENCE_TIME target : {REFERENCE_TIME(123'456'700), REFERENCE_TIME(417'770'000), REFERENCE_TIME(5'000)}) {
        m_state.SeekTo(target);
        QVERIFY2(qAbs(m_state.Current - target) < MediaTime::Millisecond,
                 qPrintable(QStringLiteral("%1 for %2").arg(m_state.Current).arg(target)));
    }

    m_view->executePlay();
    QVERIFY(m_view->timerEnabled);
    QCOMPARE(m_state.GetPlayState(), State_Running);
    // Polls the graph itself, as Current is not refreshed by playing; Stop and the seeks set it.
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > 400 * MediaTime::Millisecond; }));
    // Real time, not as fast as the decoder can go: after that time we are far from the end.
    QVERIFY(m_state.Seeking->GetCurrentPosition() < 30 * MediaTime::Second);

    m_view->executeStop();
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    const REFERENCE_TIME stoppedAt = m_state.Current;
    QVERIFY(stoppedAt > 400 * MediaTime::Millisecond);
    // Paused means the position holds.
    spinEventLoop(300);
    const REFERENCE_TIME held = m_state.Seeking->GetCurrentPosition();
    QVERIFY2(qAbs(held - stoppedAt) < 100 * MediaTime::Millisecond,
             qPrintable(QStringLiteral("%1 vs %2").arg(held).arg(stoppedAt)));

    m_view->executePlay();
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > held + 200 * MediaTime::Millisecond; }));
    // Seeks while playing keep it playing; beyond the end lands on the end.
    m_state.SeekTo(20 * MediaTime::Second);
    // An upper bound of a full second is needed because the graph keeps playing between the seek
    // and the reading.
    QVERIFY2(m_state.Current >= 20 * MediaTime::Second && m_state.Current < 21 * MediaTime::Second,
             qPrintable(QString::number(m_state.Current)));
    QCOMPARE(m_state.GetPlayState(), State_Running);

    // Beyond the end lands on the end, which ends the stream and so runs Stop.
    QSignalSpy handled(m_view.get(), &RecordingView::playbackEventHandled);
    m_state.SeekTo(300 * MediaTime::Second);
    QCOMPARE(m_state.Current, m_state.Duration);
    QVERIFY(handled.wait(10000));
    // The first stop was the command above, the second came from the end of the stream.
    QCOMPARE(m_view->stopRuns, 2);
    QVERIFY(!m_view->timerEnabled);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QVERIFY2(m_state.Current > m_state.Duration - 100 * MediaTime::Millisecond,
             qPrintable(QString::number(m_state.Current)));
    // The one event was taken: the queue is empty.
    long code;
    qintptr p1, p2;
    // Asked with a timeout of 0. E_ABORT is the answer for no event, the same one the fake gives.
    QCOMPARE(m_state.Graph->GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

void TestPlaybackSession::realRangePausesAtItsEnd_data()
{
    QTest::addColumn<bool>("stopOnEnd");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selEnd");
    // Used as an index into the array of ranges built in realRangePausesAtItsEnd(), so the order
    // there must match.
    QTest::addColumn<int>("which"); // 0 the selection, 1 Preview start, 2 Preview end
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");

    const qint64 ms = MediaTime::Millisecond;
    // Each case runs with both settings, since a range has to pause at its end in either.
    for (const bool stopOnEnd : {false, true}) {
        const char *suffix = stopOnEnd ? ", stop on end" : "";
        QTest::addRow("selection%s", suffix) << stopOnEnd << 1'250 * ms << 2'730 * ms << 0 << 1'250 * ms << 2'730 * ms;
        // A preview lasts 2 s: from the selection start at 1100 ms to 3100 ms. The preview of the
        // end runs up to the selection end instead, from 3517 - 2000 = 1517 ms.
        QTest::addRow("preview start%s", suffix) << stopOnEnd << 1'100 * ms << 3'900 * ms << 1 << 1'100 * ms
                                                 << 3'100 * ms;
        QTest::addRow("preview end%s", suffix) << stopOnEnd << 100 * ms << 3'517 * ms << 2 << 1'517 * ms
                                               << 3'517 * ms;
        // At the end of the file the stop is the file's own end.
        QTest::addRow("preview end at the file's end%s", suffix) << stopOnEnd << qint64(0) << qint64(-1) << 2
                                                                 << qint64(-2) << qint64(-1);
    }
}

void TestPlaybackSession::realRangePausesAtItsEnd()
{
    QFETCH(bool, stopOnEnd);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selEnd);
    QFETCH(int, which);
    QFETCH(qint64, from);
    QFETCH(qint64, to);

    useRealGraphs();
    m_state.Prefs.StopOnEnd = stopOnEnd;
    m_session->OpenExecute(m_second); // 4 s
    QVERIFY(m_state.IsFileOpen());
    const REFERENCE_TIME duration = m_state.Duration;
    m_state.SelStart = selStart;
    m_state.SelEnd = selEnd < 0 ? duration : selEnd;
    // Must test for -2 before anything else uses the value; other rows give a start of 0 or more
    // and pass through unchanged.
    from = from == -2 ? duration - TEditState::PreviewLength : from;
    to = to < 0 ? duration : to;

    const TPlayRange ranges[] = {m_state.SelectionRange(m_state.SelStart), m_state.PreviewStartRange(m_state.SelStart),
                                 m_state.PreviewEndRange(m_state.SelStart)};
    const TPlayRange range = ranges[which];
    // Checks the computed range first, so a failure here points at the range rules and not at
    // playback.
    QCOMPARE(range, (TPlayRange{from, to}));

    QSignalSpy handled(m_view.get(), &RecordingView::playbackEventHandled);
    m_session->PlayRangeExecute(range);
    // Current was set by the seek that starts the range. It is not refreshed by the running graph,
    // so it can be compared with the start closely.
    QVERIFY2(qAbs(m_state.Current - from) < MediaTime::Millisecond, qPrintable(FormatMediaTime(m_state.Current)));
    QCOMPARE(m_state.GetPlayState(), State_Running);
    QVERIFY(m_view->timerEnabled);

    // The end of the range is an end of stream that pauses, as Stop on end does, whether or not it is set.
    QVERIFY(waitUntil([&] { return m_view->stopRuns > 0; }, 10000));
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    QVERIFY(!m_view->timerEnabled);
    // A range ends where the audio output stopped, so 5 ms are allowed instead of the 1 ms used
    // for seeks.
    QVERIFY2(qAbs(m_state.Current - to) <= 5 * MediaTime::Millisecond,
             qPrintable(FormatMediaTime(m_state.Current) + QStringLiteral(" for ") + FormatMediaTime(to)));
    // It stays there.
    spinEventLoop(300);
    QVERIFY2(qAbs(m_state.Seeking->GetCurrentPosition() - to) <= 5 * MediaTime::Millisecond,
             qPrintable(FormatMediaTime(m_state.Seeking->GetCurrentPosition())));
    QCOMPARE(m_state.GetPlayState(), State_Paused);
    // Still one stop after the extra wait: the end of the range was reported once and playback did
    // not start again.
    QCOMPARE(m_view->stopRuns, 1);
}

void TestPlaybackSession::realPlayAfterARangeGoesOn()
{
    useRealGraphs();
    m_state.Prefs.StopOnEnd = false;
    m_session->OpenExecute(m_second); // 4 s
    m_session->PlayRangeExecute({500 * MediaTime::Millisecond, 900 * MediaTime::Millisecond});
    QVERIFY(waitUntil([&] { return m_view->stopRuns > 0; }, 10000));
    const REFERENCE_TIME pausedAt = m_state.Current;

    // Play goes on past the range's end, from where it paused.
    m_view->executePlay();
    QCOMPARE(m_state.GetPlayState(), State_Running);
    // The range ended near 900 ms, so this waits for about 1500 ms, which is reached only if the
    // range's stop has been lifted.
    QVERIFY(waitUntil([&] { return m_state.Seeking->GetCurrentPosition() > pausedAt + 600 * MediaTime::Millisecond; }));
    QCOMPARE(m_view->stopRuns, 1);

    // Without Stop on end the end of the file leaves the graph playing, as before any range.
    m_state.SeekTo(m_state.Duration - 200 * MediaTime::Millisecond);
    // The first message came from the end of the range, so a second one means the end of the file.
    // It arrives because the range registered the window, although Open did not.
    QVERIFY(waitUntil([&] { return m_view->eventsReceived > 1; }, 10000));
    // Leaves time for a wrong Stop to show up before the counter is checked.
    spinEventLoop(200);
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Running);

    // A seek beyond a range's stop lifts it: the new range plays although it starts after the old one's end.
    m_view->executeStop();
    m_session->PlayRangeExecute({100 * MediaTime::Millisecond, 300 * MediaTime::Millisecond});
    // The count was 1 after the first range and became 2 with the command just above, so a third
    // stop is the end of this range.
    QVERIFY(waitUntil([&] { return m_view->stopRuns > 2; }, 10000));
    // 2 s lies beyond the stop at 300 ms that the finished range left behind; the position must
    // arrive there and not be held at the old stop.
    m_state.SeekTo(2 * MediaTime::Second);
    QVERIFY2(qAbs(m_state.Current - 2 * MediaTime::Second) < MediaTime::Millisecond,
             qPrintable(FormatMediaTime(m_state.Current)));
}

void TestPlaybackSession::rangeRegistersForTheEndOnce_data()
{
    QTest::addColumn<bool>("stopOnEnd");
    QTest::newRow("stop on end") << true;
    QTest::newRow("no stop on end") << false;
}

void TestPlaybackSession::rangeRegistersForTheEndOnce()
{
    QFETCH(bool, stopOnEnd);
    m_state.Prefs.StopOnEnd = stopOnEnd;
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_log.clear();

    // The range is clamped into the file; the window is told of the graph's events from the first range on.
    m_session->PlayRangeExecute({-5, 20 * MediaTime::Second});
    // Old events are cleared after the seek and before the window is registered and the graph
    // runs, so an end reported later can only belong to this range.
    QStringList expected = {QStringLiteral("#1 SetPositionsAndStop 0 100000000"),
                            QStringLiteral("#1 GetCurrentPosition"), QStringLiteral("#1 GetEvent 0")};
    // With StopOnEnd the window was already registered by Open, and a second registration would be
    // superfluous.
    if (!stopOnEnd)
        expected << QStringLiteral("#1 SetNotifyWindow %1 1").arg(int(PlaybackEventType));
    expected << QStringLiteral("#1 Run") << QStringLiteral("timer on");
    QCOMPARE(m_log, expected);

    // Its end pauses.
    lastGraph()->queue(EC_COMPLETE);
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);
    // The pause is due to the range, as it happens in the row with StopOnEnd clear as well.
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Paused);

    // A second range registers nothing more; Play first lifts the stop, then the end of the file is the end
    // of the file again: with Stop on end clear it does not pause.
    m_log.clear();
    m_session->PlayRangeExecute({1 * MediaTime::Second, 2 * MediaTime::Second});
    QVERIFY(!m_log.join(QLatin1Char(' ')).contains(QStringLiteral("SetNotifyWindow")));
    // Stops inside the second range, with its stop at 2 s still set. This is the second stop of
    // the test.
    m_view->executeStop();
    m_log.clear();
    m_view->executePlay();
    QCOMPARE(m_log.first(), QStringLiteral("#1 GetCurrentPosition"));
    // Play reads the position and sets it again together with a stop of -1, meaning none. The
    // position is 10'000'000, the second range's start at 1 s, since the fake does not move by
    // itself.
    QCOMPARE(m_log.at(1), QStringLiteral("#1 SetPositionsAndStop 10000000 -1"));
    lastGraph()->queue(EC_COMPLETE);
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);
    // With the stop lifted, the end is treated as the file's own: a third stop with StopOnEnd set,
    // still two without it.
    QCOMPARE(m_view->stopRuns, stopOnEnd ? 3 : 2);
    // Once lifted, the stop is not lifted again.
    m_view->executeStop();
    m_log.clear();
    m_view->executePlay();
    QVERIFY(!m_log.join(QLatin1Char(' ')).contains(QStringLiteral("SetPositionsAndStop")));
}

void TestPlaybackSession::rangeDropsStaleEvents()
{
    // An end of stream queued before the range's seek (a play to the end with nobody told) must not pause it.
    m_state.Prefs.StopOnEnd = false;
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_view->executePlay();
    // No window is registered yet, so this posts no message. The event stays in the queue, and
    // Stop does not remove it.
    lastGraph()->queue(EC_COMPLETE);
    m_view->executeStop();
    // Empties the queue before registering. In the other order the old end would be taken for the
    // range's end and pause it at once.
    m_session->PlayRangeExecute({1 * MediaTime::Second, 2 * MediaTime::Second});
    QCoreApplication::sendPostedEvents(m_view.get(), PlaybackEventType);
    // The single stop is the command above; the range itself is still running.
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Running);
}

void TestPlaybackSession::emptyRangeDoesNothing()
{
    m_next.duration = 10 * MediaTime::Second;
    m_session->OpenExecute(QStringLiteral("/a.ogg"));
    m_log.clear();
    // Start and end are equal, so there is nothing to play: no seek, no registration and no Run.
    m_session->PlayRangeExecute({3 * MediaTime::Second, 3 * MediaTime::Second});
    // Both ends are clamped to the 10 s duration, which leaves an empty range like the one before.
    m_session->PlayRangeExecute({12 * MediaTime::Second, 15 * MediaTime::Second}); // all beyond the end
    QCOMPARE(m_log, QStringList());
    QCOMPARE(m_state.GetPlayState(), State_Paused);
}

void TestPlaybackSession::realRefusedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("afterOpenFile");
    QTest::addColumn<QStringList>("reasons"); // any one of them

    // Data functions run after initTestCase(), so the fixture file already exists here.
    QFile good(m_short);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray ogg = good.readAll();
    const QString noType = QStringLiteral("Could not determine type of stream.");

    QTest::newRow("text") << QByteArray("just some words, not a media file\n").repeated(200) << false
                          << QStringList{QStringLiteral("This appears to be a text file")};
    QByteArray noise(64 * 1024, '\0');
    // A fixed seed gives the same bytes in every run, so the answer of type detection does not
    // vary. The arithmetic is unsigned and wraps; the top byte is used because the low bits of
    // such a generator repeat quickly.
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    QTest::newRow("noise") << noise << false << QStringList{noType};
    QTest::newRow("empty") << QByteArray() << false << QStringList{QStringLiteral("Stream contains no data.")};
    // Now and then (mostly under load) decodebin swallows the demuxer's error about such a file, and the
    // pipeline then neither prerolls nor fails: it is refused when the wait runs out, with no reason.
    const QStringList noDemux = {QStringLiteral("Could not demultiplex stream."), QString()};
    // 200 bytes keep the start of the Ogg stream, so the type is recognised, but not the complete
    // headers a decoder needs.
    QTest::newRow("truncated in the headers") << ogg.left(200) << false << noDemux;
    QTest::newRow("truncated in the headers, a file open") << ogg.left(200) << true << noDemux;
    // The content is a marker that makes the test write no file. The expected reason is the
    // system's own text for ENOENT.
    QTest::newRow("missing") << QByteArray("<missing>") << true << QStringList{qt_error_string(ENOENT)};
}

void TestPlaybackSession::realRefusedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, afterOpenFile);
    QFETCH(QStringList, reasons);

    useRealGraphs();
    const QString path = m_dir.filePath(QStringLiteral("refused file.ogg"));
    // Removes what an earlier row wrote under the same name; otherwise the "missing" row would
    // find a file.
    QFile::remove(path);
    if (content != "<missing>") {
        // The file object ends with this block, which closes it and flushes the content before the
        // session opens the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Weak, so that the test observes the open graph without keeping it alive itself.
    std::weak_ptr<IPlaybackGraph> first;
    if (afterOpenFile) {
        m_session->OpenExecute(m_second);
        first = m_state.Graph;
    }
    m_log.clear();

    try {
        m_session->OpenExecute(path);
        QFAIL("the file was accepted");
    } catch (const Error &e) {
        // Splits the message at its first blank line. Without one the reason is empty, which is a
        // listed outcome for the truncated files.
        const qsizetype blank = e.message().indexOf(QStringLiteral("\n\n"));
        const QString reason = blank < 0 ? QString() : e.message().mid(blank + 2);
        QVERIFY2(reasons.contains(reason), qPrintable(reason));
        const QString expected = reason.isEmpty() ? Texts::fileNotSupported(path)
                                                  : Texts::fileNotSupported(path) + QStringLiteral("\n\n") + reason;
        QCOMPARE(e.message(), expected);
    }
    // The file that was open stays open and shown; with none, nothing is open.
    QCOMPARE(first.expired(), !afterOpenFile);
    QCOMPARE(m_state.IsFileOpen(), afterOpenFile);
    QCOMPARE(m_view->caption, afterOpenFile ? QStringLiteral("Quorvane - second.ogg") : Texts::title());
    QCOMPARE(m_view->trackEnabled, afterOpenFile);
    // The log was cleared after the first Open, so neither entry may appear: a refused file must
    // not switch the trackbar on, nor off and on again.
    QVERIFY(!m_log.contains(QStringLiteral("enabled 1")));
    QVERIFY(!m_log.contains(QStringLiteral("enabled 0")));
    if (afterOpenFile) {
        QCOMPARE(m_state.GetPlayState(), State_Paused);
        QVERIFY(qAbs(m_state.Duration - 4 * MediaTime::Second) < MediaTime::Millisecond);
    }
}

void TestPlaybackSession::realCaptureStartingLateCountsFromZero()
{
    // A capture that joined a live stream: its first granule position is far from 0, its time is not.
    const QString path = m_dir.filePath(QStringLiteral("capture.ogg"));
    VorbisFixtureOptions options;
    // Vorbis granule positions count samples, so at 8000 samples a second this starts the stream
    // at 600 s.
    options.granuleOffset = 8000 * 600;
    QString error;
    QVERIFY2(writeVorbisFixture(path, 8000, 1, 10.0, options, &error), qPrintable(error));

    useRealGraphs();
    m_session->OpenExecute(path);
    // 10 s, the length of the audio, and not 610 s, which the last granule position alone would
    // suggest.
    QVERIFY2(qAbs(m_state.Duration - 10 * MediaTime::Second) < MediaTime::Millisecond,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.Seeking->GetCurrentPosition(), 0);
    m_state.SeekTo(3 * MediaTime::Second);
    QCOMPARE(m_state.Current, 3 * MediaTime::Second);
}

void TestPlaybackSession::realTruncatedInTheAudioPlaysWhatIsThere()
{
    // A download cut short keeps its headers and most of its pages: it opens, shorter, and ends cleanly.
    QFile good(m_long);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray ogg = good.readAll();
    const QString path = m_dir.filePath(QStringLiteral("cut short.ogg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cuts at 60 percent of the bytes, wherever that falls, so the last page may be incomplete.
    // Spread evenly, that is about 35.7 s of the 59.5 s, and the limits checked below are kept
    // wide around it.
    f.write(ogg.left(ogg.size() * 6 / 10));
    // Closed explicitly, since the object lives on to the end of the test while the session reads
    // the file.
    f.close();

    useRealGraphs();
    m_state.Prefs.StopOnEnd = true;
    m_session->OpenExecute(path);
    QVERIFY2(m_state.Duration > 20 * MediaTime::Second && m_state.Duration < 50 * MediaTime::Second,
             qPrintable(QString::number(m_state.Duration)));
    QCOMPARE(m_state.SelEnd, m_state.Duration);

    QSignalSpy handled(m_view.get(), &RecordingView::playbackEventHandled);
    // Starts close to the end, so reaching it in real time takes a fraction of a second. The end
    // must be found in the shortened file, without an error for the missing rest.
    m_state.SeekTo(m_state.Duration - 300 * MediaTime::Millisecond);
    m_view->executePlay();
    QVERIFY(handled.wait(10000));
    QCOMPARE(m_view->stopRuns, 1);
    QCOMPARE(m_state.GetPlayState(), State_Paused);
}

void TestPlaybackSession::realUnusualFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("a file with spaces.ogg");
    QTest::newRow("accents") << QStringLiteral("Chanson d'été à Noël.ogg");
    QTest::newRow("CJK") << QStringLiteral("音楽ファイル.ogg");
    // %20 and %zz must be taken as written. If the name reached a URI without being encoded, %20
    // would turn into a space and # would start a fragment.
    QTest::newRow("percent and hash") << QStringLiteral("100% #1 %20 %zz.ogg");
    QTest::newRow("ogm extension") << QStringLiteral("sound.ogm");
    // Names that are not UTF-8: played by their bytes (the URI percent-encodes them).
    QTest::newRow("Latin-1 byte") << fileNameFromBytes("caf\xe9.ogg");
    QTest::newRow("invalid continuation") << fileNameFromBytes("a\xc3(b.ogg");
    QTest::newRow("Latin-1, percent and hash") << fileNameFromBytes("100% #1 \xe9 %E9.ogg");
}

void TestPlaybackSession::realUnusualFileNames()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    // The name as bytes, since a QString holding such a name need not survive the ordinary
    // encoding. The link is created under these exact bytes.
    const QByteArray bytes = fileNameBytes(path);
    ::unlink(bytes.constData());
    // A link is enough: the content is the 1.5 s fixture in all rows, and only the name differs.
    // Any earlier link is removed first, because symlink fails when the name exists; the result of
    // that removal does not matter.
    QCOMPARE(::symlink(QFile::encodeName(m_short).constData(), bytes.constData()), 0);

    useRealGraphs();
    m_session->OpenExecute(path);
    // 15 * Second / 10 is 1.5 s in whole numbers, which shows that the link's target was really
    // opened.
    QVERIFY(qAbs(m_state.Duration - 15 * MediaTime::Second / 10) < MediaTime::Millisecond);
    QCOMPARE(m_view->caption, QStringLiteral("Quorvane - ") + name);
    m_state.SeekTo(MediaTime::Second);
    QCOMPARE(m_state.Current, MediaTime::Second);
}

int main(int argc, char **argv)
{
    // The reasons of refused files are GStreamer's and the system's texts: read them untranslated.
    qputenv("LC_ALL", "C.UTF-8");
    // Made after the environment is set, because on Unix Qt takes the locale from the environment
    // when the application object is constructed.
    QCoreApplication app(argc, argv);
    TestPlaybackSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playbacksession.moc"
