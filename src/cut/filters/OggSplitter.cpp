#include "cut/filters/OggSplitter.h"

#include "core/MediaTime.h"
#include "core/Texts.h"
#include "cut/filters/OggPageIterator.h"
#include "cut/filters/OggPageReader.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/filters/OggStreamScan.h"
#include "cut/ogg/CutStrategy.h"
#include "cut/ogg/Granule.h"
#include "cut/ogg/PagePackets.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <optional>

// The start time T of a cut: the rows that decideStart (picture streams) choose it, else it is CutStart;
// every stream starts at T, by the rules of its kind's strategy (cut/ogg/*Cut.cpp). Reading starts at the
// earliest page any stream needs, found by bisection over the page granule positions, and stops once every
// continuous stream has reached its end: the cost depends on the excerpt's size, not on where it lies.

namespace {
constexpr std::int64_t SearchChunk = 16 * 1024;
constexpr std::int64_t StreamChunk = 128 * 1024;
} // namespace

// Failures while connecting are kept as the filter's error text; while streaming they are also reported to
// the graph, whose stop request ends the reading.
class OggSplitter::ConnectSite final : public CutSite {
public:
    explicit ConnectSite(OggSplitter *filter)
        : m_filter(filter)
    {
    }
    HResult fail(HResult hr, const QString &message) override { return m_filter->fail(hr, message); }
    bool stopRequested() const override { return false; }

private:
    OggSplitter *m_filter;
};

class OggSplitter::StreamingSite final : public CutSite {
public:
    explicit StreamingSite(OggSplitter *filter)
        : m_filter(filter)
    {
    }
    HResult fail(HResult hr, const QString &message) override { return m_filter->failStreaming(hr, message); }
    bool stopRequested() const override { return m_filter->graph() && m_filter->graph()->StopRequested(); }

private:
    OggSplitter *m_filter;
};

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

// One delivered stream: its packets, its kind's strategy, and the output pin's peer the strategy's choice
// goes to.
struct OggSplitter::CutStream final : CutOutput {
    CutStream(OggStreamInfo &s, std::shared_ptr<IPin> p, std::shared_ptr<IMemInputPin> in)
        : info(&s)
        , peer(std::move(p))
        , input(std::move(in))
        , packets(*s.format)
        , strategy(s.format->row->makeCut(s))
    {
    }
    const OggStreamFormat &format() const { return *info->format; }
    bool blocking() const { return format().row->continuous; }

    HResult startSegment(std::int64_t granuleBase, Granule::Position granuleEnd,
                         std::vector<QByteArray> headers) override
    {
        Q_ASSERT(!started);
        Q_ASSERT(headers.empty() || format().row->rewritesHeaders);
        started = true;
        SegmentInfo segment;
        segment.start = segmentStart;
        segment.stop = segmentStop;
        segment.granuleBase = granuleBase;
        segment.granuleEnd = granuleEnd;
        segment.headers = std::move(headers);
        return peer->NewSegment(segment);
    }

    HResult deliver(const unsigned char *data, std::size_t size, std::int64_t granule, std::int64_t duration,
                    bool preroll) override
    {
        Q_ASSERT(started && !finished);
        const OggStreamFormat &f = format();
        MediaSample sample;
        sample.data = data;
        sample.size = size;
        sample.granulePos = granule;
        const std::int64_t startGranule
            = f.row->anchor == GranuleAnchor::PacketEnd ? Granule::subSaturated(granule, duration) : granule;
        sample.time = streamTime(f, startGranule);
        sample.syncPoint = f.row->isKeyFrame(ogg_packet{const_cast<unsigned char *>(data), long(size), 0, 0, 0, 0});
        sample.preroll = preroll;
        sawData = true;
        return input->Receive(sample);
    }

    // Ends the stream downstream, once: what the strategy holds goes out, and a stream that delivered
    // nothing still gets its segment.
    HResult finish()
    {
        if (finished)
            return S_OK;
        HResult hr = strategy->end(*this);
        if (hr.succeeded() && !started)
            hr = startSegment(strategy->startGranule(), std::nullopt, {});
        finished = true;
        if (hr.succeeded())
            hr = peer->EndOfStream();
        return hr;
    }

    OggStreamInfo *info;
    std::shared_ptr<IPin> peer;
    std::shared_ptr<IMemInputPin> input;
    PagePackets packets;
    std::unique_ptr<CutStrategy> strategy;
    REFERENCE_TIME segmentStart = 0;
    REFERENCE_TIME segmentStop = 0;
    bool started = false;                   // the segment went out
    bool sawData = false;                   // a packet went out
    bool finished = false;                  // ended downstream
    std::optional<REFERENCE_TIME> pageTime; // time of the latest page read
};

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
    OggPageReader pageReader(reader, total, SearchChunk);
    ConnectSite site(this);
    OggPageIterator pages(pageReader, site, false);
    OggStreamScan scan;
    scan.fileStart = id3v2TagBytes(*reader, total);
    hr = scan.scanHeaders(pages);
    if (hr.succeeded())
        hr = scan.scanEnd(pages);
    if (hr.failed()) {
        m_reader.reset();
        return hr;
    }
    m_streams = std::move(scan.streams);
    m_dataStart = scan.dataStart;
    m_duration = scan.duration;
    // Without "EnableAllStreams" only the main picture and sound are offered.
    bool haveVideo = false;
    bool haveAudio = false;
    for (auto &s : m_streams) {
        const StreamKindRow &row = *s.format->row;
        if (!row.canCut)
            continue;
        if (!m_enableAllStreams) {
            const bool video = row.role == StreamRole::Picture;
            const bool audio = row.role == StreamRole::Sound;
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
    if (m_outputs.empty()) {
        m_reader.reset();
        return fail(VFW_E_UNSUPPORTED_STREAM, Texts::noStreamToCut());
    }
    return S_OK;
}

void OggSplitter::disconnectInput()
{
    // Output pins stay (they may be connected); without input they deliver nothing.
    m_reader.reset();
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
    // A long excerpt's pages are read and verified on a thread of their own while this one cuts and writes.
    reader.enableReadAhead(stopToken());
    OggPageReader search(m_reader, m_fileSize, SearchChunk);
    return cut(reader, search);
}

HResult OggSplitter::cut(OggPageReader &reader, OggPageReader &searchReader)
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

    StreamingSite site(this);
    OggPageIterator searchPages(searchReader, site, true);
    OggPageSearch search(searchPages, m_streams, m_dataStart);

    // The start time every stream starts from, and where the reading starts: each picture stream starts on
    // its own last key frame, the earliest of them is the excerpt's start. A picture stream that is over by
    // the cut's start proposes none.
    std::optional<REFERENCE_TIME> decided;
    std::optional<std::int64_t> readStart;
    for (auto &cs : streams) {
        if (!cs->format().row->decidesStart)
            continue;
        REFERENCE_TIME keyTime = cutStart;
        std::int64_t offset = m_dataStart;
        const HResult hr = cs->strategy->decideStart(search, site, cutStart, cutEnd, &keyTime, &offset);
        if (hr.failed() || site.stopRequested())
            return hr;
        if (cs->strategy->done())
            continue;
        decided = std::min(decided.value_or(keyTime), keyTime);
        readStart = std::min(readStart.value_or(offset), offset);
    }
    const REFERENCE_TIME start = decided.value_or(cutStart);
    for (auto &cs : streams) {
        cs->segmentStart = start;
        cs->segmentStop = cutEnd;
        if (cs->format().row->decidesStart) {
            if (!cs->strategy->done())
                cs->strategy->shareStart(start);
            continue;
        }
        std::optional<std::int64_t> offset;
        if (HResult hr = cs->strategy->plan(search, site, start, cutEnd, &offset); hr.failed())
            return hr;
        if (offset)
            readStart = std::min(readStart.value_or(*offset), *offset);
    }
    if (!readStart || *readStart >= m_fileSize)
        readStart = m_dataStart;
    // A stream with nothing in the range (it ended before the start) ends before any other stream's packet,
    // so that the multiplexer can end it on its header pages. When no stream has anything, the reading
    // below reports the selection as outside the file.
    if (!std::all_of(streams.begin(), streams.end(), [](const auto &c) { return c->strategy->done(); }))
        for (auto &cs : streams)
            if (cs->strategy->done())
                if (HResult hr = cs->finish(); hr.failed())
                    return hr;

    auto dataDelivered = [&] {
        return std::any_of(streams.begin(), streams.end(), [](const auto &c) { return c->blocking() && c->sawData; });
    };
    // Reading ends once every continuous stream has reached its end, and a sparse one a while later: a muxer
    // may write a subtitle's page after the pictures of its time.
    auto allDone = [&] {
        bool sparseDone = true;
        bool allTimed = true;
        REFERENCE_TIME readTime = std::numeric_limits<REFERENCE_TIME>::max();
        for (const auto &c : streams) {
            if (c->blocking()) {
                if (c->pageTime)
                    readTime = std::min(readTime, *c->pageTime);
                else
                    allTimed = false;
            }
            if (c->strategy->done())
                continue;
            if (c->blocking())
                return false;
            sparseDone = false;
        }
        return sparseDone || (allTimed && readTime >= Granule::addSaturated(cutEnd, MediaTime::Second));
    };
    OggPageIterator pages(reader, site, true);
    pages.seek(*readStart);
    std::int64_t skipped = 0;
    while (const auto page = pages.next()) {
        if (reader.skippedBytes() != skipped) {
            skipped = reader.skippedBytes();
            const bool inRange = std::any_of(streams.begin(), streams.end(), [](const auto &cs) { return cs->started; });
            if (inRange)
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(reader.firstSkipOffset()));
        }
        if (page->bos())
            return failStreaming(VFW_E_UNSUPPORTED_STREAM, Texts::chainedFile());
        const int serial = page->serial();
        CutStream *cs = nullptr;
        for (auto &c : streams)
            if (c->format().serial == serial)
                cs = c.get();
        if (!cs)
            continue;
        const Granule::Position pageGranule = ::pageGranule(cs->format(), *page->page);
        if (cs->blocking() && pageGranule)
            if (const auto t = streamTime(cs->format(), *pageGranule))
                cs->pageTime = std::max(cs->pageTime.value_or(*t), *t);
        CutStrategy &strategy = *cs->strategy;
        if (strategy.done()) {
            if (allDone())
                break;
            continue;
        }
        cs->packets.pageIn(page->page);
        if (!cs->packets.packets().empty()) {
            if (!pageGranule)
                return failStreaming(VFW_E_INVALID_FILE_FORMAT,
                                     Texts::streamWithoutGranules(cs->format().displayName()));
            const bool firstPage = cs->info->first && page->offset == cs->info->first->offset;
            if (!cs->packets.assignGranules(*pageGranule, page->eos(), firstPage))
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(page->offset));
        }
        if (cs->packets.hole()) {
            // Pages of this stream are missing before this one. Inside the range the excerpt would lack
            // them; before it, what was kept from before the hole is forgotten, and the data after the hole
            // must still reach back to the stream's start.
            const auto gapTime = [&] {
                const auto t = pageGranule ? streamTime(cs->format(), *pageGranule) : std::nullopt;
                return FormatMediaTime(t.value_or(0));
            };
            if (cs->started || strategy.holding())
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::pagesMissingAt(gapTime(), page->offset));
            strategy.hole();
            const bool startsInGap = cs->blocking() && !cs->format().row->decidesStart && !cs->packets.packets().empty()
                && cs->packets.packets().front().granule > strategy.startGranule();
            if (startsInGap)
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::pagesMissingAt(gapTime(), page->offset));
        }
        if (!cs->packets.packets().empty()) {
            for (const CutPacket &p : cs->packets.packets()) {
                if (HResult hr = strategy.packet(p, *cs); hr.failed())
                    return hr;
                if (strategy.done())
                    break;
            }
        }
        if (page->eos()) {
            // The stream ends here: what it holds goes out, and it no longer keeps the reading going.
            if (HResult hr = strategy.end(*cs); hr.failed())
                return hr;
        }
        if (strategy.done() && dataDelivered())
            if (HResult hr = cs->finish(); hr.failed())
                return hr;
        if (allDone())
            break;
    }
    if (pages.result().failed() || pages.stopped())
        return pages.result();

    // A file cut short (an interrupted download or copy) ends, as the player shows it, with its last
    // complete page: the excerpt ends there too.
    const bool anyData = std::any_of(streams.begin(), streams.end(), [](const auto &c) {
        return c->blocking() && (c->sawData || c->strategy->holding());
    });
    if (!anyData)
        return failStreaming(E_INVALIDARG, Texts::selectionOutsideFile());
    for (auto &cs : streams)
        if (HResult hr = cs->finish(); hr.failed())
            return hr;
    return S_OK;
}
