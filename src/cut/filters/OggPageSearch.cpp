#include "cut/filters/OggPageSearch.h"

#include "cut/ogg/PagePackets.h"

#include <algorithm>

namespace {
constexpr std::int64_t SearchChunk = 16 * 1024;
constexpr std::int64_t LinearSpan = 256 * 1024;
} // namespace

OggPageSearch::OggPageSearch(OggPageIterator &pages, const std::vector<OggStreamInfo> &streams, std::int64_t dataStart)
    : m_pages(pages)
    , m_streams(streams)
    , m_dataStart(dataStart)
{
}

// The probes compare the time of whatever timed page they meet first, of any continuous stream, so that a
// stream with sparse pages (audio beside large video) costs no more to find than a dense one: the
// interpolated first probe, then halving, then a short linear scan for the stream's own pages, stepping back
// while the other streams' interleaving put them further ahead.
HResult OggPageSearch::lastPageAtOrBefore(const OggStreamInfo &stream, std::int64_t target, Found *found)
{
    const int serial = stream.format->serial;
    *found = Found{m_dataStart, std::nullopt, false};
    if (stream.first && target < stream.first->granule)
        return S_OK;
    const std::optional<REFERENCE_TIME> targetTime = streamTime(*stream.format, target);
    auto probeTime = [&](const OggPageAt &page) -> std::optional<REFERENCE_TIME> {
        const int s = page.serial();
        if (s == serial) {
            const Granule::Position g = pageGranule(*stream.format, *page.page);
            if (!g)
                return std::nullopt;
            return targetTime ? streamTime(*stream.format, *g) : std::optional<REFERENCE_TIME>(*g);
        }
        if (!targetTime)
            return std::nullopt;
        for (const auto &other : m_streams)
            if (other.format->serial == s && other.format->row->continuous) {
                const Granule::Position g = pageGranule(*other.format, *page.page);
                return g ? streamTime(*other.format, *g) : std::nullopt;
            }
        return std::nullopt;
    };
    const REFERENCE_TIME probeTarget = targetTime ? *targetTime : target;

    std::int64_t lo = m_dataStart;
    std::int64_t hi = m_pages.fileSize();
    std::int64_t best = m_dataStart;
    if (stream.last && target >= stream.last->granule) {
        best = stream.last->offset;
        lo = hi = best;
    }
    bool first = true;
    while (hi - lo > LinearSpan) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (first && stream.first && stream.last && stream.last->granule > stream.first->granule) {
            const __int128 span = static_cast<__int128>(stream.last->granule) - stream.first->granule;
            const __int128 num = (static_cast<__int128>(target) - stream.first->granule) * (hi - lo);
            // Aim a little early so that the probe usually lands just before the target.
            const __int128 guess = lo + num / span - LinearSpan / 2;
            mid = std::int64_t(std::clamp<__int128>(guess, lo, hi - LinearSpan));
        }
        first = false;
        m_pages.seek(mid);
        std::optional<REFERENCE_TIME> time;
        std::int64_t offset = 0;
        while (const auto page = m_pages.next(hi)) {
            if (page->bos())
                return m_pages.fail(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
            offset = page->offset;
            if ((time = probeTime(*page)))
                break;
        }
        if (m_pages.result().failed() || m_pages.stopped())
            return m_pages.result();
        if (time && *time <= probeTarget) {
            best = offset;
            lo = offset + 1;
        } else {
            hi = mid;
        }
    }
    // The stream's own pages from `start` on: the last one at or before the target. When the first of them is
    // already beyond it, the scan starts again further back.
    std::int64_t start = std::max(m_dataStart, best - SearchChunk);
    std::int64_t step = LinearSpan;
    std::optional<std::int64_t>
        limit; // where the previous attempt started: beyond it lies nothing at or before the target
    for (;;) {
        m_pages.seek(start);
        std::optional<std::int64_t> last;
        std::optional<std::int64_t> beforeLast;
        bool lastOwn = false;
        while (const auto page = m_pages.next(limit)) {
            if (page->serial() != serial)
                continue;
            const Granule::Position g = pageGranule(*stream.format, *page->page);
            if (!g)
                continue;
            if (*g > target)
                break;
            beforeLast = last;
            last = page->offset;
            lastOwn = ogg_page_packets(page->page) >= (ogg_page_continued(page->page) ? 2 : 1);
        }
        if (m_pages.result().failed() || m_pages.stopped())
            return m_pages.result();
        if (last) {
            *found = Found{*last, beforeLast, lastOwn};
            return S_OK;
        }
        if (start <= m_dataStart)
            return S_OK;
        limit = start;
        start = std::max(m_dataStart, start - step);
        step *= 2;
    }
}

HResult OggPageSearch::pageGranuleAt(int serial, std::int64_t offset, Granule::Position *granule)
{
    granule->reset();
    m_pages.seek(offset);
    if (const auto page = m_pages.next(); page && page->offset == offset && page->serial() == serial)
        for (const auto &s : m_streams)
            if (s.format->serial == serial)
                *granule = pageGranule(*s.format, *page->page);
    return m_pages.result();
}

// Bisection to the frame, then a forward scan of the key flags; when the scanned span holds no key frame,
// the search steps back further, doubling the step.
HResult OggPageSearch::lastKeyFrameAtOrBefore(const OggStreamInfo &stream, REFERENCE_TIME time, KeyFrame *key)
{
    const OggStreamFormat &f = *stream.format;
    const auto frame = streamGranule(f, time);
    if (!frame)
        return m_pages.fail(E_INVALIDARG, Texts::emptySelection());
    std::int64_t step = std::max<std::int64_t>(
        1, Granule::subSaturated(streamGranule(f, MediaTime::Second).value_or(1), f.baseGranule));
    std::int64_t probe = *frame;
    for (int attempt = 0; attempt < 64; ++attempt) {
        Found found;
        if (HResult hr = lastPageAtOrBefore(stream, probe - 1, &found); hr.failed() || m_pages.stopped())
            return hr;
        PagePackets packets(f);
        m_pages.seek(found.offset);
        std::optional<std::int64_t> lastKey;
        std::optional<std::int64_t> lastKeyOffset;
        std::optional<std::int64_t> firstSeen;
        std::optional<std::int64_t> previousPage; // the latest page before this one that ends a frame
        bool beyond = false;
        while (!beyond) {
            const auto page = m_pages.next();
            if (!page)
                break;
            if (page->serial() != f.serial)
                continue;
            packets.pageIn(page->page);
            const Granule::Position g = pageGranule(f, *page->page);
            if (packets.packets().empty() || !g)
                continue;
            const std::optional<std::int64_t> pageBefore = previousPage;
            previousPage = page->offset;
            if (!packets.assignGranules(*g, false, false))
                continue;
            for (const CutPacket &p : packets.packets()) {
                if (!firstSeen)
                    firstSeen = p.granule;
                if (p.granule > *frame) {
                    beyond = true;
                    break;
                }
                if (f.row->isKeyFrame(ogg_packet{const_cast<unsigned char *>(p.data), p.bytes, 0, 0, 0, 0})) {
                    lastKey = p.granule;
                    // Reading from the page before the one that ends the key frame gives the key frame whole.
                    lastKeyOffset
                        = &p == &packets.packets().front() ? pageBefore : std::optional<std::int64_t>(page->offset);
                }
            }
        }
        if (m_pages.result().failed() || m_pages.stopped())
            return m_pages.result();
        if (lastKey) {
            key->granule = *lastKey;
            if (lastKeyOffset) {
                key->offset = *lastKeyOffset;
                return S_OK;
            }
            Found whole;
            const HResult hr = lastPageAtOrBefore(stream, *lastKey - 1, &whole);
            key->offset = whole.offset;
            return hr;
        }
        if (found.offset <= m_dataStart || !firstSeen) {
            // No key frame flagged before the start: the stream's first frame is where decoding begins.
            key->granule = std::max<std::int64_t>(0, firstSeen.value_or(0));
            key->offset = m_dataStart;
            return S_OK;
        }
        probe = std::max<std::int64_t>(0, Granule::subSaturated(std::min(probe, *firstSeen), step));
        step = Granule::addSaturated(step, step);
    }
    key->granule = 0;
    key->offset = m_dataStart;
    return S_OK;
}
