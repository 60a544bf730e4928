/*
 * Runs the packet loop the start-anchored kinds share: setRange fixes the range, then packet()
 * skips what beforeStart() rejects, opens the segment at the first packet taken and delivers until
 * one starts at or past the end.
 */
#include "cut/ogg/OgmCut.h"

#include <QtGlobal>

bool OgmCut::setRange(REFERENCE_TIME start, REFERENCE_TIME end)
{
    const auto a0 = streamGranule(format(), start);
    // The end is converted only to prove it can be; packets are compared with it as a time.
    if (!a0 || !streamGranule(format(), end))
        return false;
    m_startGranule = *a0;
    m_endTime = end;
    return true;
}

HResult OgmCut::packet(const CutPacket &p, CutOutput &out)
{
    Q_ASSERT(format().row->anchor == GranuleAnchor::PacketStart);
    switch (m_phase) {
    case Phase::Seeking:
        if (beforeStart(p.granule, Granule::addSaturated(p.granule, p.duration)))
            return S_OK;
        // A first packet already past the end finishes the stream without opening a segment.
        if (streamTime(format(), p.granule).value_or(0) >= m_endTime) {
            m_phase = Phase::Done;
            return S_OK;
        }
        m_phase = Phase::Running;
        if (HResult hr = out.startSegment(m_startGranule, std::nullopt); hr.failed())
            return hr;
        return out.deliver(p.data, std::size_t(p.bytes), p.granule, p.duration, false);
    case Phase::Holding:
    case Phase::Running:
        if (streamTime(format(), p.granule).value_or(0) >= m_endTime) {
            m_phase = Phase::Done;
            return S_OK;
        }
        return out.deliver(p.data, std::size_t(p.bytes), p.granule, p.duration, false);
    case Phase::Done: return S_OK;
    }
    return S_OK;
}
