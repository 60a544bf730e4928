/*
 * Moves the cursor, sets the marks and works out the stretches to play. Navigation goes through
 * SeekTo, which clamps, seeks and then reads the position back, so Current holds what the graph
 * reports and not what was asked for. The commands that set a mark go through setMarks, which
 * records the pair being replaced; undo and redo move pairs between two stacks and write the marks
 * directly, so they add no change of their own.
 */
#include "core/EditState.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <algorithm>

REFERENCE_TIME TEditState::ClampToFile(REFERENCE_TIME t) const
{
    return std::min(std::max<REFERENCE_TIME>(t, 0), Duration);
}

void TEditState::SeekTo(REFERENCE_TIME target)
{
    const REFERENCE_TIME t = ClampToFile(target);
    if (Seeking)
        Seeking->SetPositions(t);
    RefreshCurrent();
}

void TEditState::RefreshCurrent()
{
    if (Seeking)
        Current = Seeking->GetCurrentPosition();
}

FILTER_STATE TEditState::GetPlayState()
{
    return Graph ? Graph->GetState(1) : State_Stopped;
}

void TEditState::ReleaseGraph()
{
    Seeking.reset();
    Graph.reset();
}

void TEditState::ResetState()
{
    ReleaseGraph();
    SelStart = 0;
    SelEnd = 0;
    Current = 0;
    Duration = 0;
    ClearMarksHistory();
}

void TEditState::GotoStart() { SeekTo(0); }
void TEditState::GotoEnd() { SeekTo(Duration); }

void TEditState::GotoPrev()
{
    // Only a step that leaves 64 bits throws. One that merely passes the start, say 3 - 10 = -7,
    // is clamped to 0 by SeekTo.
    const auto target = MediaTime::checkedSub(Current, Prefs.Precision);
    if (!target)
        throw Error(Texts::integerOverflow());
    SeekTo(*target);
}

void TEditState::GotoNext()
{
    const auto target = MediaTime::checkedAdd(Current, Prefs.Precision);
    if (!target)
        throw Error(Texts::integerOverflow());
    SeekTo(*target);
}

void TEditState::GotoMarkStart() { SeekTo(SelStart); }
void TEditState::GotoMarkEnd() { SeekTo(SelEnd); }

void TEditState::MarkStart()
{
    // Playback may have moved on since Current was last read, so the mark takes a fresh position.
    RefreshCurrent();
    setMarks({Current, SelEnd});
}

void TEditState::MarkEnd()
{
    RefreshCurrent();
    setMarks({SelStart, Current});
}

void TEditState::SetSelStart(REFERENCE_TIME t) { setMarks({ClampToFile(t), SelEnd}); }
void TEditState::SetSelEnd(REFERENCE_TIME t) { setMarks({SelStart, ClampToFile(t)}); }

void TEditState::SetSelection(REFERENCE_TIME selStart, REFERENCE_TIME selEnd)
{
    setMarks({ClampToFile(selStart), ClampToFile(selEnd)});
}

void TEditState::setMarks(TMarks marks)
{
    const TMarks before{SelStart, SelEnd};
    if (marks == before)
        return;
    m_undoMarks.push_back(before);
    // One pair is added per change, so dropping one is enough to get back to the limit.
    if (m_undoMarks.size() > MarksHistoryLimit)
        m_undoMarks.erase(m_undoMarks.begin());
    m_redoMarks.clear();
    SelStart = marks.SelStart;
    SelEnd = marks.SelEnd;
}

void TEditState::UndoMarks()
{
    if (m_undoMarks.empty())
        return;
    m_redoMarks.push_back({SelStart, SelEnd});
    const TMarks marks = m_undoMarks.back();
    m_undoMarks.pop_back();
    SelStart = marks.SelStart;
    SelEnd = marks.SelEnd;
}

void TEditState::RedoMarks()
{
    if (m_redoMarks.empty())
        return;
    // No limit is needed here: each pair pushed replaces one that UndoMarks took off.
    m_undoMarks.push_back({SelStart, SelEnd});
    const TMarks marks = m_redoMarks.back();
    m_redoMarks.pop_back();
    SelStart = marks.SelStart;
    SelEnd = marks.SelEnd;
}

void TEditState::ClearMarksHistory()
{
    m_undoMarks.clear();
    m_redoMarks.clear();
}

TPlayRange TEditState::SelectionRange(REFERENCE_TIME excerptStart) const
{
    return {ClampToFile(excerptStart), ClampToFile(SelEnd)};
}

TPlayRange TEditState::PreviewStartRange(REFERENCE_TIME excerptStart) const
{
    const TPlayRange whole = SelectionRange(excerptStart);
    // The min keeps a short selection from playing past its end: from 5 s to 6 s, the preview ends
    // at 6 s and not at 7 s.
    const REFERENCE_TIME to = MediaTime::checkedAdd(whole.From, PreviewLength).value_or(whole.To);
    return {whole.From, std::min(to, whole.To)};
}

TPlayRange TEditState::PreviewEndRange(REFERENCE_TIME excerptStart) const
{
    const TPlayRange whole = SelectionRange(excerptStart);
    const REFERENCE_TIME from = MediaTime::checkedSub(whole.To, PreviewLength).value_or(whole.From);
    return {std::max(from, whole.From), whole.To};
}
