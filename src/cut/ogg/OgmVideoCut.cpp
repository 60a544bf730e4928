// OGM video: from the key frame at the start to the last frame starting before the range's end. The first
// video stream decides the start of every stream: the last key frame at or before the cut's start, so that
// the excerpt starts on a picture.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/OgmCut.h"

namespace {
class OgmVideoCut final : public OgmCut {
public:
    using OgmCut::OgmCut;

    HResult decideStart(OggPageSearch &search, CutSite &, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                        REFERENCE_TIME *start, std::int64_t *readFrom) override
    {
        OggPageSearch::KeyFrame key;
        key.offset = search.dataStart();
        const HResult hr = search.lastKeyFrameAtOrBefore(m_stream, cutStart, &key);
        m_startGranule = key.granule;
        m_endTime = cutEnd;
        *start = streamTime(format(), key.granule).value_or(cutStart);
        *readFrom = key.offset;
        return hr;
    }

    // A further video stream starts with the first one's start.
    HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override
    {
        readFrom->reset();
        if (!setRange(start, end))
            return site.fail(E_INVALIDARG, Texts::emptySelection());
        OggPageSearch::Found found;
        const HResult hr = search.lastPageAtOrBefore(m_stream, m_startGranule, &found);
        if (hr.succeeded())
            *readFrom = found.offset;
        return hr;
    }

protected:
    // Pictures from the start on.
    bool beforeStart(std::int64_t packetStart, std::int64_t) const override { return packetStart < m_startGranule; }
};
} // namespace

std::unique_ptr<CutStrategy> makeOgmVideoCut(const OggStreamInfo &stream)
{
    return std::make_unique<OgmVideoCut>(stream);
}
