/*
 * Opens, closes, plays and pauses a file through a graph kept in the shared editing state, and
 * keeps the window's caption, trackbar and position timer in step. Open stores the graph and its
 * seeking interface in that state, where the other commands find them. The flags tie the commands
 * together: a range leaves a stop position on the graph for the next Play to lift, and makes its
 * end of stream a reason to stop. Graph events come back through PlaybackEvent, which asks the
 * view for the Stop command.
 */
#include "playback/PlaybackSession.h"

#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/MediaTime.h"
#include "core/Texts.h"
#include "playback/PlaybackGraph.h"

#include <utility>

PlaybackGraphFactory gstreamerPlaybackGraphs()
{
    return [](HResult *result) -> std::shared_ptr<IPlaybackGraph> { return PlaybackGraph::create(result); };
}

PlaybackSession::PlaybackSession(TEditState &state, IPlaybackView &view, PlaybackGraphFactory createGraph)
    : m_state(state)
    , m_view(view)
    , m_createGraph(std::move(createGraph))
{
}

void PlaybackSession::OpenExecute(const QString &fileName)
{
    // The new file is rendered in a graph of its own before the open one is closed: a file that cannot
    // be opened leaves the open file, its caption and its commands as they were.
    HResult result = E_FAIL; // a factory that fails without saying why still fails
    std::shared_ptr<IPlaybackGraph> graph = m_createGraph ? m_createGraph(&result) : nullptr;
    if (!graph)
        throw Error(messageForHResult(result.failed() ? result : E_FAIL));
    std::shared_ptr<IPlaybackSeeking> seeking = graph->QuerySeeking();
    if (!seeking)
        throw Error(messageForHResult(E_NOINTERFACE));
    if (graph->RenderFile(fileName).failed()) {
        QString message = Texts::fileNotSupported(fileName);
        const QString reason = graph->renderFailureReason();
        if (!reason.isEmpty())
            message += QStringLiteral("\n\n") + reason;
        throw Error(message);
    }

    // Close goes before the new graph is stored, because CloseExecute resets the state and the
    // flags and would wipe the graph just opened.
    m_view.executeClose();
    m_state.Graph = graph;
    m_state.Seeking = seeking;

    m_state.Duration = m_state.Seeking->GetDuration();
    m_state.SelEnd = m_state.Duration;
    graph->Pause();
    // The preference is copied here, so changing it later takes effect at the next Open.
    m_stopOnEnd = m_state.Prefs.StopOnEnd;
    if (m_stopOnEnd) {
        graph->SetNotifyWindow(m_view.eventReceiver(), PlaybackEventType, 1);
        m_notified = true;
    }

    m_view.setCaption(Texts::title() + QStringLiteral(" - ") + ExtractFileName(fileName));

    m_view.setTrackPositionSilently(0);
    const int trackMax = TrackMaximum(m_state.Duration);
    m_view.setTrackMax(trackMax);
    m_view.setTrackSelStart(0);
    m_view.setTrackSelEnd(trackMax);
    m_view.setTrackEnabled(true);
    m_view.focusTrack();
}

void PlaybackSession::CloseExecute()
{
    // Stop comes before the reset, since StopExecute finds the graph to pause through the state.
    m_view.executeStop();
    m_state.ResetState();
    m_stopOnEnd = m_notified = m_stopSet = m_rangePlaying = false;
    m_view.setCaption(Texts::title());
    m_view.setTrackPositionSilently(0);
    m_view.setTrackSelStart(0);
    m_view.setTrackSelEnd(0);
    m_view.setTrackMax(0);
    m_view.setTrackEnabled(false);
}

void PlaybackSession::PlayExecute()
{
    if (m_stopSet && m_state.Seeking) {
        // The seek needs a start as well as a stop, so the current position is read first and
        // playback goes on from there.
        m_state.RefreshCurrent();
        m_state.Seeking->SetPositionsAndStop(m_state.Current, IPlaybackSeeking::NoStopPosition);
        m_stopSet = false;
    }
    if (m_state.Graph)
        m_state.Graph->Run();
    m_view.setPositionTimerEnabled(true);
}

void PlaybackSession::StopExecute()
{
    // m_stopSet stays as it is: the graph still holds the range's stop, and the next Play has to
    // lift it.
    m_rangePlaying = false;
    if (m_state.Graph)
        m_state.Graph->Pause();
    m_view.setPositionTimerEnabled(false);
    m_state.RefreshCurrent();
}

void PlaybackSession::PlayRangeExecute(TPlayRange range)
{
    if (!m_state.Graph || !m_state.Seeking)
        return;
    // In a 12 s file, a range of 5 to 20 s plays 5 to 12 s, while 15 to 20 s shrinks to nothing
    // and returns.
    range = {m_state.ClampToFile(range.From), m_state.ClampToFile(range.To)};
    if (range.From >= range.To)
        return;
    m_state.Seeking->SetPositionsAndStop(range.From, range.To);
    m_stopSet = true;
    m_state.RefreshCurrent();
    // The flushing seek has made every event queued before it stale, an earlier end of stream above all.
    discardQueuedEvents();
    if (!m_notified) {
        m_state.Graph->SetNotifyWindow(m_view.eventReceiver(), PlaybackEventType, 1);
        m_notified = true;
    }
    m_rangePlaying = true;
    m_state.Graph->Run();
    m_view.setPositionTimerEnabled(true);
}

void PlaybackSession::discardQueuedEvents()
{
    long code = 0;
    qintptr param1 = 0;
    qintptr param2 = 0;
    while (m_state.Graph->GetEvent(&code, &param1, &param2, 0).succeeded())
        m_state.Graph->FreeEventParams(code, param1, param2);
}

void PlaybackSession::PlaybackEvent()
{
    // A message posted by a graph that has since been released.
    if (!m_state.Graph)
        return;
    long code = 0;
    qintptr param1 = 0;
    qintptr param2 = 0;
    // The queue can be empty although a message came, because discardQueuedEvents may have taken
    // the event that the message announced.
    if (m_state.Graph->GetEvent(&code, &param1, &param2, 1).failed())
        return;
    m_state.Graph->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE && (m_stopOnEnd || m_rangePlaying))
        m_view.executeStop();
}
