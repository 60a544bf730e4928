// OGM text: the cues starting in the range. A cue that started before the start and is still shown there is
// left out: its start cannot be expressed in the excerpt without moving it. Subtitles are sparse, so the
// stream sets no bound on where reading starts; it takes the cues the other streams' reading brings.

#include "core/Texts.h"
#include "cut/filters/OggPageIterator.h"
#include "cut/ogg/OgmCut.h"

namespace {
class OgmTextCut final : public OgmCut {
public:
    using OgmCut::OgmCut;

    HResult plan(OggPageSearch &, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override
    {
        readFrom->reset();
        if (!setRange(start, end))
            return site.fail(E_INVALIDARG, Texts::emptySelection());
        return S_OK;
    }

protected:
    bool beforeStart(std::int64_t packetStart, std::int64_t) const override { return packetStart < m_startGranule; }
};
} // namespace

std::unique_ptr<CutStrategy> makeOgmTextCut(const OggStreamInfo &stream)
{
    return std::make_unique<OgmTextCut>(stream);
}
