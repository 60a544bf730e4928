// OGM audio: whole packets, from the one containing the start to the last one starting before the range's
// end; rebased to the start, the first packet starts a little before 0 and stays in sync.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/OgmCut.h"

namespace {
class OgmAudioCut final : public OgmCut {
public:
    using OgmCut::OgmCut;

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
    // Sound from the packet holding the start.
    bool beforeStart(std::int64_t, std::int64_t packetEnd) const override { return packetEnd <= m_startGranule; }
};
} // namespace

std::unique_ptr<CutStrategy> makeOgmAudioCut(const OggStreamInfo &stream)
{
    return std::make_unique<OgmAudioCut>(stream);
}
