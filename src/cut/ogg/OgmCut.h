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

// The picture kinds (OGM video, Theora): from the last key frame at or before the cut's start to the last
// frame starting before its end. A picture stream decides the start of every stream: its key frame's time, or
// with several picture streams the earliest of their key frames, each of them still starting on its own.
class PictureCut final : public OgmCut {
public:
    using OgmCut::OgmCut;

    HResult decideStart(OggPageSearch &search, CutSite &site, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                        REFERENCE_TIME *start, std::int64_t *readFrom) override;
    void shareStart(REFERENCE_TIME start) override;
    // A picture stream that did not decide starts with the deciding one's start.
    HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override;

protected:
    bool beforeStart(std::int64_t packetStart, std::int64_t) const override { return packetStart < m_firstFrame; }

private:
    std::int64_t m_firstFrame = 0; // the first frame delivered; m_startGranule becomes the excerpt's 0
};
