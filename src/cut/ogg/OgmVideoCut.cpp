// OGM video: from the key frame at the start to the last frame starting before the range's end. Every video
// stream starts on its last key frame at or before the cut's start, so that each starts on a picture; the
// earliest of them is the excerpt's start, where every other stream starts.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/OgmCut.h"

#include <algorithm>

namespace {
class OgmVideoCut final : public OgmCut {
public:
    using OgmCut::OgmCut;

    // This stream's own start: its last key frame at or before the cut's start. A stream whose last frame
    // is over by then has nothing to give and proposes none.
    HResult decideStart(OggPageSearch &search, CutSite &, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                        REFERENCE_TIME *start, std::int64_t *readFrom) override
    {
        m_endTime = cutEnd;
        if (m_stream.last) {
            const auto shownUntil = streamTime(format(), Granule::addSaturated(m_stream.last->granule, 1));
            if (shownUntil && *shownUntil <= cutStart) {
                m_phase = Phase::Done;
                return S_OK;
            }
        }
        OggPageSearch::KeyFrame key;
        key.offset = search.dataStart();
        const HResult hr = search.lastKeyFrameAtOrBefore(m_stream, cutStart, &key);
        m_keyGranule = key.granule;
        m_startGranule = key.granule;
        m_decided = true;
        *start = streamTime(format(), key.granule).value_or(cutStart);
        *readFrom = key.offset;
        return hr;
    }

    // After decideStart: the excerpt starts at `start`, this stream's key frame or an earlier one of another
    // picture stream; the frames keep their places from there. Without it (a stream that decides nothing), the
    // frames from `start` on.
    HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override
    {
        readFrom->reset();
        if (done())
            return S_OK;
        if (m_decided) {
            const auto base = streamGranule(format(), start);
            if (!base)
                return site.fail(E_INVALIDARG, Texts::emptySelection());
            if (streamTime(format(), m_keyGranule) != start)
                m_startGranule = std::min(*base, m_keyGranule);
            m_endTime = end;
            return S_OK;
        }
        if (!setRange(start, end))
            return site.fail(E_INVALIDARG, Texts::emptySelection());
        m_keyGranule = m_startGranule;
        OggPageSearch::Found found;
        const HResult hr = search.lastPageAtOrBefore(m_stream, m_startGranule, &found);
        if (hr.succeeded())
            *readFrom = found.offset;
        return hr;
    }

protected:
    // Pictures from the key frame on.
    bool beforeStart(std::int64_t packetStart, std::int64_t) const override { return packetStart < m_keyGranule; }

private:
    std::int64_t m_keyGranule = 0;
    bool m_decided = false;
};
} // namespace

std::unique_ptr<CutStrategy> makeOgmVideoCut(const OggStreamInfo &stream)
{
    return std::make_unique<OgmVideoCut>(stream);
}
