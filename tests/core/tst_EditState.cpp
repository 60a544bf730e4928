#include "core/EditState.h"
#include "core/Error.h"
#include "core/Texts.h"

#include <QtTest>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();
constexpr qint64 Sec = MediaTime::Second;

// Stands in for the playback graph: reports a state of its choosing, counts the queries and logs its own
// destruction so that the release order is visible. The editing state uses no other operation of it.
struct FakeGraph : IPlaybackGraph {
    FILTER_STATE state = State_Paused;
    int stateQueries = 0;
    std::vector<QString> *releaseLog = nullptr;

    FILTER_STATE GetState(int) override
    {
        ++stateQueries;
        return state;
    }
    std::shared_ptr<IPlaybackSeeking> QuerySeeking() override { return nullptr; }
    HResult RenderFile(const QString &) override { return E_NOTIMPL; }
    QString renderFailureReason() const override { return {}; }
    HResult Pause() override { return E_NOTIMPL; }
    HResult Run() override { return E_NOTIMPL; }
    HResult SetNotifyWindow(QObject *, QEvent::Type, qintptr) override { return E_NOTIMPL; }
    HResult GetEvent(long *, qintptr *, qintptr *, int) override { return E_NOTIMPL; }
    HResult FreeEventParams(long, qintptr, qintptr) override { return E_NOTIMPL; }
    ~FakeGraph() override
    {
        if (releaseLog)
            releaseLog->push_back(QStringLiteral("graph"));
    }
};

// The seeking half: remembers every seek and lands it where `land` says.
struct FakeSeeking : IPlaybackSeeking {
    REFERENCE_TIME position = 0;
    REFERENCE_TIME duration = 0;
    std::vector<REFERENCE_TIME> seeks;
    int positionReads = 0;
    // Where a seek to t lands; the real graph snaps to key frames.
    std::function<REFERENCE_TIME(REFERENCE_TIME)> land = [](REFERENCE_TIME t) { return t; };
    std::vector<QString> *releaseLog = nullptr;

    void SetPositions(REFERENCE_TIME current) override
    {
        seeks.push_back(current);
        position = land(current);
    }
    REFERENCE_TIME GetCurrentPosition() override
    {
        ++positionReads;
        return position;
    }
    REFERENCE_TIME GetDuration() override { return duration; }
    ~FakeSeeking() override
    {
        if (releaseLog)
            releaseLog->push_back(QStringLiteral("seeking"));
    }
};

struct OpenState {
    std::shared_ptr<FakeGraph> graph = std::make_shared<FakeGraph>();
    std::shared_ptr<FakeSeeking> seeking = std::make_shared<FakeSeeking>();
    TEditState state;

    // A file as Open leaves it: graph set, Duration from the graph, whole file selected, paused at 0.
    explicit OpenState(REFERENCE_TIME duration)
    {
        seeking->duration = duration;
        state.Graph = graph;
        state.Seeking = seeking;
        state.Duration = duration;
        state.SelEnd = duration;
    }
};

} // namespace

class TestEditState : public QObject {
    Q_OBJECT

private slots:
    void seekToClamps_data();
    void seekToClamps();
    void navigationTargets_data();
    void navigationTargets();
    void stepOverflowChangesNothing_data();
    void stepOverflowChangesNothing();
    void marksReadTheGraphFirst();
    void marksAreIndependent_data();
    void marksAreIndependent();
    void enablementWithFileOpen_data();
    void enablementWithFileOpen();
    void noFileDisablesMediaCommandsWithoutAskingGraph();
    void resetStateReleasesSeekingBeforeGraph();
};

void TestEditState::seekToClamps_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("keyFrameStep"); // 0: the graph lands on the target
    QTest::addColumn<qint64>("sought");
    QTest::addColumn<qint64>("current");

    const qint64 d = 100 * Sec;
    QTest::newRow("inside") << d << 42 * Sec << qint64(0) << 42 * Sec << 42 * Sec;
    QTest::newRow("-1 -> 0") << d << qint64(-1) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("Duration + 1 -> Duration") << d << d + 1 << qint64(0) << d << d;
    QTest::newRow("exactly Duration") << d << d << qint64(0) << d << d;
    QTest::newRow("int64 min -> 0") << d << Min64 << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("int64 max -> Duration") << d << Max64 << qint64(0) << d << d;
    QTest::newRow("Duration 0, positive target") << qint64(0) << 5 * Sec << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("Duration 0, -1") << qint64(0) << qint64(-1) << qint64(0) << qint64(0) << qint64(0);
    // Lower bound first, then the upper: an unusable negative length wins over 0.
    QTest::newRow("negative Duration: upper bound last") << qint64(-5) << qint64(3) << qint64(0) << qint64(-5)
                                                         << qint64(-5);
    // Current is where the graph went, not where it was asked to go.
    QTest::newRow("graph snaps to key frame") << d << 42 * Sec + 123 << 2 * Sec << 42 * Sec + 123 << 42 * Sec;
}

void TestEditState::seekToClamps()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, target);
    QFETCH(qint64, keyFrameStep);
    QFETCH(qint64, sought);
    QFETCH(qint64, current);

    OpenState f(duration);
    if (keyFrameStep > 0)
        f.seeking->land = [keyFrameStep](REFERENCE_TIME t) { return t / keyFrameStep * keyFrameStep; };
    f.state.SeekTo(target);
    QCOMPARE(f.seeking->seeks, std::vector<REFERENCE_TIME>{sought});
    QCOMPARE(f.state.Current, current);
    QCOMPARE(f.seeking->positionReads, 1);
}

void TestEditState::navigationTargets_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("cachedCurrent");
    QTest::addColumn<qint64>("graphPosition"); // may have moved on while playing
    QTest::addColumn<qint64>("precision");
    QTest::addColumn<qint64>("sought");

    const qint64 p = Sec / 10;
    QTest::newRow("GotoStart") << QStringLiteral("GotoStart") << 30 * Sec << 30 * Sec << p << qint64(0);
    QTest::newRow("GotoEnd") << QStringLiteral("GotoEnd") << 30 * Sec << 30 * Sec << p << 60 * Sec;
    QTest::newRow("GotoMarkStart") << QStringLiteral("GotoMarkStart") << 30 * Sec << 30 * Sec << p << 10 * Sec;
    QTest::newRow("GotoMarkEnd") << QStringLiteral("GotoMarkEnd") << 30 * Sec << 30 * Sec << p << 20 * Sec;
    QTest::newRow("GotoPrev") << QStringLiteral("GotoPrev") << 30 * Sec << 30 * Sec << p << 30 * Sec - p;
    QTest::newRow("GotoNext") << QStringLiteral("GotoNext") << 30 * Sec << 30 * Sec << p << 30 * Sec + p;
    QTest::newRow("GotoPrev at 0.05 s with 0.1 s -> 0") << QStringLiteral("GotoPrev") << Sec / 20 << Sec / 20 << p
                                                        << qint64(0);
    QTest::newRow("GotoNext within a step of the end -> Duration")
        << QStringLiteral("GotoNext") << 60 * Sec - p / 2 << 60 * Sec - p / 2 << p << 60 * Sec;
    QTest::newRow("GotoNext steps from the cached Current")
        << QStringLiteral("GotoNext") << 30 * Sec << 35 * Sec << p << 30 * Sec + p;
    QTest::newRow("GotoPrev steps from the cached Current")
        << QStringLiteral("GotoPrev") << 30 * Sec << 35 * Sec << p << 30 * Sec - p;
    QTest::newRow("negative Precision: GotoPrev moves forward")
        << QStringLiteral("GotoPrev") << 30 * Sec << 30 * Sec << -Sec << 31 * Sec;
    QTest::newRow("GotoNext with int64 max Precision from 0 -> Duration")
        << QStringLiteral("GotoNext") << qint64(0) << qint64(0) << Max64 << 60 * Sec;
    QTest::newRow("GotoPrev reaching exactly int64 min -> 0")
        << QStringLiteral("GotoPrev") << qint64(-1) << qint64(-1) << Max64 << qint64(0);
}

void TestEditState::navigationTargets()
{
    QFETCH(QString, command);
    QFETCH(qint64, cachedCurrent);
    QFETCH(qint64, graphPosition);
    QFETCH(qint64, precision);
    QFETCH(qint64, sought);

    OpenState f(60 * Sec);
    f.state.SelStart = 10 * Sec;
    f.state.SelEnd = 20 * Sec;
    f.state.Current = cachedCurrent;
    f.state.Prefs.Precision = precision;
    f.seeking->position = graphPosition;

    if (command == QLatin1String("GotoStart"))
        f.state.GotoStart();
    else if (command == QLatin1String("GotoEnd"))
        f.state.GotoEnd();
    else if (command == QLatin1String("GotoMarkStart"))
        f.state.GotoMarkStart();
    else if (command == QLatin1String("GotoMarkEnd"))
        f.state.GotoMarkEnd();
    else if (command == QLatin1String("GotoPrev"))
        f.state.GotoPrev();
    else if (command == QLatin1String("GotoNext"))
        f.state.GotoNext();
    else
        QFAIL("unknown command");

    QCOMPARE(f.seeking->seeks, std::vector<REFERENCE_TIME>{sought});
    QCOMPARE(f.state.Current, sought);
    QCOMPARE(f.state.SelStart, 10 * Sec);
    QCOMPARE(f.state.SelEnd, 20 * Sec);
}

void TestEditState::stepOverflowChangesNothing_data()
{
    QTest::addColumn<bool>("next");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("precision");

    QTest::newRow("GotoNext past int64 max") << true << qint64(1) << Max64;
    QTest::newRow("GotoNext below int64 min") << true << qint64(-1) << Min64;
    QTest::newRow("GotoPrev with int64 min Precision") << false << qint64(0) << Min64;
    QTest::newRow("GotoPrev below int64 min") << false << qint64(-2) << Max64;
}

void TestEditState::stepOverflowChangesNothing()
{
    QFETCH(bool, next);
    QFETCH(qint64, current);
    QFETCH(qint64, precision);

    OpenState f(60 * Sec);
    f.state.Current = current;
    f.state.SelStart = 3;
    f.state.SelEnd = 4;
    f.state.Prefs.Precision = precision;
    f.seeking->position = 7 * Sec; // a re-read would show
    try {
        if (next)
            f.state.GotoNext();
        else
            f.state.GotoPrev();
        QFAIL("no error raised");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Integer overflow"));
    }
    QVERIFY(f.seeking->seeks.empty());
    QCOMPARE(f.seeking->positionReads, 0);
    QCOMPARE(f.state.Current, current);
    QCOMPARE(f.state.SelStart, 3);
    QCOMPARE(f.state.SelEnd, 4);
    QCOMPARE(f.state.Duration, 60 * Sec);
}

void TestEditState::marksReadTheGraphFirst()
{
    OpenState f(60 * Sec);
    f.graph->state = State_Running;
    f.state.Current = 10 * Sec;  // last value shown
    f.seeking->position = 12 * Sec + 345; // where playback is now
    f.state.MarkStart();
    QCOMPARE(f.state.SelStart, 12 * Sec + 345);
    QCOMPARE(f.state.Current, 12 * Sec + 345);

    f.seeking->position = 15 * Sec;
    f.state.MarkEnd();
    QCOMPARE(f.state.SelEnd, 15 * Sec);
    QCOMPARE(f.state.Current, 15 * Sec);
    QCOMPARE(f.state.SelStart, 12 * Sec + 345);
    QVERIFY(f.seeking->seeks.empty());
    QVERIFY(f.state.HasValidSelection());
}

void TestEditState::marksAreIndependent_data()
{
    QTest::addColumn<qint64>("startAt");
    QTest::addColumn<qint64>("endAt");
    QTest::addColumn<bool>("valid");

    QTest::newRow("start before end") << 5 * Sec << 6 * Sec << true;
    QTest::newRow("one unit apart") << 5 * Sec << 5 * Sec + 1 << true;
    QTest::newRow("equal: empty") << 5 * Sec << 5 * Sec << false;
    QTest::newRow("end before start stays inverted") << 6 * Sec << 5 * Sec << false;
    // The marks take what the graph reports, unbounded by 0 and Duration.
    QTest::newRow("end beyond Duration kept") << 5 * Sec << 70 * Sec << true;
    QTest::newRow("start below 0 kept") << -Sec << 5 * Sec << true;
}

void TestEditState::marksAreIndependent()
{
    QFETCH(qint64, startAt);
    QFETCH(qint64, endAt);
    QFETCH(bool, valid);

    OpenState f(60 * Sec);
    f.seeking->position = startAt;
    f.state.MarkStart();
    f.seeking->position = endAt;
    f.state.MarkEnd();
    QCOMPARE(f.state.SelStart, startAt);
    QCOMPARE(f.state.SelEnd, endAt);
    QCOMPARE(f.state.HasValidSelection(), valid);
}

void TestEditState::enablementWithFileOpen_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<int>("playState");
    QTest::addColumn<bool>("gotoStart"); // GotoStart, GotoPrev
    QTest::addColumn<bool>("gotoEnd");   // GotoEnd, GotoNext
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("stop");

    const qint64 d = 60 * Sec;
    QTest::newRow("just opened: paused at 0") << d << qint64(0) << int(State_Paused) << false << true << true << false;
    QTest::newRow("100 ns in") << d << qint64(1) << int(State_Paused) << true << true << true << false;
    QTest::newRow("at the end") << d << d << int(State_Paused) << true << false << true << false;
    QTest::newRow("playing") << d << 5 * Sec << int(State_Running) << true << true << false << true;
    QTest::newRow("stopped: Play and Stop both") << d << 5 * Sec << int(State_Stopped) << true << true << true << true;
    // A file the graph could not render: open, Duration 0, graph in neither running nor paused.
    QTest::newRow("not rendered") << qint64(0) << qint64(0) << int(State_Stopped) << false << false << true << true;
}

void TestEditState::enablementWithFileOpen()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, current);
    QFETCH(int, playState);
    QFETCH(bool, gotoStart);
    QFETCH(bool, gotoEnd);
    QFETCH(bool, play);
    QFETCH(bool, stop);

    OpenState f(duration);
    f.state.Current = current;
    f.graph->state = FILTER_STATE(playState);
    QVERIFY(f.state.OggActionListUpdate());
    QVERIFY(f.state.CloseUpdate());
    QCOMPARE(f.state.GotoStartUpdate(), gotoStart);
    QCOMPARE(f.state.GotoEndUpdate(), gotoEnd);
    QCOMPARE(f.state.PlayUpdate(), play);
    QCOMPARE(f.state.StopUpdate(), stop);
    QVERIFY(TEditState::AlwaysEnabledUpdate());
    QCOMPARE(f.graph->stateQueries, 2);
}

void TestEditState::noFileDisablesMediaCommandsWithoutAskingGraph()
{
    OpenState f(60 * Sec);
    f.state.Current = 5 * Sec;
    f.graph->state = State_Running;
    f.state.ResetState(); // the test keeps the fakes alive to count what reaches them
    QVERIFY(!f.state.IsFileOpen());
    QVERIFY(!f.state.CloseUpdate());
    QVERIFY(!f.state.OggActionListUpdate());
    QVERIFY(!f.state.HasValidSelection());
    // Own rules must not reach a released graph even when evaluated regardless.
    f.state.PlayUpdate();
    f.state.StopUpdate();
    QCOMPARE(f.graph->stateQueries, 0);

    TEditState fresh;
    QVERIFY(!fresh.OggActionListUpdate());
    QVERIFY(!fresh.CloseUpdate());
    QVERIFY(!fresh.HasValidSelection());
}

void TestEditState::resetStateReleasesSeekingBeforeGraph()
{
    std::vector<QString> log;
    TEditState state;
    {
        auto graph = std::make_shared<FakeGraph>();
        auto seeking = std::make_shared<FakeSeeking>();
        graph->releaseLog = &log;
        seeking->releaseLog = &log;
        state.Graph = graph;
        state.Seeking = seeking;
    }
    state.Duration = 60 * Sec;
    state.SelStart = 1 * Sec;
    state.SelEnd = 2 * Sec;
    state.Current = 3 * Sec;
    state.Prefs.Precision = 5 * Sec;
    state.Prefs.StopOnMove = true;
    const TPreferences prefs = state.Prefs;

    state.ResetState();
    QCOMPARE(log, (std::vector<QString>{QStringLiteral("seeking"), QStringLiteral("graph")}));
    QVERIFY(!state.Graph);
    QVERIFY(!state.Seeking);
    QCOMPARE(state.SelStart, 0);
    QCOMPARE(state.SelEnd, 0);
    QCOMPARE(state.Current, 0);
    QCOMPARE(state.Duration, 0);
    QVERIFY(state.Prefs == prefs);

    // A second reset (window creation, then Close without a file) is harmless.
    state.ResetState();
    QCOMPARE(log.size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestEditState)
#include "tst_EditState.moc"
