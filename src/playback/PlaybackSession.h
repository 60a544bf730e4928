#pragma once

#include "core/EditState.h"
#include "playback/PlaybackView.h"

#include <QEvent>

// The event type posted to the view's receiver for each event queued by the playback graph.
constexpr QEvent::Type PlaybackEventType = static_cast<QEvent::Type>(QEvent::User + 110);

// The commands that change the playback graph's life and state: Open, Close, Play, Stop, and the
// handler of the graph's event message. They work on the window's editing state and reach the window
// through IPlaybackView. All on the UI thread.
class PlaybackSession {
public:
    PlaybackSession(TEditState &state, IPlaybackView &view);

    void OpenExecute();   // throws Error: "File "%s" not supported", or the graph's creation failure
    void CloseExecute();
    void PlayExecute();
    void StopExecute();
    void PlaybackEvent(); // one queued event per call; EC_COMPLETE runs the Stop command

private:
    TEditState &m_state;
    IPlaybackView &m_view;
};
