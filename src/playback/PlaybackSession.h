#pragma once

#include "core/EditState.h"
#include "core/HResult.h"
#include "playback/PlaybackView.h"

#include <QEvent>

#include <functional>
#include <memory>

// The event type posted to the view's receiver for each event queued by the playback graph.
constexpr QEvent::Type PlaybackEventType = static_cast<QEvent::Type>(QEvent::User + 110);

// Makes an empty playback graph for Open, or returns null with *result set to why it could not.
using PlaybackGraphFactory = std::function<std::shared_ptr<IPlaybackGraph>(HResult *result)>;
// The program's graph: GStreamer's playbin.
PlaybackGraphFactory gstreamerPlaybackGraphs();

// The commands that change the playback graph's life and state: Open, Close, Play, Stop, and the
// handler of the graph's event message. They work on the window's editing state, reach the graph only
// through IPlaybackGraph and the window only through IPlaybackView. All on the UI thread.
class PlaybackSession {
public:
    PlaybackSession(TEditState &state, IPlaybackView &view,
                    PlaybackGraphFactory createGraph = gstreamerPlaybackGraphs());

    // Opens `fileName` (a full path) in a new graph and, once it is rendered, runs the Close command and
    // shows it; a file that cannot be opened leaves the open one as it was. Throws Error with the graph's
    // creation failure, "Interface not supported" for a graph that cannot seek, or, for a refused file,
    // "File "%s" not supported" followed by a blank line and the graph's reason when it gives one.
    void OpenExecute(const QString &fileName);
    void CloseExecute();
    // Runs the graph. After PlayRangeExecute it first lifts the range's stop, so that playback goes on to the
    // end of the file.
    void PlayExecute();
    void StopExecute();
    // Plays `range` (clamped into the file; nothing when empty) and pauses exactly at its end: seeks to its
    // start with its end as the stop position and runs; the end of stream that the graph queues there runs
    // the Stop command, whether or not StopOnEnd was set at Open (the window is registered for the graph's
    // events at the first range when it was not).
    void PlayRangeExecute(TPlayRange range);
    // One queued event per call. EC_COMPLETE runs the Stop command when StopOnEnd was set at Open or a range
    // is playing; other events are dropped.
    void PlaybackEvent();

private:
    void discardQueuedEvents();

    TEditState &m_state;
    IPlaybackView &m_view;
    PlaybackGraphFactory m_createGraph;
    bool m_stopOnEnd = false;    // StopOnEnd at the Open of the current graph
    bool m_notified = false;     // the window receives the current graph's events
    bool m_stopSet = false;      // a range's stop position is set on the graph
    bool m_rangePlaying = false; // a range plays; its end pauses
};
