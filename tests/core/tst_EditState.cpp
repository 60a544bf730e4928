/*
 * Exercises TEditState against fakes for playback and seeking, so positions, marks, command
 * enablement, undo history and play ranges are checked without any real media. Tests mostly start
 * from OpenState, which wires a FakeGraph and a FakeSeeking into the state the way an opened file
 * would. They then change the fakes or the state by hand, call a command, and compare both the
 * resulting fields and what reached the fakes: the seeks requested, the position reads, the state
 * queries. The counters matter as much as the values, because several rules are about not touching
 * the graph at all. Data-driven slots take their cases from the function of the same name ending
 * in _data, one run per row.
 */
#include "core/EditState.h"
#include "core/Error.h"
#include "core/Texts.h"

#include <QtTest>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The extremes of the time type drive the clamping and overflow cases, where a plain addition or
// subtraction would leave the 64-bit range.
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();
constexpr qint64 Sec = MediaTime::Second;

// Stands in for the playback graph: reports a state of its choosing, counts the queries and logs its own
// destruction so that the release order is visible. The editing state uses no other operation of it.
struct FakeGraph : IPlaybackGraph {
    // Paused matches a file that has just been opened, so tests that care about another state must
    // set it.
    FILTER_STATE state = State_Paused;
    // Counted so that tests can prove a command asked the graph a known number of times, or not at
    // all.
    int stateQueries = 0;
    // Not owned. The destructor writes through it, so the vector must outlive the fake; null turns
    // logging off.
    std::vector<QString> *releaseLog = nullptr;

    FILTER_STATE GetState(int) override
    {
        ++stateQueries;
        return state;
    }
    // Returns null because the tests place the seeking fake in the state directly instead of
    // obtaining it from the graph.
    std::shared_ptr<IPlaybackSeeking> QuerySeeking() override { return nullptr; }
    HResult RenderFile(const QString &) override { return E_NOTIMPL; }
    QString renderFailureReason() const override { return {}; }
    HResult Pause() override { return E_NOTIMPL; }
    HResult Run() override { return E_NOTIMPL; }
    HResult SetNotifyWindow(QObject *, QEvent::Type, qintptr) override { return E_NOTIMPL; }
    HResult GetEvent(long *, qintptr *, qintptr *, int) override { return E_NOTIMPL; }
    HResult FreeEventParams(long, qintptr, qintptr) override { return E_NOTIMPL; }
    // Runs when the last shared_ptr lets go, so an entry in the log means the state and the test
    // have both dropped the graph.
    ~FakeGraph() override
    {
        if (releaseLog)
            releaseLog->push_back(QStringLiteral("graph"));
    }
};

// The seeking half: remembers every seek and lands it where `land` says.
struct FakeSeeking : IPlaybackSeeking {
    // Tests also write this directly to imitate playback moving on without a seek.
    REFERENCE_TIME position = 0;
    REFERENCE_TIME duration = 0;
    // Holds the requested targets, before `land` changes them, so clamping by the state can be
    // told apart from snapping by the graph.
    std::vector<REFERENCE_TIME> seeks;
    // Shows whether a command re-read the position; a command that fails early or types a mark
    // must leave it at 0.
    int positionReads = 0;
    // Where a seek to t lands; the real graph snaps to key frames.
    std::function<REFERENCE_TIME(REFERENCE_TIME)> land = [](REFERENCE_TIME t) { return t; };
    std::vector<QString> *releaseLog = nullptr;

    void SetPositions(REFERENCE_TIME current) override
    {
        seeks.push_back(current);
        position = land(current);
    }
    // Ignores the stop position and is recorded like an ordinary seek.
    void SetPositionsAndStop(REFERENCE_TIME current, REFERENCE_TIME) override { SetPositions(current); }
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

// Keeps its own references to both fakes next to those held by the state. The fakes therefore
// survive ResetState and can still be inspected afterwards.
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
        // Assigned directly rather than through SetSelEnd, so opening leaves no entry in the undo
        // history. SelStart and Current are not set here and rely on the defaults of TEditState
        // being 0.
        state.SelEnd = duration;
    }
};

} // namespace

// QtTest runs the private slots in the order they are declared and treats a slot ending in _data
// as the table for its namesake, so the paired names must stay in step.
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
    void typedMarksClampLikeASeek_data();
    void typedMarksClampLikeASeek();
    void marksHistory_data();
    void marksHistory();
    void marksHistoryIsBounded();
    void playRanges_data();
    void playRanges();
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
    // One unit outside either end is the smallest target that must be pulled back; the exact end
    // must pass through unchanged.
    QTest::newRow("-1 -> 0") << d << qint64(-1) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("Duration + 1 -> Duration") << d << d + 1 << qint64(0) << d << d;
    QTest::newRow("exactly Duration") << d << d << qint64(0) << d << d;
    QTest::newRow("int64 min -> 0") << d << Min64 << qint64(0) << qint64(0) << qint64(0);
    // Clamping an extreme target must work by comparison alone, since any offset added to it first
    // could overflow.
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
    // Integer division rounds down to a multiple of the step: 42 s + 123 with a 2 s step lands on
    // 42 s. A step of 0 keeps the default landing and avoids dividing by zero.
    if (keyFrameStep > 0)
        f.seeking->land = [keyFrameStep](REFERENCE_TIME t) { return t / keyFrameStep * keyFrameStep; };
    f.state.SeekTo(target);
    // Comparing the whole list also proves that there was exactly one seek.
    QCOMPARE(f.seeking->seeks, std::vector<REFERENCE_TIME>{sought});
    QCOMPARE(f.state.Current, current);
    // Current has to come from one read after the seek; without that read it could not show the
    // snapped position.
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
    // 0.05 s - 0.1 s gives -0.05 s, which the seek clamps to 0.
    QTest::newRow("GotoPrev at 0.05 s with 0.1 s -> 0") << QStringLiteral("GotoPrev") << Sec / 20 << Sec / 20 << p
                                                        << qint64(0);
    // The step starts 0.05 s before the end, so 0.1 s further would be 60.05 s and is clamped to
    // 60 s.
    QTest::newRow("GotoNext within a step of the end -> Duration")
        << QStringLiteral("GotoNext") << 60 * Sec - p / 2 << 60 * Sec - p / 2 << p << 60 * Sec;
    // The cached value is 30 s while the graph is at 35 s; the expected 30.1 s shows that the step
    // does not read the graph first.
    QTest::newRow("GotoNext steps from the cached Current")
        << QStringLiteral("GotoNext") << 30 * Sec << 35 * Sec << p << 30 * Sec + p;
    QTest::newRow("GotoPrev steps from the cached Current")
        << QStringLiteral("GotoPrev") << 30 * Sec << 35 * Sec << p << 30 * Sec - p;
    // Subtracting -1 s adds a second: 30 s becomes 31 s. The sign of Precision is taken as it
    // stands.
    QTest::newRow("negative Precision: GotoPrev moves forward")
        << QStringLiteral("GotoPrev") << 30 * Sec << 30 * Sec << -Sec << 31 * Sec;
    // 0 + int64 max still fits, so this is a large target to clamp and not an overflow.
    QTest::newRow("GotoNext with int64 max Precision from 0 -> Duration")
        << QStringLiteral("GotoNext") << qint64(0) << qint64(0) << Max64 << 60 * Sec;
    // -1 - int64 max is exactly int64 min, the last value that fits. One unit less is an overflow,
    // which stepOverflowChangesNothing covers.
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
    // Marks at 10 s and 20 s differ from 0, from the 60 s end and from the cursor, so a command
    // that picks the wrong target cannot pass by coincidence.
    f.state.SelStart = 10 * Sec;
    f.state.SelEnd = 20 * Sec;
    f.state.Current = cachedCurrent;
    f.state.Prefs.Precision = precision;
    // Set apart from Current so that rows can let the two disagree.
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
    // The fake lands exactly on the target here, so the position read back equals the one sought.
    QCOMPARE(f.state.Current, sought);
    // Moving the cursor must leave the selection alone, even when jumping to a mark.
    QCOMPARE(f.state.SelStart, 10 * Sec);
    QCOMPARE(f.state.SelEnd, 20 * Sec);
}

void TestEditState::stepOverflowChangesNothing_data()
{
    QTest::addColumn<bool>("next");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("precision");

    // Each row goes out of range by the smallest amount its operands allow: 1 + int64 max is one
    // above the largest value.
    QTest::newRow("GotoNext past int64 max") << true << qint64(1) << Max64;
    QTest::newRow("GotoNext below int64 min") << true << qint64(-1) << Min64;
    // 0 - int64 min would be 2^63, one more than int64 max, so negating the step is not possible
    // either.
    QTest::newRow("GotoPrev with int64 min Precision") << false << qint64(0) << Min64;
    // -2 - int64 max is one below int64 min; starting from -1 the same step still fits.
    QTest::newRow("GotoPrev below int64 min") << false << qint64(-2) << Max64;
}

// An overflowing step must raise an error before anything is changed. The fields get distinctive
// values first, so that a partial update or a reset to defaults would show.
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
        // Reached when the step returned normally; QFAIL then ends the slot, so the checks below
        // run after a caught error.
        QFAIL("no error raised");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Integer overflow"));
    }
    // No seek and no read may have happened: the sum is checked before the graph is involved.
    QVERIFY(f.seeking->seeks.empty());
    QCOMPARE(f.seeking->positionReads, 0);
    QCOMPARE(f.state.Current, current);
    QCOMPARE(f.state.SelStart, 3);
    QCOMPARE(f.state.SelEnd, 4);
    QCOMPARE(f.state.Duration, 60 * Sec);
}

// Playback moves on between two display updates, so a mark must take the position the graph
// reports at that moment and refresh Current with it, not use the last value shown.
void TestEditState::marksReadTheGraphFirst()
{
    OpenState f(60 * Sec);
    f.graph->state = State_Running;
    f.state.Current = 10 * Sec;  // last value shown
    // The odd 345 units prove that the mark is stored unrounded.
    f.seeking->position = 12 * Sec + 345; // where playback is now
    f.state.MarkStart();
    QCOMPARE(f.state.SelStart, 12 * Sec + 345);
    QCOMPARE(f.state.Current, 12 * Sec + 345);

    f.seeking->position = 15 * Sec;
    f.state.MarkEnd();
    QCOMPARE(f.state.SelEnd, 15 * Sec);
    QCOMPARE(f.state.Current, 15 * Sec);
    // Setting the end must not disturb the start set before it.
    QCOMPARE(f.state.SelStart, 12 * Sec + 345);
    // Marking reads the position but never moves it, so playback is not interrupted.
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
    // The start must lie strictly before the end; equal marks select nothing.
    QTest::newRow("equal: empty") << 5 * Sec << 5 * Sec << false;
    // Inverted marks are neither swapped nor corrected. They stay as set and just do not count as
    // a valid selection.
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
    // The state travels through the table as an int and is cast back to FILTER_STATE before use.
    QTest::addColumn<int>("playState");
    QTest::addColumn<bool>("gotoStart"); // GotoStart, GotoPrev
    QTest::addColumn<bool>("gotoEnd");   // GotoEnd, GotoNext
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("stop");

    const qint64 d = 60 * Sec;
    // At position 0 there is nothing to go back to, so the backward commands are off while the
    // forward ones are on.
    QTest::newRow("just opened: paused at 0") << d << qint64(0) << int(State_Paused) << false << true << true << false;
    // One unit past 0 is enough to enable the backward commands; no tolerance is applied.
    QTest::newRow("100 ns in") << d << qint64(1) << int(State_Paused) << true << true << true << false;
    QTest::newRow("at the end") << d << d << int(State_Paused) << true << false << true << false;
    QTest::newRow("playing") << d << 5 * Sec << int(State_Running) << true << true << false << true;
    // Play is off only while running and Stop is off only while paused. Stopped is neither, so
    // both are on.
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
    // Play and Stop each depend on the state and ask once. The other checks must manage without
    // the graph.
    QCOMPARE(f.graph->stateQueries, 2);
}

void TestEditState::noFileDisablesMediaCommandsWithoutAskingGraph()
{
    OpenState f(60 * Sec);
    // A position inside the file and a running graph would enable commands if ResetState left
    // anything behind.
    f.state.Current = 5 * Sec;
    f.graph->state = State_Running;
    f.state.ResetState(); // the test keeps the fakes alive to count what reaches them
    QVERIFY(!f.state.IsFileOpen());
    QVERIFY(!f.state.CloseUpdate());
    QVERIFY(!f.state.OggActionListUpdate());
    QVERIFY(!f.state.HasValidSelection());
    // Own rules must not reach a released graph even when evaluated regardless.
    f.state.PlayUpdate();
    // The results are ignored; what counts is that the query counter stays at 0.
    f.state.StopUpdate();
    QCOMPARE(f.graph->stateQueries, 0);

    // A state that never had a file must behave like one that was reset.
    TEditState fresh;
    QVERIFY(!fresh.OggActionListUpdate());
    QVERIFY(!fresh.CloseUpdate());
    QVERIFY(!fresh.HasValidSelection());
}

void TestEditState::resetStateReleasesSeekingBeforeGraph()
{
    // Declared before the state so that it is destroyed after it; the fakes may still write to the
    // log while the state goes away.
    std::vector<QString> log;
    TEditState state;
    {
        // These local references end with the block, which leaves the state as sole owner.
        // ResetState then really destroys the fakes, and the log shows the order.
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
    // A copy taken before the reset, because preferences belong to the user and not to the file
    // and must survive it unchanged.
    const TPreferences prefs = state.Prefs;

    state.ResetState();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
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

void TestEditState::typedMarksClampLikeASeek_data()
{
    QTest::addColumn<qint64>("typed");
    QTest::addColumn<qint64>("mark");
    QTest::newRow("inside") << 12 * Sec + 345 << 12 * Sec + 345;
    QTest::newRow("the end") << 30 * Sec << 30 * Sec;
    QTest::newRow("beyond the end") << 31 * Sec << 30 * Sec;
    // Clamped to the 30 s length like a seek, so even the largest time is accepted as input.
    QTest::newRow("largest time") << Max64 << 30 * Sec;
    QTest::newRow("before the start") << qint64(-1) << qint64(0);
}

void TestEditState::typedMarksClampLikeASeek()
{
    QFETCH(qint64, typed);
    QFETCH(qint64, mark);
    OpenState f(30 * Sec);
    f.state.SetSelStart(typed);
    QCOMPARE(f.state.SelStart, mark);
    // Changing one mark leaves the other as it was, even when the start is typed onto the end and
    // the selection becomes empty.
    QCOMPARE(f.state.SelEnd, 30 * Sec);
    // Puts the start back to 0 before the end mark is tried with the same typed value.
    f.state.SetSelStart(0);
    f.state.SetSelEnd(typed);
    QCOMPARE(f.state.SelEnd, mark);
    // Typing moves no cursor and asks the graph nothing.
    QVERIFY(f.seeking->seeks.empty());
    QCOMPARE(f.seeking->positionReads, 0);
}

void TestEditState::marksHistory_data()
{
    // Steps: "s<sec>" / "e<sec>" type a mark, "m<sec>" marks the start and "n<sec>" the end at that
    // position, "u" undoes, "r" redoes, "close" resets the state.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("canRedo");

    // The row without steps passes an empty list itself, because splitting an empty text would
    // give one empty step.
    const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("nothing to undo after open") << QStringList() << qint64(0) << 60 * Sec << false << false;
    QTest::newRow("one change undone") << steps("s5 u") << qint64(0) << 60 * Sec << false << true;
    QTest::newRow("undone and redone") << steps("s5 u r") << 5 * Sec << 60 * Sec << true << false;
    // Marks go (5, 60), (5, 8), (6, 8); one undo returns to (5, 8) and leaves both directions
    // available.
    QTest::newRow("undo goes back step by step")
        << steps("s5 e8 s6 u") << 5 * Sec << 8 * Sec << true << true;
    QTest::newRow("undo twice") << steps("s5 e8 s6 u u") << 5 * Sec << 60 * Sec << true << true;
    QTest::newRow("undo all, redo all")
        << steps("s5 e8 s6 u u u r r r") << 6 * Sec << 8 * Sec << true << false;
    // Undo with an empty history does nothing and does not spoil the redo entry made by the first
    // one.
    QTest::newRow("more undos than changes") << steps("s5 u u u") << qint64(0) << 60 * Sec << false << true;
    QTest::newRow("more redos than undos") << steps("s5 e8 u r r") << 5 * Sec << 8 * Sec << true << false;
    // After the undo the marks are (5, 60) with e8 waiting to be redone. Typing 7 starts a new
    // branch, so that redo must go.
    QTest::newRow("a new change drops the redo")
        << steps("s5 e8 u s7") << 7 * Sec << 60 * Sec << true << false;
    QTest::newRow("undo after the dropped redo")
        << steps("s5 e8 u s7 u") << 5 * Sec << 60 * Sec << true << true;
    // Only s5 alters the marks: the second s5 and e60 repeat existing values and record nothing. A
    // single undo therefore reaches the opening state.
    QTest::newRow("a mark set to its own time is no change")
        << steps("s5 s5 e60 u") << qint64(0) << 60 * Sec << false << true;
    // The marks go (3, 60), (3, 9), (4, 9), and the undo returns to (3, 9).
    QTest::newRow("marks at the cursor are changes too")
        << steps("m3 n9 m4 u") << 3 * Sec << 9 * Sec << true << true;
    QTest::newRow("an inverted selection is undone like any other")
        << steps("s50 e10 u") << 50 * Sec << 60 * Sec << true << true;
    // Both times are clamped to 60 s, the current end. The comparison has to follow the clamping,
    // or each would add an empty undo step.
    QTest::newRow("a clamped time that changes nothing is no change")
        << steps("e61 e99") << qint64(0) << 60 * Sec << false << false;
    QTest::newRow("close clears the history") << steps("s5 e8 u close") << qint64(0) << qint64(0) << false << false;
}

void TestEditState::marksHistory()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(bool, canUndo);
    QFETCH(bool, canRedo);

    OpenState f(60 * Sec);
    for (const QString &step : steps) {
        // Reads the seconds after the step letter. For the steps without a number the conversion
        // gives 0, which is not used.
        const qint64 at = step.mid(1).toLongLong() * Sec;
        if (step == QLatin1String("u")) {
            f.state.UndoMarks();
        } else if (step == QLatin1String("r")) {
            f.state.RedoMarks();
        } else if (step == QLatin1String("close")) {
            f.state.ResetState();
        } else if (step.startsWith(QLatin1Char('s'))) {
            f.state.SetSelStart(at);
        } else if (step.startsWith(QLatin1Char('e'))) {
            f.state.SetSelEnd(at);
        } else if (step.startsWith(QLatin1Char('m'))) {
            // MarkStart takes its time from the graph, so the position is moved first.
            f.seeking->position = at;
            f.state.MarkStart();
        } else if (step.startsWith(QLatin1Char('n'))) {
            f.seeking->position = at;
            f.state.MarkEnd();
        } else {
            // Fails on a misspelt step instead of skipping it, which could let a row pass without
            // testing anything.
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(f.state.SelStart, start);
    QCOMPARE(f.state.SelEnd, end);
    QCOMPARE(f.state.CanUndoMarks(), canUndo);
    // The command's enablement must agree with the history itself.
    QCOMPARE(f.state.UndoMarksUpdate(), canUndo);
    QCOMPARE(f.state.CanRedoMarks(), canRedo);
    QCOMPARE(f.state.RedoMarksUpdate(), canRedo);
}

void TestEditState::marksHistoryIsBounded()
{
    // The file is long so that the marks typed below are not clamped; clamped ones would repeat
    // the same value and record no change.
    OpenState f(10'000 * Sec);
    const int changes = int(TEditState::MarksHistoryLimit) + 5;
    // Starts at 1 because the opening start mark is already 0 and setting it again would not count
    // as a change.
    for (int i = 1; i <= changes; ++i)
        f.state.SetSelStart(i * Sec);
    int undone = 0;
    while (f.state.CanUndoMarks()) {
        f.state.UndoMarks();
        ++undone;
    }
    QCOMPARE(undone, int(TEditState::MarksHistoryLimit));
    // The oldest changes are the ones forgotten.
    QCOMPARE(f.state.SelStart, 5 * Sec);
}

void TestEditState::playRanges_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selEnd");
    QTest::addColumn<qint64>("excerptStart");
    QTest::addColumn<qint64>("selectionTo");   // the selection: from excerptStart
    QTest::addColumn<qint64>("previewStartTo"); // Preview start: from excerptStart
    QTest::addColumn<qint64>("previewEndFrom"); // Preview end: up to selEnd

    const qint64 ms = MediaTime::Millisecond;
    // A preview lasts 2 s: the first runs from 10 to 12 s, the last from 18 to 20 s.
    QTest::newRow("long selection") << 60 * Sec << 10 * Sec << 20 * Sec << 10 * Sec
                                    << 20 * Sec << 12 * Sec << 18 * Sec;
    QTest::newRow("milliseconds kept") << 60 * Sec << 10 * Sec + 7 * ms << 20 * Sec + 3 * ms << 10 * Sec + 7 * ms
                                       << 20 * Sec + 3 * ms << 12 * Sec + 7 * ms << 18 * Sec + 3 * ms;
    // 10 + 2 s would pass the end mark and is cut to 11 s; 11 - 2 s would precede the excerpt and
    // is raised to 10 s.
    QTest::newRow("shorter than a preview") << 60 * Sec << 10 * Sec << 11 * Sec << 10 * Sec
                                            << 11 * Sec << 11 * Sec << 10 * Sec;
    QTest::newRow("exactly a preview") << 60 * Sec << 10 * Sec << 12 * Sec << 10 * Sec
                                       << 12 * Sec << 12 * Sec << 10 * Sec;
    // For video the excerpt starts at the key frame before the start mark: both previews hear it.
    QTest::newRow("key frame before the mark") << 60 * Sec << 10 * Sec << 11 * Sec << 9 * Sec
                                               << 11 * Sec << 11 * Sec << 9 * Sec;
    // The first preview counts from the excerpt start, not from the mark, so it runs from 4 to 6 s
    // and ends before the mark at 10 s.
    QTest::newRow("key frame far before") << 60 * Sec << 10 * Sec << 30 * Sec << 4 * Sec
                                          << 30 * Sec << 6 * Sec << 28 * Sec;
    // 4038 ms - 2000 ms gives 2038 ms for the start of the last preview.
    QTest::newRow("whole file") << 4038 * ms << qint64(0) << 4038 * ms << qint64(0)
                                << 4038 * ms << 2 * Sec << 2038 * ms;
    QTest::newRow("file shorter than a preview") << 276 * ms << qint64(0) << 276 * ms << qint64(0)
                                                 << 276 * ms << 276 * ms << qint64(0);
    // The end is limited to the 5 s duration before the last preview is measured back from it,
    // which gives 3 s and not 7 s.
    QTest::newRow("end mark beyond the file") << 5 * Sec << qint64(0) << 9 * Sec << qint64(0)
                                              << 5 * Sec << 2 * Sec << 3 * Sec;
    // Adding 2 s to a start 1 s below int64 max would overflow, so the limit must be applied
    // without forming that sum.
    QTest::newRow("near the 64-bit end") << Max64 << Max64 - Sec << Max64 << Max64 - Sec
                                         << Max64 << Max64 << Max64 - Sec;
}

void TestEditState::playRanges()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selEnd);
    QFETCH(qint64, excerptStart);
    QFETCH(qint64, selectionTo);
    QFETCH(qint64, previewStartTo);
    QFETCH(qint64, previewEndFrom);

    OpenState f(duration);
    // The marks are written directly, bypassing the clamping of the setters, so an end mark beyond
    // the file reaches the range functions as given.
    f.state.SelStart = selStart;
    f.state.SelEnd = selEnd;
    QVERIFY(f.state.PlaySelectionUpdate());
    QCOMPARE(f.state.SelectionRange(excerptStart), (TPlayRange{excerptStart, selectionTo}));
    QCOMPARE(f.state.PreviewStartRange(excerptStart), (TPlayRange{excerptStart, previewStartTo}));
    // The last preview shares its end with the whole selection, so both stop at the same time.
    QCOMPARE(f.state.PreviewEndRange(excerptStart), (TPlayRange{previewEndFrom, selectionTo}));

    // Without a valid selection there is nothing to play.
    f.state.SelEnd = f.state.SelStart;
    QVERIFY(!f.state.PlaySelectionUpdate());
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestEditState)
#include "tst_EditState.moc"
