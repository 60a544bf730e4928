// Opus, to the sample at 48 kHz. With the range's start T and end E: a0 = base + floor(T * 48000 / 10^7) and
// a1 = base + floor(E * 48000 / 10^7), where base is the granule position of time 0 (the first packet's start
// plus the pre-skip). Packet j yields samples [g(j) - d(j), g(j)). An Opus decoder that starts inside a stream
// needs a while to settle, so the excerpt starts with the packet that holds a0 - PreRoll (or with the stream's
// first packet), its OpusHead gets the pre-skip that drops everything before a0, and it ends with the first
// packet with g >= a1, trimmed by the last page's granule position. Both trims work inside a single packet.
// The other headers, the tags and the packets themselves are kept as they are.

#include "core/Texts.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/CutStrategy.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace {
// How long the decoder needs, measured with bench/opus-preroll against the source's own 16-bit decode: CELT
// (most music above 48 kbit/s) gives identical output from 600 ms on, 800 ms with 5.1; SILK and hybrid stay
// near 40-55 dB however long, as their filters keep a trace of the start for seconds. The pre-skip field holds
// 16 bits and takes the pre-roll plus at most one packet (120 ms).
constexpr std::int64_t PreRoll = 48000;
constexpr std::int64_t MaxPacket = 5760;
constexpr std::int64_t MaxPreSkip = 65535;
static_assert(PreRoll + MaxPacket <= MaxPreSkip);

// OpusHead with another pre-skip (16-bit little-endian at byte 10).
QByteArray withPreSkip(QByteArray head, std::int64_t preSkip)
{
    Q_ASSERT(head.size() >= 12 && preSkip >= 0 && preSkip <= MaxPreSkip);
    head[10] = char(preSkip & 0xFF);
    head[11] = char((preSkip >> 8) & 0xFF);
    return head;
}

class OpusCut final : public CutStrategy {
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
        m_rollFrom = Granule::subSaturated(*a0, PreRoll);
        // A stream that ends before the start has nothing to give; it must not make the reading start early.
        if (m_stream.last && *a0 >= m_stream.last->granule) {
            m_phase = Phase::Done;
            return S_OK;
        }
        // Reading from the last page at or before the pre-roll's start gives the packet that holds it whole.
        OggPageSearch::Found found;
        if (HResult hr = search.lastPageAtOrBefore(m_stream, m_rollFrom, &found); hr.failed())
            return hr;
        *readFrom = found.offset;
        return S_OK;
    }

    HResult packet(const CutPacket &p, CutOutput &out) override
    {
        if (m_phase == Phase::Done)
            return S_OK;
        if (m_phase == Phase::Seeking) {
            // Near the stream's start the pre-roll may reach back to its first packet, unless the source's own
            // pre-skip and the start are too long together for the field.
            const std::int64_t first = Granule::subSaturated(p.granule, p.duration);
            if (p.granule <= m_rollFrom || first < Granule::subSaturated(m_startGranule, MaxPreSkip))
                return S_OK;
            // The pre-roll is kept back until the range begins, so that a page missing inside it only shortens
            // it (hole()).
            if (p.granule <= m_startGranule) {
                m_roll.push_back({std::vector<unsigned char>(p.data, p.data + p.bytes), p.granule, p.duration});
                return S_OK;
            }
            // The range's first packet: the excerpt's first packet starts at granule 0, and the pre-skip reaches
            // a0. Only where pages before the range were missing can it start after a0; the excerpt then starts
            // there.
            const std::int64_t base = m_roll.empty() ? first : m_roll.front().granule - m_roll.front().duration;
            const std::int64_t preSkip = std::max<std::int64_t>(0, Granule::subSaturated(m_startGranule, base));
            Q_ASSERT(preSkip <= MaxPreSkip);
            HResult hr = out.startSegment(base, m_endGranule, headers(preSkip));
            for (const Held &held : m_roll)
                if (hr.succeeded())
                    hr = out.deliver(held.data.data(), held.data.size(), held.granule, held.duration, true);
            m_roll.clear();
            if (hr.failed())
                return hr;
            m_phase = Phase::Running;
        }
        const HResult hr = out.deliver(p.data, std::size_t(p.bytes), p.granule, p.duration, false);
        if (p.granule >= m_endGranule)
            m_phase = Phase::Done;
        return hr;
    }

    HResult end(CutOutput &out) override
    {
        HResult hr = S_OK;
        // Nothing of the stream lies in the range: an empty stream, whose header skips nothing.
        if (!m_started)
            hr = out.startSegment(m_startGranule, m_startGranule, headers(0));
        m_roll.clear();
        m_phase = Phase::Done;
        return hr;
    }

    void hole() override { m_roll.clear(); }

private:
    std::vector<QByteArray> headers(std::int64_t preSkip)
    {
        m_started = true;
        std::vector<QByteArray> h = format().headers;
        h.front() = withPreSkip(h.front(), preSkip);
        return h;
    }

    struct Held {
        std::vector<unsigned char> data;
        std::int64_t granule;
        std::int64_t duration;
    };

    std::int64_t m_endGranule = 0; // a1
    std::int64_t m_rollFrom = 0;   // a0 - PreRoll
    bool m_started = false;        // the segment went out
    std::vector<Held> m_roll;      // the pre-roll, until the range begins
};
} // namespace

std::unique_ptr<CutStrategy> makeOpusCut(const OggStreamInfo &stream)
{
    return std::make_unique<OpusCut>(stream);
}
