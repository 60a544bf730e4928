#include "cut/filters/OggSplitter.h"

#include "core/Texts.h"
#include "cut/filters/OggPageReader.h"
#include "cut/ogg/Granule.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

// How the cut chooses its packets, per stream kind (granule positions in the input's numbering):
//
// - Start time T: with an OGM video stream, the start of the last key frame at or before CutStart, so that
//   the excerpt starts on a picture; otherwise CutStart. Every stream starts at T.
// - Vorbis, exact to the sample: a0 = base + floor(T * rate / 10^7), a1 = base + floor(CutEnd * rate / 10^7).
//   Packet j yields samples [g(j) - d(j), g(j)). Delivered: the last packet with g <= a0 (preroll: it yields
//   nothing, it restores the overlap), then every packet up to the first with g >= a1. The multiplexer trims
//   both ends through the granule positions of the first and the last page. Ogg Vorbis can trim a packet at
//   one end only, and the decoder trims the first page at its end when it is also the last page: a selection
//   inside one packet's samples (under about 23 ms) starts exactly and ends where that packet ends; inside
//   the stream's last packet it ends exactly and starts where that packet starts.
// - OGM audio: whole packets, from the one containing T to the last one starting before CutEnd; its granule
//   positions are rebased to T, so that the first packet starts a little before 0 and stays in sync.
// - OGM video: from the key frame at T to the last frame starting before CutEnd.
// - OGM text: the cues starting in [T, CutEnd). A cue that started before T and is still shown at T is left
//   out: its start cannot be expressed in the excerpt without moving it.
//
// Reading starts at the earliest page any stream needs, found by bisection over the page granule positions,
// and stops once every stream but text has reached its end: the cost depends on the excerpt's size, not on
// where it lies.

namespace {
constexpr std::int64_t SearchChunk = 16 * 1024;
constexpr std::int64_t StreamChunk = 128 * 1024;
constexpr std::int64_t LinearSpan = 256 * 1024;
// Headers of every stream must show up within this many bytes of the file's start.
constexpr std::int64_t HeaderScanLimit = 16 * 1024 * 1024;
constexpr std::int64_t EndScanLimit = 4 * 1024 * 1024;

bool isVorbis(const OggStreamFormat &f) { return f.row && f.row->kind == StreamKind::Vorbis; }

std::optional<REFERENCE_TIME> timeAt(const OggStreamFormat &f, std::int64_t granule)
{
    const auto g = Granule::sub(granule, f.baseGranule);
    if (!g)
        return std::nullopt;
    return f.row->granuleToTime(f, *g);
}

std::optional<std::int64_t> granuleAt(const OggStreamFormat &f, REFERENCE_TIME time)
{
    const auto g = f.row->timeToGranule(f, time);
    if (!g)
        return std::nullopt;
    return Granule::add(*g, f.baseGranule);
}

struct PagePacket {
    const unsigned char *data;
    long bytes;
    std::int64_t duration = 0;
    std::int64_t granule = -1;
};
} // namespace

// --- pins ---------------------------------------------------------------------------------------------

class OggSplitter::InputPin final : public BasePin {
public:
    explicit InputPin(OggSplitter *filter)
        : BasePin(filter, PINDIR_INPUT, QStringLiteral("Input"))
        , m_filter(filter)
    {
    }

protected:
    HResult checkConnection(const std::shared_ptr<IPin> &connector, const AM_MEDIA_TYPE &mt) override
    {
        if (mt.majortype != MajorType::Stream)
            return VFW_E_TYPE_NOT_ACCEPTED;
        std::shared_ptr<IAsyncReader> reader;
        return QueryInterface(connector, &reader);
    }
    HResult completeConnect(const std::shared_ptr<IPin> &peer) override
    {
        std::shared_ptr<IAsyncReader> reader;
        QueryInterface(peer, &reader);
        return m_filter->connectInput(reader);
    }
    void breakConnect() override { m_filter->disconnectInput(); }

private:
    OggSplitter *m_filter;
};

class OggSplitter::OutputPin final : public BasePin, public IMediaSeeking {
public:
    // The pin's id names its stream: serial number and codec.
    OutputPin(OggSplitter *filter, std::shared_ptr<const OggStreamFormat> format)
        : BasePin(filter, PINDIR_OUTPUT, format->displayName())
        , m_filter(filter)
        , m_format(std::move(format))
    {
    }

    const std::shared_ptr<const OggStreamFormat> &format() const { return m_format; }

    HResult SetPositions(REFERENCE_TIME *current, unsigned currentFlags, REFERENCE_TIME *stop, unsigned stopFlags) override
    {
        if (!owner())
            return E_UNEXPECTED;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
        m_filter->range(&start, &end);
        if ((currentFlags & 3) == AM_SEEKING_AbsolutePositioning) {
            if (!current)
                return E_POINTER;
            start = *current;
        }
        if ((stopFlags & 3) == AM_SEEKING_AbsolutePositioning) {
            if (!stop)
                return E_POINTER;
            end = *stop;
        }
        m_filter->setRange(start, end);
        return S_OK;
    }
    HResult GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) override
    {
        if (!owner())
            return E_UNEXPECTED;
        REFERENCE_TIME a, b;
        m_filter->range(&a, &b);
        if (current)
            *current = a;
        if (stop)
            *stop = b;
        return S_OK;
    }
    HResult GetCurrentPosition(REFERENCE_TIME *current) override { return GetPositions(current, nullptr); }
    HResult GetStopPosition(REFERENCE_TIME *stop) override { return GetPositions(nullptr, stop); }
    HResult GetDuration(REFERENCE_TIME *duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!owner())
            return E_UNEXPECTED;
        *duration = m_filter->duration();
        return S_OK;
    }

protected:
    HResult proposedMediaType(AM_MEDIA_TYPE *mt) override
    {
        mt->majortype = MajorType::OggPacket;
        mt->format = m_format;
        return S_OK;
    }

private:
    OggSplitter *m_filter;
    std::shared_ptr<const OggStreamFormat> m_format;
};

// --- per-stream state of a running cut -----------------------------------------------------------------

struct OggSplitter::CutStream {
    enum class Phase {
        Seeking,   // before the range
        HoldFirst, // Vorbis: the first packet after a0 is held until its successor shows whether it is the last
        Running,   // delivering
        Done,      // reached the end of the range or of the stream
    };

    CutStream(StreamInfo &s, std::shared_ptr<IPin> p, std::shared_ptr<IMemInputPin> in)
        : info(&s)
        , peer(std::move(p))
        , input(std::move(in))
        , ogg(s.format->serial)
    {
    }
    const OggStreamFormat &format() const { return *info->format; }
    bool blocking() const { return format().row->kind != StreamKind::OgmText; }

    StreamInfo *info;
    std::shared_ptr<IPin> peer;
    std::shared_ptr<IMemInputPin> input;
    OggStream ogg;
    long previousBlock = 0;
    Phase phase = Phase::Seeking;
    std::int64_t startGranule = 0; // a0 (Vorbis), the key frame (video), T in the stream's units (others)
    std::int64_t endGranule = -1;  // a1 (Vorbis)
    std::int64_t searchTarget = -1;
    std::vector<unsigned char> prime;
    std::int64_t primeGranule = -1;
    bool havePrime = false;
    std::vector<unsigned char> first;
    std::int64_t firstGranule = -1;
    std::int64_t firstDuration = 0;
    bool started = false;
    bool sawData = false;
    std::int64_t lastGranule = -1; // of the last packet of the previous page, while the packets run on without a gap
    bool finished = false;         // ended downstream
    REFERENCE_TIME pageTime = -1;  // time of the latest page read
};

namespace {
// Gives each packet completed on a page its own granule position. The page's position belongs to its last
// packet. Audio packets count on from the previous page's last packet; where that is unknown (the first page
// read) or disagrees with the page (a stream that does not start at 0), they count back from the page's
// position. The last page of a stream may end short of its packets (end trimming): there the packets keep
// their own positions, capped by the page's.
template <class Stream>
bool assignGranules(Stream &cs, std::vector<PagePacket> &packets, std::int64_t pageGranule, bool lastPage, bool firstPage)
{
    const bool audio = cs.format().row->anchor == GranuleAnchor::PacketEnd;
    // A stream whose only page is both first and last counts from 0 and is trimmed at its end.
    if (audio && lastPage && firstPage && cs.lastGranule == -1)
        cs.lastGranule = 0;
    bool forward = audio && cs.lastGranule != -1;
    if (forward) {
        std::int64_t g = cs.lastGranule;
        for (auto &p : packets) {
            const auto next = Granule::add(g, p.duration);
            if (!next)
                return false;
            g = *next;
            p.granule = g;
        }
        if (g != pageGranule) {
            if (lastPage && pageGranule < g) {
                for (auto &p : packets)
                    p.granule = std::min(p.granule, pageGranule);
            } else {
                forward = false;
            }
        }
    }
    if (!forward) {
        packets.back().granule = pageGranule;
        for (std::size_t i = packets.size() - 1; i > 0; --i) {
            const std::int64_t d = audio ? packets[i].duration : packets[i - 1].duration;
            const auto prev = Granule::sub(packets[i].granule, d);
            if (!prev)
                return false;
            packets[i - 1].granule = *prev;
        }
    }
    cs.lastGranule = pageGranule;
    return true;
}
} // namespace

// --- the filter ---------------------------------------------------------------------------------------

OggSplitter::OggSplitter()
    : m_input(std::make_shared<InputPin>(this))
{
    addPin(m_input);
}

OggSplitter::~OggSplitter() = default;

HResult OggSplitter::Read(const QString &name, QVariant *value)
{
    if (!value)
        return E_POINTER;
    if (name.compare(QLatin1String("EnableAllStreams"), Qt::CaseInsensitive) != 0)
        return E_INVALIDARG;
    *value = m_enableAllStreams ? 1 : 0;
    return S_OK;
}

HResult OggSplitter::Write(const QString &name, const QVariant &value)
{
    if (name.compare(QLatin1String("EnableAllStreams"), Qt::CaseInsensitive) != 0)
        return E_INVALIDARG;
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        return E_INVALIDARG;
    m_enableAllStreams = v != 0;
    return S_OK;
}

void OggSplitter::setRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    m_start = start;
    m_stop = stop;
}

void OggSplitter::range(REFERENCE_TIME *start, REFERENCE_TIME *stop) const
{
    if (start)
        *start = m_start;
    if (stop)
        *stop = m_stop;
}

OggSplitter::StreamInfo *OggSplitter::streamBySerial(int serial)
{
    for (auto &s : m_streams)
        if (s.format->serial == serial)
            return &s;
    return nullptr;
}

HResult OggSplitter::connectInput(const std::shared_ptr<IAsyncReader> &reader)
{
    if (!reader)
        return E_POINTER;
    std::int64_t total = 0;
    std::int64_t available = 0;
    HResult hr = reader->Length(&total, &available);
    if (hr.failed())
        return fail(hr, messageForHResult(hr));
    if (total <= 0)
        return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputEmpty());
    m_reader = reader;
    m_fileSize = total;
    m_streams.clear();
    OggPageReader pages(reader, total, SearchChunk);
    hr = parseHeaders(pages);
    if (hr.succeeded())
        hr = scanEnd(pages);
    if (hr.failed()) {
        m_streams.clear();
        m_reader.reset();
        return hr;
    }
    // Without "EnableAllStreams" only the main picture and sound are offered.
    bool haveVideo = false;
    bool haveAudio = false;
    for (auto &s : m_streams) {
        const StreamKind kind = s.format->row->kind;
        if (kind == StreamKind::Skeleton)
            continue;
        if (!m_enableAllStreams) {
            const bool video = kind == StreamKind::OgmVideo;
            const bool audio = kind == StreamKind::Vorbis || kind == StreamKind::OgmAudio;
            if ((video && haveVideo) || (audio && haveAudio) || (!video && !audio))
                continue;
            haveVideo |= video;
            haveAudio |= audio;
        }
        s.delivered = true;
        auto pin = std::make_shared<OutputPin>(this, s.format);
        m_outputs.push_back(pin);
        addPin(pin);
    }
    return S_OK;
}

void OggSplitter::disconnectInput()
{
    // Output pins stay (they may be connected); without input they deliver nothing.
    m_reader.reset();
}

// Identifies the streams from their BOS pages and takes their headers; finds where the data starts and, for
// Vorbis, the granule position of time 0.
HResult OggSplitter::parseHeaders(OggPageReader &reader)
{
    struct Parse {
        std::unique_ptr<OggStream> ogg;
        int headers = 0;
        bool done = false;
        bool baseKnown = false;
        long previousBlock = 0;
        std::int64_t pendingDuration = 0;
    };
    std::vector<Parse> parse;
    reader.seek(0);
    ogg_page page;
    std::int64_t offset = 0;
    bool bosArea = true;
    bool anyPage = false;
    m_dataStart = -1;
    for (;;) {
        const auto r = reader.next(&page, &offset);
        if (r == OggPageReader::Result::Error)
            return fail(reader.error(), messageForHResult(reader.error()));
        if (r == OggPageReader::Result::End)
            break;
        if (!anyPage && offset != 0)
            return fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
        anyPage = true;
        const int serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            if (!bosArea)
                return fail(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
            if (streamBySerial(serial))
                return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
            StreamInfo info;
            info.format = std::make_shared<OggStreamFormat>();
            info.format->serial = serial;
            Parse p;
            p.ogg = std::make_unique<OggStream>(serial);
            ogg_stream_pagein(p.ogg->get(), &page);
            ogg_packet packet;
            if (ogg_stream_packetout(p.ogg->get(), &packet) != 1)
                return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
            const StreamKindRow &row = identifyStream(packet, *info.format);
            info.format->serial = serial;
            if (row.kind == StreamKind::Unsupported)
                return fail(VFW_E_UNSUPPORTED_STREAM, Texts::streamCannotBeCut(info.format->displayName()));
            if (row.kind == StreamKind::Skeleton) {
                p.done = true;
                p.baseKnown = true;
            } else {
                if (!row.takeHeader(*info.format, packet))
                    return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                info.format->headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                p.headers = 1;
                p.baseKnown = !isVorbis(*info.format);
            }
            m_streams.push_back(std::move(info));
            parse.push_back(std::move(p));
            continue;
        }
        if (bosArea) {
            bosArea = false;
            if (m_streams.empty())
                return fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
        }
        std::size_t i = 0;
        while (i < m_streams.size() && m_streams[i].format->serial != serial)
            ++i;
        if (i == m_streams.size())
            continue;
        StreamInfo &s = m_streams[i];
        Parse &p = parse[i];
        if (p.done && p.baseKnown)
            continue;
        OggStreamFormat &f = *s.format;
        ogg_stream_pagein(p.ogg->get(), &page);
        ogg_packet packet;
        int dataPackets = 0;
        int r2;
        while ((r2 = ogg_stream_packetout(p.ogg->get(), &packet)) != 0) {
            if (r2 < 0) {
                if (!p.done)
                    return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(offset));
                continue;
            }
            if (!p.done && f.row->isHeader(f, packet, p.headers)) {
                if (!f.row->takeHeader(f, packet))
                    return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                f.headers.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
                ++p.headers;
                p.done = f.row->headersDone(f, p.headers);
                continue;
            }
            if (!p.done) {
                if (isVorbis(f))
                    return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                p.done = true;
            }
            ++dataPackets;
            if (m_dataStart < 0)
                m_dataStart = offset;
            p.pendingDuration = Granule::addSaturated(p.pendingDuration, f.row->packetDuration(f, packet, &p.previousBlock));
        }
        const std::int64_t granule = ogg_page_granulepos(&page);
        if (dataPackets > 0) {
            if (granule == -1)
                return fail(VFW_E_INVALID_FILE_FORMAT, Texts::streamWithoutGranules(f.displayName()));
            if (s.firstGranule < 0) {
                s.firstGranule = granule;
                s.firstGranuleOffset = offset;
            }
            if (!p.baseKnown) {
                // A capture that joined a live stream: its first page's granule position counts samples from
                // before the file began; time 0 is where the file's first sample lies.
                const auto base = Granule::sub(granule, p.pendingDuration);
                if (!base)
                    return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
                f.baseGranule = std::max<std::int64_t>(0, *base);
                p.baseKnown = true;
            }
        }
        const bool allReady = std::all_of(parse.begin(), parse.end(), [](const Parse &q) { return q.done && q.baseKnown; });
        if (allReady)
            break;
        if (offset > HeaderScanLimit)
            break;
    }
    if (!anyPage || m_streams.empty())
        return fail(VFW_E_INVALID_FILE_FORMAT, Texts::notAnOggFile());
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        OggStreamFormat &f = *m_streams[i].format;
        if (!parse[i].done) {
            // Vorbis needs its three headers; an OGM stream may end after its headers.
            if (isVorbis(f))
                return fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
        }
        f.headersComplete = true;
    }
    if (m_dataStart < 0)
        m_dataStart = reader.fileSize();
    return S_OK;
}

// Reads back from the end: the last granule position of each stream (the duration, and the upper bound of
// the search); a stream the headers did not announce means several chained files.
HResult OggSplitter::scanEnd(OggPageReader &reader)
{
    const std::int64_t size = reader.fileSize();
    std::int64_t chunkEnd = size;
    std::int64_t span = SearchChunk;
    bool chained = false;
    while (chunkEnd > m_dataStart && size - chunkEnd < EndScanLimit) {
        const std::int64_t chunkStart = std::max(m_dataStart, chunkEnd - span);
        reader.seek(chunkStart);
        std::vector<std::pair<std::int64_t, std::int64_t>> local(m_streams.size(), {-1, -1});
        ogg_page page;
        std::int64_t offset;
        for (;;) {
            const auto r = reader.next(&page, &offset, chunkEnd);
            if (r == OggPageReader::Result::Error)
                return fail(reader.error(), messageForHResult(reader.error()));
            if (r == OggPageReader::Result::End)
                break;
            StreamInfo *s = streamBySerial(ogg_page_serialno(&page));
            if (!s || (ogg_page_bos(&page) && offset >= m_dataStart)) {
                chained = true;
                continue;
            }
            const std::int64_t g = ogg_page_granulepos(&page);
            if (g != -1) {
                auto &last = local[std::size_t(s - m_streams.data())];
                last = {g, offset};
            }
        }
        for (std::size_t i = 0; i < m_streams.size(); ++i)
            if (m_streams[i].lastGranule == -1 && local[i].first != -1) {
                m_streams[i].lastGranule = local[i].first;
                m_streams[i].lastGranuleOffset = local[i].second;
            }
        if (chained)
            return fail(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
        const bool all = std::all_of(m_streams.begin(), m_streams.end(), [](const StreamInfo &s) {
            const StreamKind kind = s.format->row->kind;
            return kind == StreamKind::Skeleton || kind == StreamKind::OgmText || s.lastGranule != -1 || s.firstGranule == -1;
        });
        if (all)
            break;
        chunkEnd = chunkStart;
        span *= 2;
    }
    m_duration = 0;
    for (const auto &s : m_streams) {
        if (!s.format->row->canCut || s.format->row->kind == StreamKind::OgmText || s.lastGranule == -1)
            continue;
        if (const auto t = timeAt(*s.format, s.lastGranule))
            m_duration = std::max(m_duration, *t);
    }
    return S_OK;
}

// The offset of the last page of `stream` whose granule position is at most `target` (the data start when
// there is none). The probes compare the time of whatever timed page they meet first, of any stream, so that
// a stream with sparse pages (audio beside large video) costs no more to find than a dense one: the
// interpolated first probe, then halving, then a short linear scan for the stream's own pages, stepping back
// while the other streams' interleaving put them further ahead. *previous gets the stream's page before the
// result when the scan saw it, else -1; *ownPacket whether a packet both starts and ends on the result page.
HResult OggSplitter::lastPageAtOrBefore(OggPageReader &search, const StreamInfo &stream, std::int64_t target,
                                        std::int64_t *result, std::int64_t *previous, bool *ownPacket)
{
    const int serial = stream.format->serial;
    if (previous)
        *previous = -1;
    if (ownPacket)
        *ownPacket = false;
    *result = m_dataStart;
    if (stream.firstGranule != -1 && target < stream.firstGranule)
        return S_OK;
    const std::optional<REFERENCE_TIME> targetTime = timeAt(*stream.format, target);
    auto probeTime = [&](const ogg_page &page) -> std::optional<REFERENCE_TIME> {
        const std::int64_t g = ogg_page_granulepos(&page);
        if (g == -1)
            return std::nullopt;
        const int s = ogg_page_serialno(&page);
        if (s == serial)
            return targetTime ? timeAt(*stream.format, g) : std::optional<REFERENCE_TIME>(g);
        if (!targetTime)
            return std::nullopt;
        for (const auto &other : m_streams) {
            const StreamKind kind = other.format->row->kind;
            if (other.format->serial == s && other.format->row->canCut && kind != StreamKind::OgmText)
                return timeAt(*other.format, g);
        }
        return std::nullopt;
    };
    const REFERENCE_TIME probeTarget = targetTime ? *targetTime : target;

    std::int64_t lo = m_dataStart;
    std::int64_t hi = m_fileSize;
    std::int64_t best = m_dataStart;
    if (stream.lastGranuleOffset >= 0 && stream.lastGranule != -1 && target >= stream.lastGranule) {
        best = stream.lastGranuleOffset;
        lo = hi = best;
    }
    bool first = true;
    ogg_page page;
    std::int64_t offset;
    while (hi - lo > LinearSpan) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (first && stream.firstGranule != -1 && stream.lastGranule > stream.firstGranule) {
            const __int128 span = static_cast<__int128>(stream.lastGranule) - stream.firstGranule;
            const __int128 num = (static_cast<__int128>(target) - stream.firstGranule) * (hi - lo);
            // Aim a little early so that the probe usually lands just before the target.
            const __int128 guess = lo + num / span - LinearSpan / 2;
            mid = std::int64_t(std::clamp<__int128>(guess, lo, hi - LinearSpan));
        }
        first = false;
        search.seek(mid);
        std::optional<REFERENCE_TIME> time;
        for (;;) {
            const auto r = search.next(&page, &offset, hi);
            if (r == OggPageReader::Result::Error)
                return failStreaming(search.error(), messageForHResult(search.error()));
            if (r == OggPageReader::Result::End)
                break;
            if (ogg_page_bos(&page))
                return failStreaming(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
            if ((time = probeTime(page)))
                break;
        }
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
    std::int64_t limit = -1; // where the previous attempt started: beyond it lies nothing at or before the target
    for (;;) {
        search.seek(start);
        std::int64_t last = -1;
        std::int64_t beforeLast = -1;
        bool lastOwn = false;
        for (;;) {
            if (graph() && graph()->StopRequested())
                return S_OK;
            const auto r = search.next(&page, &offset, limit);
            if (r == OggPageReader::Result::Error)
                return failStreaming(search.error(), messageForHResult(search.error()));
            if (r == OggPageReader::Result::End)
                break;
            if (ogg_page_serialno(&page) != serial || ogg_page_granulepos(&page) == -1)
                continue;
            if (ogg_page_granulepos(&page) > target)
                break;
            beforeLast = last;
            last = offset;
            lastOwn = ogg_page_packets(&page) >= (ogg_page_continued(&page) ? 2 : 1);
        }
        if (last >= 0) {
            *result = last;
            if (previous)
                *previous = beforeLast;
            if (ownPacket)
                *ownPacket = lastOwn;
            return S_OK;
        }
        if (start <= m_dataStart)
            return S_OK;
        limit = start;
        start = std::max(m_dataStart, start - step);
        step *= 2;
    }
}

// The granule position of the page of `serial` that starts at `offset`.
HResult OggSplitter::pageGranuleAt(OggPageReader &search, int serial, std::int64_t offset, std::int64_t *granule)
{
    search.seek(offset);
    ogg_page page;
    std::int64_t at = 0;
    const auto r = search.next(&page, &at);
    if (r == OggPageReader::Result::Error)
        return failStreaming(search.error(), messageForHResult(search.error()));
    *granule = r == OggPageReader::Result::Page && at == offset && ogg_page_serialno(&page) == serial ? ogg_page_granulepos(&page) : -1;
    return S_OK;
}

// The last key frame at or before `cutStart`: bisection to the frame, then a forward scan of the key flags;
// when the scanned span holds no key frame, the search steps back further, doubling the step.
HResult OggSplitter::findKeyFrame(OggPageReader &search, const StreamInfo &video, REFERENCE_TIME cutStart,
                                  std::int64_t *keyGranule, std::int64_t *keyOffset)
{
    const OggStreamFormat &f = *video.format;
    const auto frame = granuleAt(f, cutStart);
    if (!frame)
        return failStreaming(E_INVALIDARG, Texts::emptySelection());
    std::int64_t step = std::max<std::int64_t>(1, Granule::subSaturated(granuleAt(f, MediaTime::Second).value_or(1), f.baseGranule));
    std::int64_t probe = *frame;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::int64_t offset = m_dataStart;
        HResult hr = lastPageAtOrBefore(search, video, probe - 1, &offset);
        if (hr.failed())
            return hr;
        OggStream ogg(f.serial);
        search.seek(offset);
        std::int64_t lastKey = -1;
        std::int64_t lastKeyOffset = -1;
        std::int64_t firstSeen = -1;
        std::int64_t previousPage = -1; // the latest page before this one that ends a frame
        bool beyond = false;
        ogg_page page;
        std::int64_t at;
        while (!beyond) {
            if (graph() && graph()->StopRequested())
                return S_OK;
            const auto r = search.next(&page, &at);
            if (r == OggPageReader::Result::Error)
                return failStreaming(search.error(), messageForHResult(search.error()));
            if (r == OggPageReader::Result::End)
                break;
            if (ogg_page_serialno(&page) != f.serial)
                continue;
            ogg_stream_pagein(ogg.get(), &page);
            std::vector<PagePacket> packets;
            ogg_packet packet;
            int r2;
            while ((r2 = ogg_stream_packetout(ogg.get(), &packet)) != 0) {
                if (r2 > 0 && isDataPacket(packet))
                    packets.push_back({packet.packet, packet.bytes});
            }
            const std::int64_t g = ogg_page_granulepos(&page);
            if (packets.empty() || g == -1)
                continue;
            const std::int64_t pageBefore = previousPage;
            previousPage = at;
            long unused = 0;
            for (auto &p : packets) {
                ogg_packet op{};
                op.packet = const_cast<unsigned char *>(p.data);
                op.bytes = p.bytes;
                p.duration = f.row->packetDuration(f, op, &unused);
            }
            // Video granule positions name the last frame that ends on the page.
            packets.back().granule = g;
            for (std::size_t i = packets.size() - 1; i > 0; --i)
                packets[i - 1].granule = Granule::subSaturated(packets[i].granule, packets[i - 1].duration);
            for (const auto &p : packets) {
                if (firstSeen < 0)
                    firstSeen = p.granule;
                if (p.granule > *frame) {
                    beyond = true;
                    break;
                }
                if (p.bytes > 0 && (p.data[0] & 0x08)) {
                    lastKey = p.granule;
                    // Reading from the page before the one that ends the key frame gives the key frame whole.
                    lastKeyOffset = &p == &packets.front() ? pageBefore : at;
                }
            }
        }
        if (lastKey >= 0) {
            *keyGranule = lastKey;
            if (lastKeyOffset >= 0) {
                *keyOffset = lastKeyOffset;
                return S_OK;
            }
            return lastPageAtOrBefore(search, video, lastKey - 1, keyOffset);
        }
        if (offset <= m_dataStart || firstSeen < 0) {
            // No key frame flagged before the start: the stream's first frame is where decoding begins.
            *keyGranule = std::max<std::int64_t>(0, firstSeen);
            *keyOffset = m_dataStart;
            return S_OK;
        }
        probe = std::max<std::int64_t>(0, Granule::subSaturated(std::min(probe, firstSeen), step));
        step = Granule::addSaturated(step, step);
    }
    *keyGranule = 0;
    *keyOffset = m_dataStart;
    return S_OK;
}

HResult OggSplitter::Pause()
{
    if (!m_reader)
        return fail(VFW_E_NOT_CONNECTED, ErrorText().isEmpty() ? messageForHResult(VFW_E_NOT_CONNECTED) : ErrorText());
    return S_OK;
}

HResult OggSplitter::Stream()
{
    if (!m_reader)
        return failStreaming(VFW_E_NOT_CONNECTED, messageForHResult(VFW_E_NOT_CONNECTED));
    OggPageReader reader(m_reader, m_fileSize, StreamChunk);
    OggPageReader search(m_reader, m_fileSize, SearchChunk);
    return cut(reader, search);
}

HResult OggSplitter::cut(OggPageReader &reader, OggPageReader &search)
{
    const REFERENCE_TIME cutStart = std::max<REFERENCE_TIME>(0, m_start);
    const REFERENCE_TIME cutEnd = m_stop;
    if (cutEnd <= cutStart)
        return failStreaming(E_INVALIDARG, Texts::emptySelection());

    std::vector<std::unique_ptr<CutStream>> streams;
    for (const auto &pin : m_outputs) {
        auto peer = pin->connected();
        if (!peer)
            continue;
        std::shared_ptr<IMemInputPin> input;
        if (QueryInterface(peer, &input).failed())
            continue;
        for (auto &s : m_streams)
            if (s.format == pin->format())
                streams.push_back(std::make_unique<CutStream>(s, peer, input));
    }
    if (streams.empty())
        return failStreaming(VFW_E_NOT_CONNECTED, messageForHResult(VFW_E_NOT_CONNECTED));

    // The start time every stream starts from.
    CutStream *video = nullptr;
    for (auto &cs : streams)
        if (cs->format().row->kind == StreamKind::OgmVideo) {
            video = cs.get();
            break;
        }
    REFERENCE_TIME start = cutStart;
    std::int64_t readStart = m_fileSize;
    if (video) {
        std::int64_t key = 0;
        std::int64_t keyOffset = m_dataStart;
        HResult hr = findKeyFrame(search, *video->info, cutStart, &key, &keyOffset);
        if (hr.failed() || graph()->StopRequested())
            return hr;
        video->startGranule = key;
        start = timeAt(video->format(), key).value_or(cutStart);
        readStart = keyOffset;
    }
    for (auto &cs : streams) {
        const OggStreamFormat &f = cs->format();
        if (cs.get() == video)
            continue;
        const auto a0 = granuleAt(f, start);
        const auto a1 = granuleAt(f, cutEnd);
        if (!a0 || !a1)
            return failStreaming(E_INVALIDARG, Texts::emptySelection());
        cs->startGranule = *a0;
        cs->endGranule = *a1;
        const StreamKind kind = f.row->kind;
        // A stream that ends before the start has nothing to give; it must not make the reading start early.
        if (kind == StreamKind::Vorbis && cs->info->lastGranule != -1 && *a0 >= cs->info->lastGranule) {
            cs->phase = CutStream::Phase::Done;
            continue;
        }
        if (kind == StreamKind::Vorbis || kind == StreamKind::OgmAudio || kind == StreamKind::OgmVideo) {
            std::int64_t offset = m_dataStart;
            std::int64_t previous = -1;
            bool ownPacket = true;
            HResult hr = lastPageAtOrBefore(search, *cs->info, *a0, &offset, &previous, &ownPacket);
            // Vorbis: when the page found holds no packet of its own (only the end of one that began before
            // it), the primer is on an earlier page.
            if (hr.succeeded() && kind == StreamKind::Vorbis && offset > m_dataStart && !ownPacket) {
                if (previous < 0) {
                    std::int64_t granule = -1;
                    hr = pageGranuleAt(search, cs->info->format->serial, offset, &granule);
                    if (hr.succeeded() && granule > 0)
                        hr = lastPageAtOrBefore(search, *cs->info, granule - 1, &previous);
                }
                offset = previous >= 0 ? previous : m_dataStart;
            }
            if (hr.failed())
                return hr;
            readStart = std::min(readStart, offset);
        }
    }
    if (readStart >= m_fileSize)
        readStart = m_dataStart;

    IFilterGraphSite *site = graph();
    auto deliver = [&](CutStream &cs, const unsigned char *data, std::size_t size, std::int64_t granule,
                       std::int64_t duration, bool preroll) -> HResult {
        const OggStreamFormat &f = cs.format();
        MediaSample sample;
        sample.data = data;
        sample.size = size;
        sample.granulePos = granule;
        const std::int64_t startGranule = f.row->anchor == GranuleAnchor::PacketEnd ? Granule::subSaturated(granule, duration) : granule;
        sample.time = timeAt(f, startGranule).value_or(-1);
        sample.syncPoint = f.row->isKeyFrame(ogg_packet{const_cast<unsigned char *>(data), long(size), 0, 0, 0, 0});
        sample.preroll = preroll;
        cs.sawData = true;
        return cs.input->Receive(sample);
    };
    auto startSegment = [&](CutStream &cs, std::int64_t base, std::int64_t end) -> HResult {
        cs.started = true;
        SegmentInfo segment;
        segment.start = start;
        segment.stop = cutEnd;
        segment.granuleBase = base;
        segment.granuleEnd = end;
        return cs.peer->NewSegment(segment);
    };
    // Vorbis: the held first packet k and its primer go out once it is known whether k is the last packet.
    auto releaseFirst = [&](CutStream &cs, bool lastPacket) -> HResult {
        std::int64_t base = cs.startGranule;
        std::int64_t end = std::max(cs.endGranule, cs.firstGranule);
        if (lastPacket) {
            // The first page would also be the last, and on such a page the decoder trims the end, not the
            // beginning: the excerpt then starts where packet k does.
            base = cs.havePrime ? cs.primeGranule : Granule::subSaturated(cs.firstGranule, cs.firstDuration);
            end = std::min(cs.endGranule, cs.firstGranule);
        }
        HResult hr = startSegment(cs, base, end);
        if (hr.succeeded() && cs.havePrime)
            hr = deliver(cs, cs.prime.data(), cs.prime.size(), cs.primeGranule, 0, true);
        if (hr.succeeded())
            hr = deliver(cs, cs.first.data(), cs.first.size(), cs.firstGranule, cs.firstDuration, !cs.havePrime);
        cs.endGranule = end;
        cs.phase = lastPacket ? CutStream::Phase::Done : CutStream::Phase::Running;
        return hr;
    };
    auto onPacket = [&](CutStream &cs, const PagePacket &p) -> HResult {
        const OggStreamFormat &f = cs.format();
        const StreamKind kind = f.row->kind;
        const std::int64_t g = p.granule;
        switch (cs.phase) {
        case CutStream::Phase::Seeking:
            if (kind == StreamKind::Vorbis) {
                if (g <= cs.startGranule) {
                    cs.prime.assign(p.data, p.data + p.bytes);
                    cs.primeGranule = g;
                    cs.havePrime = true;
                } else {
                    cs.first.assign(p.data, p.data + p.bytes);
                    cs.firstGranule = g;
                    cs.firstDuration = p.duration;
                    cs.phase = CutStream::Phase::HoldFirst;
                }
                return S_OK;
            }
            {
                const bool endAnchor = f.row->anchor == GranuleAnchor::PacketEnd;
                const std::int64_t packetStart = endAnchor ? Granule::subSaturated(g, p.duration) : g;
                const std::int64_t packetEnd = endAnchor ? g : Granule::addSaturated(g, p.duration);
                // Audio from the packet holding the start time; pictures and subtitles from the start time on.
                const bool before = kind == StreamKind::OgmAudio ? packetEnd <= cs.startGranule : packetStart < cs.startGranule;
                if (before)
                    return S_OK;
                if (timeAt(f, packetStart).value_or(0) >= cutEnd) {
                    cs.phase = CutStream::Phase::Done;
                    return S_OK;
                }
            }
            cs.phase = CutStream::Phase::Running;
            if (HResult hr = startSegment(cs, cs.startGranule, -1); hr.failed())
                return hr;
            return deliver(cs, p.data, p.bytes, g, p.duration, false);
        case CutStream::Phase::HoldFirst:
            if (HResult hr = releaseFirst(cs, false); hr.failed())
                return hr;
            if (cs.phase == CutStream::Phase::Done)
                return S_OK;
            [[fallthrough]];
        case CutStream::Phase::Running:
            if (kind == StreamKind::Vorbis) {
                HResult hr = deliver(cs, p.data, p.bytes, g, p.duration, false);
                if (g >= cs.endGranule)
                    cs.phase = CutStream::Phase::Done;
                return hr;
            }
            {
                const std::int64_t startUnit = f.row->anchor == GranuleAnchor::PacketEnd ? Granule::subSaturated(g, p.duration) : g;
                if (timeAt(f, startUnit).value_or(0) >= cutEnd) {
                    cs.phase = CutStream::Phase::Done;
                    return S_OK;
                }
            }
            return deliver(cs, p.data, p.bytes, g, p.duration, false);
        case CutStream::Phase::Done:
            return S_OK;
        }
        return S_OK;
    };

    // A stream that has reached its end is ended downstream at once, so that the multiplexer does not hold
    // the other streams' pages back for it; but not before some stream has delivered data, so that a
    // selection beyond the end of the file can still fail instead of completing an empty excerpt.
    auto finishStream = [&](CutStream &cs) -> HResult {
        if (cs.finished)
            return S_OK;
        cs.finished = true;
        HResult hr = S_OK;
        if (cs.phase == CutStream::Phase::HoldFirst)
            hr = releaseFirst(cs, true);
        if (hr.succeeded() && !cs.started)
            hr = startSegment(cs, cs.startGranule, -1);
        if (hr.succeeded())
            hr = cs.peer->EndOfStream();
        return hr;
    };
    auto dataDelivered = [&] {
        return std::any_of(streams.begin(), streams.end(), [](const auto &c) { return c->blocking() && c->sawData; });
    };
    // Reading ends once every stream but text has reached its end, and text a while later: a muxer may
    // write a subtitle's page after the pictures of its time.
    auto allDone = [&] {
        bool textDone = true;
        REFERENCE_TIME readTime = std::numeric_limits<REFERENCE_TIME>::max();
        for (const auto &c : streams) {
            if (c->blocking())
                readTime = std::min(readTime, c->pageTime);
            if (c->phase == CutStream::Phase::Done)
                continue;
            if (c->blocking())
                return false;
            textDone = false;
        }
        return textDone || readTime >= Granule::addSaturated(cutEnd, MediaTime::Second);
    };
    reader.seek(readStart);
    ogg_page page;
    std::int64_t offset = 0;
    std::int64_t skipped = 0;
    std::vector<PagePacket> packets;
    for (;;) {
        if (site->StopRequested())
            return S_OK;
        const auto r = reader.next(&page, &offset);
        if (r == OggPageReader::Result::Error)
            return failStreaming(reader.error(), messageForHResult(reader.error()));
        if (r == OggPageReader::Result::End)
            break;
        if (reader.skippedBytes() != skipped) {
            skipped = reader.skippedBytes();
            const bool inRange = std::any_of(streams.begin(), streams.end(), [](const auto &cs) { return cs->started; });
            if (inRange)
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(reader.firstSkipOffset()));
        }
        if (ogg_page_bos(&page))
            return failStreaming(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
        const int serial = ogg_page_serialno(&page);
        CutStream *cs = nullptr;
        for (auto &c : streams)
            if (c->format().serial == serial)
                cs = c.get();
        if (!cs)
            continue;
        if (cs->blocking() && ogg_page_granulepos(&page) != -1)
            if (const auto t = timeAt(cs->format(), ogg_page_granulepos(&page)))
                cs->pageTime = std::max(cs->pageTime, *t);
        if (cs->phase == CutStream::Phase::Done) {
            if (allDone())
                break;
            continue;
        }
        const OggStreamFormat &f = cs->format();
        ogg_stream_pagein(cs->ogg.get(), &page);
        packets.clear();
        ogg_packet packet;
        int r2;
        while ((r2 = ogg_stream_packetout(cs->ogg.get(), &packet)) != 0) {
            if (r2 < 0) {
                // A page of this stream is missing.
                if (cs->started || cs->phase == CutStream::Phase::HoldFirst)
                    return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(offset));
                cs->previousBlock = 0;
                cs->lastGranule = -1;
                cs->havePrime = false;
                packets.clear();
                continue;
            }
            if (!isDataPacket(packet))
                continue;
            PagePacket p{packet.packet, packet.bytes};
            p.duration = f.row->packetDuration(f, packet, &cs->previousBlock);
            packets.push_back(p);
        }
        if (!packets.empty()) {
            const std::int64_t g = ogg_page_granulepos(&page);
            if (g == -1)
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::streamWithoutGranules(f.displayName()));
            if (!assignGranules(*cs, packets, g, ogg_page_eos(&page), offset == cs->info->firstGranuleOffset))
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(offset));
            for (const auto &p : packets) {
                const HResult hr = onPacket(*cs, p);
                if (hr.failed())
                    return hr;
                if (cs->phase == CutStream::Phase::Done)
                    break;
            }
        }
        if (ogg_page_eos(&page)) {
            // The stream ends here: what it holds goes out, and it no longer keeps the reading going.
            if (cs->phase == CutStream::Phase::HoldFirst) {
                const HResult hr = releaseFirst(*cs, true);
                if (hr.failed())
                    return hr;
            }
            cs->phase = CutStream::Phase::Done;
        }
        if (cs->phase == CutStream::Phase::Done && dataDelivered())
            if (HResult hr = finishStream(*cs); hr.failed())
                return hr;
        if (allDone())
            break;
    }

    // A file cut short (an interrupted download or copy) ends, as the player shows it, with its last
    // complete page: the excerpt ends there too.
    const bool anyData = std::any_of(streams.begin(), streams.end(), [](const auto &c) {
        return c->blocking() && (c->sawData || c->phase == CutStream::Phase::HoldFirst);
    });
    if (!anyData)
        return failStreaming(E_INVALIDARG, Texts::selectionOutsideFile());
    for (auto &cs : streams)
        if (HResult hr = finishStream(*cs); hr.failed())
            return hr;
    return S_OK;
}
