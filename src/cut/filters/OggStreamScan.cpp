#include "cut/filters/OggStreamScan.h"

#include "core/Texts.h"
#include "cut/ogg/Granule.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {
constexpr std::int64_t SearchChunk = 16 * 1024;
// The data of every stream must start within this many bytes after the headers.
constexpr std::int64_t HeaderScanLimit = 16 * 1024 * 1024;
constexpr std::int64_t EndScanLimit = 1024 * 1024;
// Muxers keep the streams of a file within a few seconds of each other: a probe that has seen this much of
// the other streams' time without a page of a stream lies past that stream's end.
constexpr REFERENCE_TIME InterleaveSpan = 10 * MediaTime::Second;
constexpr std::int64_t ProbeBytes = 4 * 1024 * 1024;

} // namespace

// "ID3", version, flags, a 28-bit size in four 7-bit bytes, then the tag, and a footer of 10 bytes if flagged.
std::int64_t id3v2TagBytes(const unsigned char (&h)[10], std::int64_t fileSize)
{
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xff || h[4] == 0xff || (h[6] | h[7] | h[8] | h[9]) & 0x80)
        return 0;
    const std::int64_t size = std::int64_t(h[6]) << 21 | std::int64_t(h[7]) << 14 | std::int64_t(h[8]) << 7 | h[9];
    const std::int64_t total = 10 + size + ((h[5] & 0x10) ? 10 : 0);
    return total < fileSize ? total : 0;
}

std::int64_t id3v2TagBytes(IAsyncReader &reader, std::int64_t fileSize)
{
    unsigned char h[10];
    std::int64_t got = 0;
    if (fileSize < 10 || reader.SyncRead(0, 10, h, &got).failed() || got != 10)
        return 0;
    return id3v2TagBytes(h, fileSize);
}

void PacketStarts::pageDone(const ogg_page &page, std::int64_t offset)
{
    // The page's last packet goes on on the next page when its last lacing value is 255; it began here unless
    // it also began before (a page on which no packet ends).
    const int segments = page.header[26];
    if (segments > 0 && page.header[27 + segments - 1] == 255)
        m_open = ogg_page_packets(&page) > 0 || !ogg_page_continued(&page) ? offset : m_open.value_or(offset);
    else
        m_open.reset();
}

OggStreamInfo *OggStreamScan::streamBySerial(int serial)
{
    for (auto &s : streams)
        if (s.format->serial == serial)
            return &s;
    return nullptr;
}

HResult OggStreamScan::scanHeaders(OggPageIterator &pages)
{
    struct Parse {
        std::unique_ptr<OggStream> ogg;
        int headers = 0;
        bool done = false;
        bool baseKnown = false;
        long previousBlock = 0;
        std::int64_t pendingDuration = 0;
        PacketStarts starts;
    };
    std::vector<Parse> parse;
    pages.seek(fileStart);
    bool bosArea = true;
    bool anyPage = false;
    std::optional<std::int64_t> firstData;
    std::optional<std::int64_t> headersTaken; // where the last header packet of every stream was taken
    while (const auto at = pages.next()) {
        ogg_page *page = at->page;
        const std::int64_t offset = at->offset;
        if (!anyPage && offset != fileStart)
            return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
        anyPage = true;
        const int serial = at->serial();
        if (at->bos()) {
            if (!bosArea)
                return pages.fail(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
            if (streamBySerial(serial))
                return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
            OggStreamInfo info;
            info.format = std::make_shared<OggStreamFormat>();
            info.format->serial = serial;
            Parse p;
            p.ogg = std::make_unique<OggStream>(serial);
            ogg_stream_pagein(p.ogg->get(), page);
            ogg_packet packet;
            if (ogg_stream_packetout(p.ogg->get(), &packet) != 1)
                return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
            const StreamKindRow &row = identifyStream(packet, *info.format);
            info.format->serial = serial;
            if (!row.canCut && !row.leftOut)
                return pages.fail(VFW_E_UNSUPPORTED_STREAM, Texts::streamCannotBeCut(info.format->displayName()));
            if (!row.canCut) {
                // Left out of the excerpt: nothing more to learn from it.
                p.done = true;
                p.baseKnown = true;
            } else {
                if (!row.takeHeader(*info.format, packet))
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                info.format->headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                p.headers = 1;
                p.done = row.headersDone(*info.format, 1);
                p.baseKnown = !row.baseFromFirstPage;
            }
            streams.push_back(std::move(info));
            parse.push_back(std::move(p));
            continue;
        }
        if (bosArea) {
            bosArea = false;
            if (streams.empty())
                return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
        }
        std::size_t i = 0;
        while (i < streams.size() && streams[i].format->serial != serial)
            ++i;
        if (i == streams.size())
            continue;
        OggStreamInfo &s = streams[i];
        Parse &p = parse[i];
        if (p.done && p.baseKnown && firstData)
            continue;
        OggStreamFormat &f = *s.format;
        ogg_stream_pagein(p.ogg->get(), page);
        ogg_packet packet;
        int dataPackets = 0;
        int packetsEnded = 0;
        int r;
        while ((r = ogg_stream_packetout(p.ogg->get(), &packet)) != 0) {
            if (r < 0) {
                if (!p.done)
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(offset));
                continue;
            }
            if (!p.done && f.row->isHeader(f, packet, p.headers)) {
                if (!f.row->takeHeader(f, packet))
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                f.headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                ++p.headers;
                ++packetsEnded;
                p.done = f.row->headersDone(f, p.headers);
                continue;
            }
            if (!p.done) {
                if (f.row->fixedHeaders)
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                p.done = true;
            }
            ++dataPackets;
            // Reading must start where the first data packet begins: on an earlier page when it runs on
            // from one (an audio packet over several small pages, a capture's first page continuing a
            // packet), or its start is lost and the excerpt with it.
            const std::int64_t begins = packetsEnded == 0 ? p.starts.firstEnding(*page, offset) : offset;
            ++packetsEnded;
            if (!firstData || begins < *firstData)
                firstData = begins;
            p.pendingDuration
                = Granule::addSaturated(p.pendingDuration, f.row->packetDuration(f, packet, &p.previousBlock));
        }
        p.starts.pageDone(*page, offset);
        if (dataPackets > 0) {
            const Granule::Position granule = pageGranule(f, *page);
            if (!granule)
                return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::streamWithoutGranules(f.displayName()));
            if (!s.first)
                s.first = PageMark{*granule, offset};
            if (!p.baseKnown) {
                // A capture that joined a live stream: its first page's granule position counts samples from
                // before the file began; time 0 is where the file's first sample lies, after what the decoder
                // skips at the start.
                const auto base = Granule::sub(*granule, p.pendingDuration);
                const auto zero = base ? Granule::add(std::max<std::int64_t>(0, *base), f.startSkip) : std::nullopt;
                if (!zero)
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                f.baseGranule = *zero;
                p.baseKnown = true;
            }
        }
        const bool allReady
            = std::all_of(parse.begin(), parse.end(), [](const Parse &q) { return q.done && q.baseKnown; });
        // A kind whose headers tell all (Theora) is ready before its data shows; the data's start is still needed.
        if (allReady && firstData)
            break;
        // Header packets of any size are taken (a cover picture of many megabytes in the comments); past
        // the limit only the start of the data is no longer looked for.
        if (!headersTaken && std::all_of(parse.begin(), parse.end(), [](const Parse &q) { return q.done; }))
            headersTaken = offset;
        if (headersTaken && offset - *headersTaken > HeaderScanLimit)
            break;
    }
    if (pages.result().failed())
        return pages.result();
    if (!anyPage || streams.empty())
        return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        OggStreamFormat &f = *streams[i].format;
        // A stream of a fixed header count needs all of them; others may end after their headers.
        if (!parse[i].done && f.row->fixedHeaders)
            return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
        f.headersComplete = true;
    }
    dataStart = firstData.value_or(pages.fileSize());
    return S_OK;
}

HResult OggStreamScan::scanEnd(OggPageIterator &pages)
{
    const std::int64_t size = pages.fileSize();
    std::int64_t chunkEnd = size;
    std::int64_t span = SearchChunk;
    bool chained = false;
    while (chunkEnd > dataStart && size - chunkEnd < EndScanLimit) {
        const std::int64_t chunkStart = std::max(dataStart, chunkEnd - span);
        pages.seek(chunkStart);
        std::vector<std::optional<PageMark>> local(streams.size());
        while (const auto page = pages.next(chunkEnd)) {
            OggStreamInfo *s = streamBySerial(page->serial());
            if (!s || (page->bos() && page->offset >= dataStart)) {
                chained = true;
                continue;
            }
            if (const Granule::Position g = pageGranule(*s->format, *page->page))
                local[std::size_t(s - streams.data())] = PageMark{*g, page->offset};
        }
        if (pages.result().failed())
            return pages.result();
        for (std::size_t i = 0; i < streams.size(); ++i)
            if (!streams[i].last && local[i])
                streams[i].last = local[i];
        if (chained)
            return pages.fail(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
        const bool all = std::all_of(streams.begin(), streams.end(), [](const OggStreamInfo &s) {
            return !s.format->row->continuous || s.last || !s.first;
        });
        if (all)
            break;
        chunkEnd = chunkStart;
        span *= 2;
    }
    // A stream that ended long before the file (a shorter second language) has its last page before the
    // part read above; without it every search for that stream would read on to the file's end.
    for (auto &s : streams)
        if (s.format->row->continuous && s.first && !s.last)
            if (HResult hr = findLastPage(pages, s, chunkEnd); hr.failed())
                return hr;
    duration = 0;
    for (const auto &s : streams) {
        if (!s.format->row->continuous || !s.last)
            continue;
        if (const auto t = streamTime(*s.format, s.last->granule))
            duration = std::max(duration, *t);
    }
    return S_OK;
}

// Bisection over the offset between the stream's first page and `end` (where the stream has no timed page
// any more): a probe looks for a timed page of the stream until the other streams have moved on by
// InterleaveSpan. The last such page found is the stream's last.
HResult OggStreamScan::findLastPage(OggPageIterator &pages, OggStreamInfo &stream, std::int64_t end)
{
    const int serial = stream.format->serial;
    PageMark best = *stream.first;
    auto probe = [&](std::int64_t from, std::int64_t to, bool toTheEnd) -> bool {
        pages.seek(from);
        std::optional<REFERENCE_TIME> firstTime;
        bool found = false;
        while (const auto page = pages.next(to)) {
            if (page->serial() == serial) {
                if (const Granule::Position g = pageGranule(*stream.format, *page->page)) {
                    best = PageMark{*g, page->offset};
                    found = true;
                    if (!toTheEnd)
                        return true;
                }
                continue;
            }
            const OggStreamInfo *other = streamBySerial(page->serial());
            if (!other || !other->format->row->continuous)
                continue;
            const Granule::Position g = pageGranule(*other->format, *page->page);
            if (!g)
                continue;
            if (const auto t = streamTime(*other->format, *g)) {
                if (!firstTime)
                    firstTime = *t;
                else if (!toTheEnd && *t - *firstTime > InterleaveSpan)
                    break;
            }
            if (!toTheEnd && page->offset - from > ProbeBytes)
                break;
        }
        return found;
    };
    std::int64_t lo = best.offset;
    std::int64_t hi = end;
    while (hi - lo > SearchChunk) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (probe(mid, hi, false))
            lo = best.offset + 1;
        else
            hi = mid;
        if (pages.result().failed())
            return pages.result();
    }
    probe(best.offset, hi, true);
    if (pages.result().failed())
        return pages.result();
    stream.last = best;
    return S_OK;
}
