#include "core/EditState.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <algorithm>

void TEditState::SeekTo(REFERENCE_TIME target)
{
    REFERENCE_TIME t = std::max<REFERENCE_TIME>(target, 0);
    t = std::min(t, Duration);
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
}

void TEditState::GotoStart() { SeekTo(0); }
void TEditState::GotoEnd() { SeekTo(Duration); }

void TEditState::GotoPrev()
{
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
    RefreshCurrent();
    SelStart = Current;
}

void TEditState::MarkEnd()
{
    RefreshCurrent();
    SelEnd = Current;
}
