#include "cut/ogg/CutStrategy.h"

#include <QtGlobal>

HResult CutStrategy::decideStart(OggPageSearch &, CutSite &, REFERENCE_TIME, REFERENCE_TIME, REFERENCE_TIME *,
                                 std::int64_t *)
{
    // The row's decidesStart column names the kinds that override this.
    Q_ASSERT(!format().row->decidesStart);
    return E_NOTIMPL;
}

void CutStrategy::shareStart(REFERENCE_TIME)
{
    Q_ASSERT(!format().row->decidesStart);
}

HResult CutStrategy::end(CutOutput &)
{
    m_phase = Phase::Done;
    return S_OK;
}
