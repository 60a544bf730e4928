// Vorbis, exact to the sample. With the range's start T and end E: a0 = base + floor(T * rate / 10^7),
// a1 = base + floor(E * rate / 10^7). Packet j yields samples [g(j) - d(j), g(j)). Delivered: the last packet
// with g <= a0 (the primer: it yields nothing, it restores the overlap), then every packet up to the first
// with g >= a1. The multiplexer trims both ends through the granule positions of the first and the last page.
// Ogg Vorbis can trim a packet at one end only, and the decoder trims the first page at its end when it is
// also the last page: a selection inside one packet's samples (under about 23 ms) starts exactly and ends
// where that packet ends; inside the stream's last packet it ends exactly and starts where that packet starts.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/CutStrategy.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace {
class VorbisCut final : public CutStrategy {
public:
    using CutStrategy::CutStrategy;

    HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override
    {
        readFrom->reset();
        const auto a0 = streamGranule(format(), start);
        const auto a1 = streamGranule(format(), end);
        if (!a0 || !a1)
            return site.fail(E_INVALIDARG, Texts::emptySelection());
        m_startGranule = *a0;
        m_endGranule = *a1;
        // A stream that ends before the start has nothing to give; it must not make the reading start early.
        if (m_stream.last && *a0 >= m_stream.last->granule) {
            m_phase = Phase::Done;
            return S_OK;
        }
        OggPageSearch::Found found;
        HResult hr = search.lastPageAtOrBefore(m_stream, *a0, &found);
        std::int64_t offset = found.offset;
        // When the page found holds no packet of its own (only the end of one that began before it), the
        // primer is on an earlier page.
        if (hr.succeeded() && offset > search.dataStart() && !found.ownPacket) {
            std::optional<std::int64_t> previous = found.previous;
            if (!previous) {
                Granule::Position granule;
                hr = search.pageGranuleAt(format().serial, offset, &granule);
                if (hr.succeeded() && granule && *granule > 0) {
                    OggPageSearch::Found before;
                    hr = search.lastPageAtOrBefore(m_stream, *granule - 1, &before);
                    previous = before.offset;
                }
            }
            offset = previous.value_or(search.dataStart());
        }
        if (hr.failed())
            return hr;
        *readFrom = offset;
        return S_OK;
    }

    HResult packet(const CutPacket &p, CutOutput &out) override
    {
        switch (m_phase) {
        case Phase::Seeking:
            if (p.granule <= m_startGranule) {
                m_prime.assign(p.data, p.data + p.bytes);
                m_primeGranule = p.granule;
            } else {
                // The first packet after a0 is held until its successor shows whether it is the last.
                m_first.assign(p.data, p.data + p.bytes);
                m_firstGranule = p.granule;
                m_firstDuration = p.duration;
                m_phase = Phase::Holding;
            }
            return S_OK;
        case Phase::Holding:
            if (HResult hr = releaseFirst(out, false); hr.failed())
                return hr;
            [[fallthrough]];
        case Phase::Running: {
            const HResult hr = out.deliver(p.data, std::size_t(p.bytes), p.granule, p.duration, false);
            if (p.granule >= m_endGranule)
                m_phase = Phase::Done;
            return hr;
        }
        case Phase::Done: return S_OK;
        }
        return S_OK;
    }

    HResult end(CutOutput &out) override
    {
        HResult hr = S_OK;
        if (m_phase == Phase::Holding)
            hr = releaseFirst(out, true);
        m_phase = Phase::Done;
        return hr;
    }

    void hole() override { m_primeGranule.reset(); }

private:
    // The held first packet k and its primer go out once it is known whether k is the last packet.
    HResult releaseFirst(CutOutput &out, bool lastPacket)
    {
        Q_ASSERT(m_phase == Phase::Holding && m_firstGranule > m_startGranule);
        Q_ASSERT(!m_primeGranule || *m_primeGranule <= m_startGranule);
        std::int64_t base = m_startGranule;
        std::int64_t end = std::max(m_endGranule, m_firstGranule);
        if (lastPacket) {
            // The first page would also be the last, and on such a page the decoder trims the end, not the
            // beginning: the excerpt then starts where packet k does.
            base = m_primeGranule ? *m_primeGranule : Granule::subSaturated(m_firstGranule, m_firstDuration);
            end = std::min(m_endGranule, m_firstGranule);
        }
        HResult hr = out.startSegment(base, end);
        if (hr.succeeded() && m_primeGranule)
            hr = out.deliver(m_prime.data(), m_prime.size(), *m_primeGranule, 0, true);
        if (hr.succeeded())
            hr = out.deliver(m_first.data(), m_first.size(), m_firstGranule, m_firstDuration, !m_primeGranule);
        m_endGranule = end;
        m_phase = lastPacket ? Phase::Done : Phase::Running;
        return hr;
    }

    std::int64_t m_endGranule = 0; // a1
    std::vector<unsigned char> m_prime;
    Granule::Position m_primeGranule; // set while a primer is kept
    std::vector<unsigned char> m_first;
    std::int64_t m_firstGranule = 0;
    std::int64_t m_firstDuration = 0;
};
} // namespace

std::unique_ptr<CutStrategy> makeVorbisCut(const OggStreamInfo &stream)
{
    return std::make_unique<VorbisCut>(stream);
}
