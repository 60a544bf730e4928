// The picture kinds (OGM video here, Theora in TheoraCut.cpp): from the key frame at the start to the last
// frame starting before the range's end. Every picture stream starts on its own last key frame at or before
// the cut's start, so that each starts on a picture; the earliest of them is the excerpt's start.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/OgmCut.h"

HResult PictureCut::decideStart(OggPageSearch &search, CutSite &, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                                REFERENCE_TIME *start, std::int64_t *readFrom)
{
    m_endTime = cutEnd;
    // A stream whose last frame is over by the cut's start has nothing to give and proposes no start.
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
    m_startGranule = key.granule;
    m_firstFrame = key.granule;
    *start = streamTime(format(), key.granule).value_or(cutStart);
    *readFrom = key.offset;
    return hr;
}

void PictureCut::shareStart(REFERENCE_TIME start)
{
    // Floor: the frame under `start` numbers no later than this stream's own key frame, which starts after it.
    if (const auto g = streamGranule(format(), start))
        m_startGranule = std::min(m_startGranule, *g);
}

HResult PictureCut::plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                         std::optional<std::int64_t> *readFrom)
{
    readFrom->reset();
    if (!setRange(start, end))
        return site.fail(E_INVALIDARG, Texts::emptySelection());
    m_firstFrame = m_startGranule;
    OggPageSearch::Found found;
    const HResult hr = search.lastPageAtOrBefore(m_stream, m_startGranule, &found);
    if (hr.succeeded())
        *readFrom = found.offset;
    return hr;
}

std::unique_ptr<CutStrategy> makeOgmVideoCut(const OggStreamInfo &stream)
{
    return std::make_unique<PictureCut>(stream);
}
