#include "playback/PlaybackSession.h"

#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/MediaTime.h"
#include "core/Texts.h"
#include "playback/PlaybackGraph.h"

namespace {

// The graph's control interface, queried from the editing state's reference at each use.
PlaybackGraph *control(const TEditState &state)
{
    return dynamic_cast<PlaybackGraph *>(state.Graph.get());
}

} // namespace

PlaybackSession::PlaybackSession(TEditState &state, IPlaybackView &view)
    : m_state(state)
    , m_view(view)
{
}

void PlaybackSession::OpenExecute()
{
    m_view.executeClose();

    const QString fileName = m_view.openFileName();

    HResult result = S_OK;
    std::shared_ptr<PlaybackGraph> graph = PlaybackGraph::create(&result);
    if (!graph)
        throw Error(messageForHResult(result));
    m_state.Graph = graph;
    m_state.Seeking = graph;

    if (graph->RenderFile(fileName).failed())
        throw Error(Texts::fileNotSupported(fileName));

    m_state.Duration = m_state.Seeking->GetDuration();
    m_state.SelEnd = m_state.Duration;
    graph->Pause();
    if (m_state.Prefs.StopOnEnd)
        graph->SetNotifyWindow(m_view.eventReceiver(), PlaybackEventType, 1);

    m_view.setCaption(Texts::title() + QStringLiteral(" - ") + ExtractFileName(fileName));

    m_view.setTrackPositionSilently(0);
    const int trackMax = ToSeconds(m_state.Duration) + 1;
    m_view.setTrackMax(trackMax);
    m_view.setTrackSelStart(0);
    m_view.setTrackSelEnd(trackMax);
    m_view.setTrackEnabled(true);
    m_view.focusTrack();
}

void PlaybackSession::CloseExecute()
{
    m_view.executeStop();
    m_state.ResetState();
    m_view.setCaption(Texts::title());
    m_view.setTrackPositionSilently(0);
    m_view.setTrackSelStart(0);
    m_view.setTrackSelEnd(0);
    m_view.setTrackMax(0);
    m_view.setTrackEnabled(false);
}

void PlaybackSession::PlayExecute()
{
    if (PlaybackGraph *graph = control(m_state))
        graph->Run();
    m_view.setPositionTimerEnabled(true);
}

void PlaybackSession::StopExecute()
{
    if (PlaybackGraph *graph = control(m_state))
        graph->Pause();
    m_view.setPositionTimerEnabled(false);
    m_state.RefreshCurrent();
}

void PlaybackSession::PlaybackEvent()
{
    PlaybackGraph *graph = control(m_state);
    if (!graph)
        return;
    long code = 0;
    qintptr param1 = 0;
    qintptr param2 = 0;
    if (graph->GetEvent(&code, &param1, &param2, 1).failed())
        return;
    graph->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE)
        m_view.executeStop();
}
