#pragma once

#include "core/MediaTime.h"
#include "core/PlaybackHandle.h"
#include "core/Preferences.h"

#include <memory>
#include <vector>

// A stretch of the file to play: from `From` up to `To`, where playback ends.
struct TPlayRange {
    REFERENCE_TIME From = 0;
    REFERENCE_TIME To = 0;
    bool operator==(const TPlayRange &) const = default;
};

// Both marks at one moment, as the history of their changes keeps them.
struct TMarks {
    REFERENCE_TIME SelStart = 0;
    REFERENCE_TIME SelEnd = 0;
    bool operator==(const TMarks &) const = default;
};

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
    // ReleaseGraph, then SelStart, SelEnd, Current and Duration := 0, then the marks' history is cleared.
    // Prefs stay.
    void ResetState();
    // t within [0, Duration], lower bound first: the clamp of SeekTo.
    REFERENCE_TIME ClampToFile(REFERENCE_TIME t) const;

    // Navigation commands.
    void GotoStart();
    void GotoEnd();
    void GotoPrev(); // throws Error("Integer overflow") when Current - Precision leaves 64 bits
    void GotoNext(); // throws Error("Integer overflow") when Current + Precision leaves 64 bits
    void GotoMarkStart();
    void GotoMarkEnd();
    void MarkStart();
    void MarkEnd();
    // A mark set to a typed time: clamped into the file as a seek is, then set as MarkStart and MarkEnd set
    // theirs (no order between the marks is enforced).
    void SetSelStart(REFERENCE_TIME t);
    void SetSelEnd(REFERENCE_TIME t);
    // Both marks at once (a segment of the list chosen), clamped into the file: one change for Undo.
    void SetSelection(REFERENCE_TIME selStart, REFERENCE_TIME selEnd);

    // The history of the marks: every change that MarkStart, MarkEnd, SetSelStart and SetSelEnd make can be
    // undone and redone; setting a mark to the time it holds is no change. Open's SelEnd := Duration is not
    // recorded, and ResetState (Close) clears the history. A new change clears what could be redone.
    bool CanUndoMarks() const { return !m_undoMarks.empty(); }
    bool CanRedoMarks() const { return !m_redoMarks.empty(); }
    void UndoMarks();
    void RedoMarks();
    void ClearMarksHistory();
    static constexpr std::size_t MarksHistoryLimit = 1000; // the oldest changes are forgotten beyond it

    // The length of the selection; 0 unless it is valid.
    REFERENCE_TIME SelectionLength() const { return HasValidSelection() ? SelEnd - SelStart : 0; }

    // What Play selection and the previews play, within [0, Duration]. `excerptStart` is where the excerpt
    // of the selection really begins: SelStart, or for video the key frame before it.
    static constexpr REFERENCE_TIME PreviewLength = 2 * MediaTime::Second;
    TPlayRange SelectionRange(REFERENCE_TIME excerptStart) const;    // excerptStart to SelEnd
    TPlayRange PreviewStartRange(REFERENCE_TIME excerptStart) const; // its first PreviewLength
    TPlayRange PreviewEndRange(REFERENCE_TIME excerptStart) const;   // its last PreviewLength, to SelEnd

    // Enablement rules. OggActionListUpdate is the list-level rule of the ten media commands: while it is
    // false the command is disabled and its own rule is not consulted.
    bool OggActionListUpdate() const { return IsFileOpen(); }
    bool GotoStartUpdate() const { return Current > 0; }
    bool GotoEndUpdate() const { return Current < Duration; }
    bool PlayUpdate() { return GetPlayState() != State_Running; }
    bool StopUpdate() { return GetPlayState() != State_Paused; }
    static bool AlwaysEnabledUpdate() { return true; }
    bool CloseUpdate() const { return IsFileOpen(); }
    // Play selection, Preview start and Preview end: a selection to play.
    bool PlaySelectionUpdate() const { return HasValidSelection(); }
    bool UndoMarksUpdate() const { return CanUndoMarks(); }
    bool RedoMarksUpdate() const { return CanRedoMarks(); }

private:
    void setMarks(TMarks marks); // records the change

    std::vector<TMarks> m_undoMarks; // the marks before each change, oldest first
    std::vector<TMarks> m_redoMarks; // the marks after each undone change, most recently undone last
};
