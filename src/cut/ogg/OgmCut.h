#pragma once

// The rules the Ogg Media kinds share: whole packets, whose granule positions name their start, from the
// first one the kind takes at the start to the last one starting before the range's end; granule positions
// are rebased to the start, so that the streams stay in sync.

#include "cut/ogg/CutStrategy.h"

class OgmCut : public CutStrategy {
public:
    using CutStrategy::CutStrategy;

    HResult packet(const CutPacket &packet, CutOutput &out) override;

protected:
    // Whether the packet [packetStart, packetEnd) lies before the excerpt (m_startGranule).
    virtual bool beforeStart(std::int64_t packetStart, std::int64_t packetEnd) const = 0;
    // Sets the range in the stream's units; false if the start or the end cannot be expressed in them.
    bool setRange(REFERENCE_TIME start, REFERENCE_TIME end);

    REFERENCE_TIME m_endTime = 0;
};
