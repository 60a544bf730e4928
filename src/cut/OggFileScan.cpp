#include "cut/OggFileScan.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/filters/OggStreamScan.h"
#include "cut/ogg/Granule.h"

#include <algorithm>

namespace {
constexpr long ChunkBytes = 64 * 1024;
constexpr std::int64_t HeaderScanLimit = 16 * 1024 * 1024;
// The end of the file is read backwards in growing spans up to this much; a stream that shows no page there
// ended earlier and its last page is searched for, as the cut searches for it.
constexpr std::int64_t EndScanLimit = 1024 * 1024;
constexpr std::int64_t BisectionBytes = 16 * 1024;
constexpr REFERENCE_TIME InterleaveSpan = 10 * MediaTime::Second;
constexpr std::int64_t ProbeBytes = 4 * 1024 * 1024;

// The stream's last timed page in [from, end), by bisection: a probe looks for a timed page of the stream
// until the other continuous streams have moved on by InterleaveSpan (or ProbeBytes are read); once the span
// is small, it is read whole, and the last page found is the stream's last. Leaves the stream as it is when it has no timed page there.
void findLastPage(OggFilePages &pages, ScannedFile &file, ScannedStream &stream, std::int64_t from, std::int64_t end)
{
    auto probe = [&](std::int64_t at, std::int64_t to, bool toTheEnd) -> bool {
        pages.seek(at);
        std::optional<REFERENCE_TIME> firstTime;
        bool found = false;
        ogg_page page;
        std::int64_t offset = 0;
        OggFilePages::Result r;
        while ((r = pages.next(&page, &offset)) != OggFilePages::Result::End && r != OggFilePages::Result::Error) {
            if (offset >= to)
                break;
            if (r != OggFilePages::Result::Page)
                continue;
            const ScannedStream *of = file.bySerial(ogg_page_serialno(&page));
            if (!of || !of->format->row)
                continue;
            const Granule::Position granule = pageGranule(*of->format, page);
            if (of == &stream) {
                if (granule) {
                    stream.lastGranule = *granule;
                    stream.lastPageOffset = offset;
                    found = true;
                    if (!toTheEnd)
                        return true;
                }
                continue;
            }
            if (!of->format->row->continuous || !granule)
                continue;
            if (const auto t = streamTime(*of->format, *granule)) {
                if (!firstTime)
                    firstTime = *t;
                else if (!toTheEnd && *t - *firstTime > InterleaveSpan)
                    break;
            }
            if (!toTheEnd && offset - at > ProbeBytes)
                break;
        }
        return found;
    };
    std::int64_t lo = from;
    std::int64_t hi = end;
    while (hi - lo > BisectionBytes) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (probe(mid, hi, false))
            lo = stream.lastPageOffset + 1;
        else
            hi = mid;
    }
    probe(stream.lastPageOffset >= 0 ? stream.lastPageOffset : from, hi, true);
}
} // namespace

bool OggFilePages::open(const QString &path, QString *error)
{
    if (const QString reason = openForReading(m_file, path); !reason.isEmpty()) {
        *error = reason;
        return false;
    }
    m_base = 0;
    m_size = m_file.size();
    unsigned char head[10];
    m_fileStart = m_file.read(reinterpret_cast<char *>(head), sizeof head) == qint64(sizeof head) ? id3v2TagBytes(head, m_size) : 0;
    m_start = m_fileStart;
    seek(0);
    return true;
}

void OggFilePages::setWindow(std::int64_t begin, std::int64_t end)
{
    const std::int64_t fileSize = m_file.size();
    m_base = std::clamp<std::int64_t>(begin, 0, fileSize);
    m_size = std::clamp<std::int64_t>(end, m_base, fileSize) - m_base;
    m_start = std::clamp<std::int64_t>(m_fileStart - m_base, 0, m_size);
    seek(0);
}

void OggFilePages::seek(std::int64_t offset)
{
    ogg_sync_reset(m_sync->get());
    m_position = std::clamp<std::int64_t>(offset, m_start, std::max(m_start, m_size));
    m_readTo = m_position;
    m_file.seek(m_base + m_position);
}

OggFilePages::Result OggFilePages::next(ogg_page *page, std::int64_t *offset)
{
    for (;;) {
        const long r = ogg_sync_pageseek(m_sync->get(), page);
        if (r > 0) {
            *offset = m_position;
            m_position += r;
            return Result::Page;
        }
        if (r < 0) {
            *offset = m_position;
            m_position -= r;
            return Result::Skipped;
        }
        const long want = long(std::min<std::int64_t>(m_chunkBytes, m_size - m_readTo));
        char *buffer = ogg_sync_buffer(m_sync->get(), m_chunkBytes);
        const qint64 got = want > 0 ? m_file.read(buffer, want) : 0;
        if (got < 0)
            return Result::Error;
        m_readTo += got;
        m_bytesRead += got;
        if (got == 0) {
            // Bytes left in the sync that never became a page are damage at the end.
            if (m_position < m_size) {
                *offset = m_position;
                m_position = m_size;
                return Result::Skipped;
            }
            return Result::End;
        }
        ogg_sync_wrote(m_sync->get(), long(got));
    }
}

ScannedStream *ScannedFile::bySerial(int serial)
{
    for (ScannedStream &stream : streams)
        if (stream.format->serial == serial)
            return &stream;
    return nullptr;
}

std::optional<ScannedFile> scanOggFile(OggFilePages &pages, QString *error)
{
    struct Parse {
        std::unique_ptr<OggStream> ogg;
        int headers = 0;
        bool done = false;
        bool baseKnown = true;
        long previousBlock = 0;
        std::int64_t pendingDuration = 0;
        PacketStarts starts;
    };
    ScannedFile file;
    std::vector<Parse> parse;
    std::optional<std::int64_t> firstData;
    ogg_page page;
    std::int64_t offset = 0;
    bool bosArea = true;
    std::optional<std::int64_t> headersTaken; // where the last header packet of every stream was taken
    const auto damaged = [error] {
        *error = Texts::inputDamaged();
        return std::nullopt;
    };
    pages.seek(0);
    for (;;) {
        const OggFilePages::Result r = pages.next(&page, &offset);
        if (r == OggFilePages::Result::Error) {
            *error = pages.error();
            return std::nullopt;
        }
        if (r == OggFilePages::Result::End)
            break;
        if (r == OggFilePages::Result::Skipped) {
            if (offset == pages.start()) {
                *error = Texts::notAnOggFile();
                return std::nullopt;
            }
            continue;
        }
        const int serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            if (!bosArea)
                break; // a chained link: the facts are those of the first
            ScannedStream stream;
            stream.format = std::make_shared<OggStreamFormat>();
            stream.format->serial = serial;
            Parse p;
            p.ogg = std::make_unique<OggStream>(serial);
            ogg_stream_pagein(p.ogg->get(), &page);
            ogg_packet packet;
            if (ogg_stream_packetout(p.ogg->get(), &packet) != 1)
                return damaged();
            const StreamKindRow &row = identifyStream(packet, *stream.format);
            stream.format->serial = serial;
            stream.format->row = &row;
            if (row.canCut) {
                if (!row.takeHeader(*stream.format, packet))
                    return damaged();
                stream.format->headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                p.headers = 1;
                p.baseKnown = !row.baseFromFirstPage;
            } else {
                p.done = true;
            }
            file.streams.push_back(std::move(stream));
            parse.push_back(std::move(p));
            continue;
        }
        if (file.streams.empty()) {
            *error = Texts::notAnOggFile();
            return std::nullopt;
        }
        bosArea = false;
        std::size_t i = 0;
        while (i < file.streams.size() && file.streams[i].format->serial != serial)
            ++i;
        if (i == file.streams.size())
            continue;
        Parse &p = parse[i];
        OggStreamFormat &f = *file.streams[i].format;
        // A kind whose headers tell all (Theora) is done before its data shows; the data's start is still needed.
        if (p.done && p.baseKnown && (firstData || !f.row->canCut))
            continue;
        ogg_stream_pagein(p.ogg->get(), &page);
        ogg_packet packet;
        int dataPackets = 0;
        int packetsEnded = 0;
        int got;
        while ((got = ogg_stream_packetout(p.ogg->get(), &packet)) != 0) {
            if (got < 0)
                continue;
            if (!p.done && f.row->isHeader(f, packet, p.headers)) {
                if (!f.row->takeHeader(f, packet))
                    return damaged();
                f.headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                p.done = f.row->headersDone(f, ++p.headers);
                ++packetsEnded;
                continue;
            }
            p.done = true;
            ++dataPackets;
            // Where the first data packet begins, as the splitter's scan finds it.
            const std::int64_t begins = packetsEnded++ == 0 ? p.starts.firstEnding(page, offset) : offset;
            if (!firstData || begins < *firstData)
                firstData = begins;
            p.pendingDuration = Granule::addSaturated(p.pendingDuration, f.row->packetDuration(f, packet, &p.previousBlock));
        }
        p.starts.pageDone(page, offset);
        if (dataPackets > 0 && !p.baseKnown) {
            const Granule::Position granule = pageGranule(f, page);
            if (granule) {
                // Time 0 lies after what the decoder skips at the start (the splitter's scan does the same).
                const auto base = Granule::sub(*granule, p.pendingDuration);
                f.baseGranule = Granule::addSaturated(std::max<std::int64_t>(0, base.value_or(0)), f.startSkip);
                p.baseKnown = true;
            }
        }
        if (firstData && std::all_of(parse.begin(), parse.end(), [](const Parse &q) { return q.done && q.baseKnown; }))
            break;
        // Header packets of any size are taken; past the limit only the start of the data is no longer looked for.
        if (!headersTaken && std::all_of(parse.begin(), parse.end(), [](const Parse &q) { return q.done; }))
            headersTaken = offset;
        if (headersTaken && offset - *headersTaken > HeaderScanLimit)
            break;
    }
    if (file.streams.empty()) {
        *error = Texts::notAnOggFile();
        return std::nullopt;
    }
    for (std::size_t i = 0; i < file.streams.size(); ++i)
        file.streams[i].format->headersComplete = parse[i].done;
    file.dataStart = firstData.value_or(pages.size());

    // From the end backwards, in growing spans, until every stream that has data showed its last granule.
    std::int64_t span = 64 * 1024;
    for (;;) {
        const std::int64_t from = std::max(file.dataStart, pages.size() - span);
        pages.seek(from);
        while (pages.next(&page, &offset) != OggFilePages::Result::End) {
            if (offset < from)
                continue;
            ScannedStream *stream = file.bySerial(ogg_page_serialno(&page));
            // As the cut counts it (Theora's pages store key frame and offset).
            const Granule::Position granule = stream ? pageGranule(*stream->format, page) : std::nullopt;
            if (stream && granule && offset >= stream->lastPageOffset) {
                stream->lastGranule = *granule;
                stream->lastPageOffset = offset;
            }
        }
        const bool all = std::all_of(file.streams.begin(), file.streams.end(), [](const ScannedStream &s) {
            return s.lastGranule || !s.format->row || !s.format->row->canCut || !s.format->row->continuous;
        });
        if (all || from == file.dataStart)
            break;
        if (pages.size() - from >= EndScanLimit) {
            for (ScannedStream &stream : file.streams)
                if (!stream.lastGranule && stream.format->row && stream.format->row->canCut && stream.format->row->continuous)
                    findLastPage(pages, file, stream, file.dataStart, from);
            break;
        }
        span *= 4;
    }
    for (const ScannedStream &stream : file.streams) {
        if (!stream.lastGranule || !stream.format->row || !stream.format->row->canCut)
            continue;
        if (const std::optional<REFERENCE_TIME> end = streamTime(*stream.format, *stream.lastGranule))
            file.duration = std::max(file.duration, *end);
    }
    return file;
}

VorbisPageDecoder::VorbisPageDecoder(const OggStreamFormat &format)
    : m_stream(std::make_unique<OggStream>(format.serial))
{
    for (const QByteArray &header : format.headers) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char *>(const_cast<char *>(header.constData()));
        packet.bytes = header.size();
        packet.b_o_s = &header == &format.headers.front();
        if (vorbis_synthesis_headerin(m_info.info(), m_info.comment(), &packet) != 0)
            return;
    }
    if (format.headers.size() < 3 || vorbis_synthesis_init(&m_dsp, m_info.info()) != 0)
        return;
    vorbis_block_init(&m_dsp, &m_block);
    m_valid = true;
    m_pending.resize(std::size_t(m_info.info()->channels));
}

VorbisPageDecoder::~VorbisPageDecoder()
{
    if (m_valid) {
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
    }
}

int VorbisPageDecoder::channels() const { return m_info.info()->channels; }
long VorbisPageDecoder::rate() const { return m_info.info()->rate; }
long VorbisPageDecoder::longBlock() const { return vorbis_info_blocksize(const_cast<vorbis_info *>(m_info.info()), 1); }

bool VorbisPageDecoder::deliver(std::int64_t first, const Sink &sink)
{
    const std::size_t count = m_pending.empty() ? 0 : m_pending[0].size();
    // Samples numbered below 0 are the start trimming of the stream's first page.
    const std::size_t skip = first < 0 ? std::size_t(std::min<std::int64_t>(-first, std::int64_t(count))) : 0;
    bool go = true;
    if (count > skip) {
        std::vector<float *> channelData;
        for (auto &channel : m_pending)
            channelData.push_back(channel.data() + skip);
        go = sink(first + std::int64_t(skip), channelData.data(), int(count - skip));
    }
    for (auto &channel : m_pending)
        channel.clear();
    return go;
}

bool VorbisPageDecoder::pagein(ogg_page *page, const Sink &sink)
{
    if (!m_valid)
        return false;
    ogg_stream_pagein(m_stream->get(), page);
    ogg_packet packet;
    int audioPackets = 0;
    int got;
    while ((got = ogg_stream_packetout(m_stream->get(), &packet)) != 0) {
        if (got < 0) {
            // A hole: start afresh; the numbering is known again at the next page's end.
            vorbis_synthesis_restart(&m_dsp);
            m_next.reset();
            for (auto &channel : m_pending)
                channel.clear();
            continue;
        }
        if (packet.bytes > 0 && (packet.packet[0] & 1) != 0)
            continue; // a header
        ++audioPackets;
        if (vorbis_synthesis(&m_block, &packet) != 0)
            continue; // an undecodable packet yields nothing, as in every decoder
        vorbis_synthesis_blockin(&m_dsp, &m_block);
        float **pcm = nullptr;
        int samples;
        while ((samples = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
            for (std::size_t c = 0; c < m_pending.size(); ++c)
                m_pending[c].insert(m_pending[c].end(), pcm[c], pcm[c] + samples);
            vorbis_synthesis_read(&m_dsp, samples);
        }
    }
    const Granule::Position granule = Granule::fromPage(ogg_page_granulepos(page));
    if (audioPackets == 0 || !granule)
        return true; // numbered later
    const std::int64_t count = m_pending.empty() ? 0 : std::int64_t(m_pending[0].size());
    if (!m_next)
        m_next = *granule - count;
    if (ogg_page_eos(page)) {
        // End trimming: the end-of-stream page's granule is the stream's last sample.
        const std::int64_t keep = std::clamp<std::int64_t>(*granule - *m_next, 0, count);
        for (auto &channel : m_pending)
            channel.resize(std::size_t(keep));
    }
    const std::int64_t first = *m_next;
    *m_next += count;
    return deliver(first, sink);
}

std::int64_t pageAtOrBefore(OggFilePages &pages, const ScannedFile &file, int serial, std::int64_t target)
{
    std::int64_t lo = file.dataStart;
    std::int64_t hi = pages.size();
    std::int64_t best = file.dataStart;
    // The granule positions near lo and hi, for a first guess by interpolation (the stream's end is known from
    // the scan; its start is taken as 0).
    std::optional<std::int64_t> loGranule = 0;
    std::optional<std::int64_t> hiGranule;
    // No page of the stream starts after its last one: a stream that ended long before the file is searched
    // only where it has pages.
    for (const ScannedStream &s : file.streams)
        if (s.format->serial == serial) {
            hiGranule = s.lastGranule;
            if (s.lastGranule && s.lastPageOffset >= lo)
                hi = std::min(hi, s.lastPageOffset + 1);
        }
    ogg_page page;
    std::int64_t offset = 0;
    pages.setChunkBytes(8 * 1024);
    // Down to a few pages: what lies between the page found and the target is decoded for nothing. A few
    // guesses by interpolation first (the bytes of a stream grow about evenly with its granules), then halving,
    // which bounds the probes whatever the file.
    for (int probe = 0; hi - lo > 4096; ++probe) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (probe < 4 && loGranule && hiGranule && *hiGranule > *loGranule && target > *loGranule) {
            const __int128 guess = static_cast<__int128>(target - *loGranule) * (hi - lo) / (*hiGranule - *loGranule);
            const std::int64_t margin = (hi - lo) / 16;
            mid = lo + std::int64_t(std::clamp<__int128>(guess, margin, hi - lo - margin));
        }
        pages.seek(mid);
        std::optional<std::int64_t> found;
        std::int64_t foundAt = 0;
        OggFilePages::Result r;
        while ((r = pages.next(&page, &offset)) != OggFilePages::Result::End && r != OggFilePages::Result::Error) {
            if (r != OggFilePages::Result::Page || ogg_page_serialno(&page) != serial)
                continue;
            if (const Granule::Position g = Granule::fromPage(ogg_page_granulepos(&page))) {
                found = *g;
                foundAt = offset;
                break;
            }
        }
        if (found && *found <= target) {
            best = foundAt;
            lo = mid;
            loGranule = found;
        } else {
            hi = mid;
            hiGranule = found ? found : hiGranule;
        }
    }
    pages.setChunkBytes(ChunkBytes);
    return best;
}
