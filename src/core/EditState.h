#pragma once

#include "core/MediaTime.h"
#include "core/PlaybackHandle.h"
#include "core/Preferences.h"

#include <memory>

// The main window's editing state: the playback graph of the open file, the selection and the cursor.
// Single-threaded: every operation runs on the UI thread.
struct TEditState {
    std::shared_ptr<IPlaybackGraph> Graph;     // null while no file is open
    std::shared_ptr<IPlaybackSeeking> Seeking; // null together with Graph
    REFERENCE_TIME SelStart = 0;
    REFERENCE_TIME SelEnd = 0;
    REFERENCE_TIME Current = 0; // cached copy of the graph's position, written by RefreshCurrent
    REFERENCE_TIME Duration = 0;
    TPreferences Prefs;

    bool IsFileOpen() const { return Graph != nullptr; }
    bool HasValidSelection() const { return SelStart < SelEnd; }

    // Clamp to [0, Duration] (lower bound first), seek, then re-read Current.
    void SeekTo(REFERENCE_TIME target);
    void RefreshCurrent();
    FILTER_STATE GetPlayState();
    // Releases Seeking, then Graph.
    void ReleaseGraph();
    // ReleaseGraph, then SelStart, SelEnd, Current and Duration := 0. Prefs stay.
    void ResetState();

    // Navigation commands.
    void GotoStart();
    void GotoEnd();
    void GotoPrev(); // throws Error("Integer overflow") when Current - Precision leaves 64 bits
    void GotoNext(); // throws Error("Integer overflow") when Current + Precision leaves 64 bits
    void GotoMarkStart();
    void GotoMarkEnd();
    void MarkStart();
    void MarkEnd();

    // Enablement rules. OggActionListUpdate is the list-level rule of the ten media commands: while it is
    // false the command is disabled and its own rule is not consulted.
    bool OggActionListUpdate() const { return IsFileOpen(); }
    bool GotoStartUpdate() const { return Current > 0; }
    bool GotoEndUpdate() const { return Current < Duration; }
    bool PlayUpdate() { return GetPlayState() != State_Running; }
    bool StopUpdate() { return GetPlayState() != State_Paused; }
    static bool AlwaysEnabledUpdate() { return true; }
    bool CloseUpdate() const { return IsFileOpen(); }
};
