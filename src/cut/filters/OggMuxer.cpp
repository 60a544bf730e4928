#include "cut/filters/OggMuxer.h"

#include "core/Texts.h"
#include "cut/filters/OggPageSealer.h"
#include "cut/graph/QueueThread.h"
#include "cut/graph/SparePool.h"
#include "cut/ogg/Granule.h"
#include "cut/ogg/OggPageFramer.h"
#include "cut/ogg/StreamKinds.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <optional>

namespace {
// Pages wait for the other streams so that they go out in time order; a queue this large goes out
// regardless, which bounds the memory whatever the input's interleaving.
constexpr std::size_t QueueLimitBytes = 8 * 1024 * 1024;
constexpr REFERENCE_TIME PageSpan = 500 * MediaTime::Millisecond;
constexpr REFERENCE_TIME TextLag = MediaTime::Second;
// Packets go to the framing thread once this much has come: a short excerpt is written before a thread
// would pay off.
constexpr std::size_t FramingThreadAfterBytes = 1024 * 1024;
// A batch goes over once it holds this much; a few wait at most, so that they hold about a MB.
constexpr std::size_t BatchBytes = 256 * 1024;
constexpr std::size_t QueuedBatches = 3;
} // namespace

struct OggMuxer::Track {
    explicit Track(std::shared_ptr<const OggStreamFormat> f)
        : format(std::move(f))
        , framer(std::uint32_t(format->serial))
        , headers(format->headers)
    {
    }
    std::shared_ptr<const OggStreamFormat> format;
    OggPageFramer framer;
    std::vector<QByteArray> headers; // the excerpt's: the input's, or the segment's replacement
    SegmentInfo segment;
    bool segmentSet = false;
    // The packet held back: in `heldStorage`, or in the framing thread's batch `heldBatch`, which stays as it
    // is while the packet is held.
    const unsigned char *heldData = nullptr;
    std::size_t heldSize = 0;
    const Batch *heldBatch = nullptr;
    std::vector<unsigned char> heldStorage;
    Granule::Position heldGranule;
    bool heldPreroll = false;
    bool heldKey = false;
    bool holding = false;
    std::int64_t storeState = 0; // the row's toStored carries it from packet to packet
    bool firstPageFlushed = false;
    int dataPackets = 0;
    Granule::Position lastGranule; // of the latest data packet handed to the framer
    bool ended = false;
    // Ended with nothing in the range before the headers went out: its last header page carries the EOS.
    bool headersOnly = false;
    REFERENCE_TIME lastPageTime = 0;
    // The time the output's granule positions give the excerpt's time 0 (a kind whose excerpt keeps packets
    // before its start, such as Opus's pre-roll behind a new pre-skip): page times are taken back by it, so that
    // they count in the excerpt's time as the packets' do.
    REFERENCE_TIME zeroTime = 0;
    std::optional<REFERENCE_TIME> pageStartTime; // of the first packet waiting for the next page
    REFERENCE_TIME latestTime = std::numeric_limits<REFERENCE_TIME>::min(); // output time of the latest packet received
    // Output start times of the packets received but not yet on a page (held, or in the framer's unfinished page):
    // a page of the stream still to come stands for no earlier time than the first of them.
    std::deque<REFERENCE_TIME> unpaged;
    REFERENCE_TIME nextPageTimeBound() const { return unpaged.empty() ? latestTime : unpaged.front(); }
    std::deque<Page> pages;
};

// A page just framed, still in the framer's memory.
struct OggMuxer::Pending {
    Track *track;
    REFERENCE_TIME time;
    const ogg_page *page;
};

// A call of the streaming thread, kept for the framing thread.
struct OggMuxer::Work {
    WorkKind kind = WorkKind::Packet;
    InputPin *pin = nullptr;
    std::size_t offset = 0; // of the packet's bytes in the batch's
    MediaSample sample;     // the packet's fields; its data lie in the batch
    SegmentInfo segment;
};

struct OggMuxer::Batch {
    std::vector<unsigned char> bytes; // the packets'
    std::vector<Work> items;          // the first `used` of them
    std::size_t used = 0;
};

// Takes the batches in order and does with each call what the streaming thread would have done. Its first
// failure ends it: the streaming thread learns it at its next hand-over.
class OggMuxer::FramingThread {
public:
    FramingThread(OggMuxer &muxer, std::stop_token stop)
        : m_muxer(muxer)
        , m_framer(QueuedBatches, std::move(stop), [this](std::unique_ptr<Batch> &batch) { return frame(batch); })
    {
    }

    // Hands `batch` over and gives an empty one back; false once the thread has ended (a failure or a stop).
    bool hand(std::unique_ptr<Batch> &batch)
    {
        std::unique_ptr<Batch> next = m_spare.take();
        if (!next)
            next = std::make_unique<Batch>();
        next->used = 0;
        next->bytes.clear();
        const bool taken = m_framer.push(std::move(batch));
        batch = std::move(next);
        return taken;
    }
    // Waits until everything handed over is done: S_OK, the failure, or E_ABORT on a stop.
    HResult finish() { return m_framer.finish(); }
    // Ends the thread, dropping what waits.
    HResult abandon() { return m_framer.abandon(); }

private:
    // On the framing thread.
    HResult frame(std::unique_ptr<Batch> &batch)
    {
        for (std::size_t i = 0; i < batch->used; ++i)
            if (HResult hr = m_muxer.process(*batch, batch->items[i]); hr.failed())
                return hr;
        m_pinned.push_back(std::move(batch));
        for (auto it = m_pinned.begin(); it != m_pinned.end();) {
            if (m_muxer.holdsInto(it->get())) {
                ++it;
                continue;
            }
            m_spare.give(std::move(*it));
            it = m_pinned.erase(it);
        }
        return S_OK;
    }

    OggMuxer &m_muxer;
    // The framing thread's: batches that a stream's held-back packet still lies in.
    std::vector<std::unique_ptr<Batch>> m_pinned;
    SparePool<std::unique_ptr<Batch>> m_spare;
    QueueThread<std::unique_ptr<Batch>> m_framer; // last: it starts once the rest is there
};

class OggMuxer::InputPin final : public BasePin, public IMemInputPin {
public:
    InputPin(OggMuxer *filter, int index)
        : BasePin(filter, PINDIR_INPUT, QStringLiteral("Input %1").arg(index))
        , m_filter(filter)
    {
    }
    HResult Receive(const MediaSample &sample) override { return m_filter->receive(this, sample); }
    HResult NewSegment(const SegmentInfo &segment) override { return m_filter->newSegment(this, segment); }
    HResult EndOfStream() override { return m_filter->endOfStream(this); }
    std::shared_ptr<const OggStreamFormat> format() const
    {
        return std::static_pointer_cast<const OggStreamFormat>(mediaType().format);
    }

protected:
    HResult checkConnection(const std::shared_ptr<IPin> &, const AM_MEDIA_TYPE &mt) override
    {
        if (mt.majortype != MajorType::OggPacket || !mt.format)
            return VFW_E_TYPE_NOT_ACCEPTED;
        auto f = std::static_pointer_cast<const OggStreamFormat>(mt.format);
        return f->row && f->row->canCut ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HResult completeConnect(const std::shared_ptr<IPin> &) override
    {
        m_filter->inputConnected();
        return S_OK;
    }

private:
    OggMuxer *m_filter;
};

class OggMuxer::OutputPin final : public BasePin, public IMediaSeeking {
public:
    explicit OutputPin(OggMuxer *filter)
        : BasePin(filter, PINDIR_OUTPUT, QStringLiteral("Output"))
        , m_filter(filter)
    {
    }
    HResult SetPositions(REFERENCE_TIME *current, unsigned currentFlags, REFERENCE_TIME *stop, unsigned stopFlags) override
    {
        if (!owner())
            return E_UNEXPECTED;
        return m_filter->setPositions(current, currentFlags, stop, stopFlags);
    }
    HResult GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) override
    {
        if (!owner())
            return E_UNEXPECTED;
        m_filter->positions(current, stop);
        return S_OK;
    }
    HResult GetCurrentPosition(REFERENCE_TIME *current) override
    {
        if (!current)
            return E_POINTER;
        if (!owner())
            return E_UNEXPECTED;
        *current = m_filter->currentPosition();
        return S_OK;
    }
    HResult GetStopPosition(REFERENCE_TIME *stop) override
    {
        if (!stop)
            return E_POINTER;
        return GetPositions(nullptr, stop);
    }
    HResult GetDuration(REFERENCE_TIME *duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!owner())
            return E_UNEXPECTED;
        return m_filter->upstreamDuration(duration);
    }

protected:
    HResult proposedMediaType(AM_MEDIA_TYPE *mt) override
    {
        mt->majortype = MajorType::Stream;
        return S_OK;
    }

private:
    OggMuxer *m_filter;
};

OggMuxer::OggMuxer()
    : m_output(std::make_shared<OutputPin>(this))
    , m_framingAfter(FramingThreadAfterBytes)
{
    inputConnected();
    addPin(m_output);
}

OggMuxer::~OggMuxer() = default;

void OggMuxer::inputConnected()
{
    // Keep exactly one free input pin.
    for (const auto &pin : m_inputs)
        if (!pin->isConnected())
            return;
    auto pin = std::make_shared<InputPin>(this, int(m_inputs.size()));
    m_inputs.push_back(pin);
    addPin(pin);
}

HResult OggMuxer::setPositions(REFERENCE_TIME *current, unsigned currentFlags, REFERENCE_TIME *stop, unsigned stopFlags)
{
    if ((currentFlags & 3) == AM_SEEKING_AbsolutePositioning) {
        if (!current)
            return E_POINTER;
        m_start = *current;
        m_position = *current;
    }
    if ((stopFlags & 3) == AM_SEEKING_AbsolutePositioning) {
        if (!stop)
            return E_POINTER;
        m_stop = *stop;
    }
    // The splitter does the seeking; every stream of it shares one range.
    HResult result = S_OK;
    for (const auto &pin : m_inputs) {
        std::shared_ptr<IMediaSeeking> upstream;
        if (auto peer = pin->connected(); peer && QueryInterface(peer, &upstream).succeeded()) {
            REFERENCE_TIME a = m_start;
            REFERENCE_TIME b = m_stop;
            const HResult hr = upstream->SetPositions(&a, AM_SEEKING_AbsolutePositioning, &b, AM_SEEKING_AbsolutePositioning);
            if (hr.failed() && result.succeeded())
                result = hr;
        }
    }
    return result;
}

void OggMuxer::positions(REFERENCE_TIME *current, REFERENCE_TIME *stop) const
{
    if (current)
        *current = m_start;
    if (stop)
        *stop = m_stop;
}

HResult OggMuxer::upstreamDuration(REFERENCE_TIME *duration)
{
    for (const auto &pin : m_inputs) {
        std::shared_ptr<IMediaSeeking> upstream;
        if (auto peer = pin->connected(); peer && QueryInterface(peer, &upstream).succeeded())
            return upstream->GetDuration(duration);
    }
    *duration = 0;
    return S_OK;
}

HResult OggMuxer::Pause()
{
    m_framing.reset();
    m_sealer.reset();
    m_batch.reset();
    m_receivedBytes = 0;
    m_endedPins.clear();
    m_sinkPin = m_output->connected();
    if (!m_sinkPin || QueryInterface(m_sinkPin, &m_sink).failed())
        return fail(VFW_E_NOT_CONNECTED, messageForHResult(VFW_E_NOT_CONNECTED));
    m_tracks.clear();
    for (const auto &pin : m_inputs)
        if (pin->isConnected())
            m_tracks.push_back(std::make_unique<Track>(pin->format()));
    if (m_tracks.empty())
        return fail(VFW_E_NOT_CONNECTED, messageForHResult(VFW_E_NOT_CONNECTED));
    m_headersWritten = false;
    m_early.clear();
    m_finished = false;
    m_position = m_start.load();
    m_queuedBytes = 0;
    return S_OK;
}

HResult OggMuxer::Read(const QString &name, QVariant *value)
{
    if (!value)
        return E_POINTER;
    if (name.compare(QLatin1String("Comments"), Qt::CaseInsensitive) == 0)
        *value = m_comments.set;
    else if (name.compare(QLatin1String("RemoveComments"), Qt::CaseInsensitive) == 0)
        *value = m_comments.remove;
    else
        return E_INVALIDARG;
    return S_OK;
}

HResult OggMuxer::Write(const QString &name, const QVariant &value)
{
    if (!value.canConvert<QStringList>())
        return E_INVALIDARG;
    if (name.compare(QLatin1String("Comments"), Qt::CaseInsensitive) == 0)
        m_comments.set = value.toStringList();
    else if (name.compare(QLatin1String("RemoveComments"), Qt::CaseInsensitive) == 0)
        m_comments.remove = value.toStringList();
    else
        return E_INVALIDARG;
    return S_OK;
}

HResult OggMuxer::Stop()
{
    // The framing thread writes into the tracks and the sealer, the sealer into the writer: they end first.
    m_framing.reset();
    m_sealer.reset();
    m_batch.reset();
    m_early.clear();
    m_tracks.clear();
    m_sink.reset();
    m_sinkPin.reset();
    return S_OK;
}

OggMuxer::Track *OggMuxer::trackOf(InputPin *pin)
{
    const auto format = pin->format();
    for (auto &t : m_tracks)
        if (t->format == format)
            return t.get();
    return nullptr;
}

HResult OggMuxer::write(const unsigned char *data, std::size_t size)
{
    MediaSample sample;
    sample.data = data;
    sample.size = size;
    return m_sink->Receive(sample);
}

// A framed page is sealed and written at once, or, on the framing thread, goes to the sealer.
HResult OggMuxer::writePage(const ogg_page &page)
{
    if (m_sealer)
        return m_sealer->add(page.header, std::size_t(page.header_len), page.body, std::size_t(page.body_len));
    ogg_page sealed = page;
    ogg_page_checksum_set(&sealed);
    if (HResult hr = write(page.header, std::size_t(page.header_len)); hr.failed())
        return hr;
    return write(page.body, std::size_t(page.body_len));
}

// All BOS pages first, each with the stream's first header alone; then the remaining headers, flushed so
// that no data packet shares a page with them (each on a page of its own for a kind that wants it). A stream
// that has ended already with nothing in the range ends on its last header page (endOfStream).
HResult OggMuxer::writeHeaders()
{
    m_headersWritten = true;
    if (!m_comments.isEmpty()) {
        for (auto &t : m_tracks) {
            const auto replace = t->format->row->replaceComments;
            if (replace && !replace(t->headers, m_comments))
                return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (auto &t : m_tracks) {
            const auto &headers = t->headers;
            const std::size_t from = pass == 0 ? 0 : 1;
            const std::size_t to = pass == 0 ? std::min<std::size_t>(1, headers.size()) : headers.size();
            for (std::size_t i = from; i < to; ++i) {
                t->framer.packetIn(reinterpret_cast<const unsigned char *>(headers[i].constData()),
                                   std::size_t(headers[i].size()), 0, t->headersOnly && i + 1 == headers.size());
                if (t->format->row->headerPagePerPacket)
                    if (HResult hr = flushHeaderPages(*t); hr.failed())
                        return hr;
            }
            if (HResult hr = flushHeaderPages(*t); hr.failed())
                return hr;
        }
    }
    return S_OK;
}

HResult OggMuxer::flushHeaderPages(Track &t)
{
    ogg_page page;
    while (t.framer.flush(&page))
        if (HResult hr = writePage(page); hr.failed())
            return hr;
    return S_OK;
}

HResult OggMuxer::newSegment(InputPin *pin, const SegmentInfo &segment)
{
    if (!m_framing)
        return applySegment(pin, segment);
    nextWork(WorkKind::Segment, pin).segment = segment;
    return S_OK;
}

HResult OggMuxer::applySegment(InputPin *pin, const SegmentInfo &segment)
{
    Track *t = trackOf(pin);
    if (!t)
        return VFW_E_WRONG_STATE;
    t->segment = segment;
    t->segmentSet = true;
    const OggStreamFormat &f = *t->format;
    if (const auto zero = streamGranule(f, segment.start))
        if (const auto rebased = Granule::sub(*zero, segment.granuleBase); rebased && *rebased > 0)
            t->zeroTime = f.row->granuleToTime(f, *rebased).value_or(0);
    if (!segment.headers.empty()) {
        // Headers are replaced only before any of them went out, by a kind that says it does so.
        Q_ASSERT(t->format->row->rewritesHeaders && !m_headersWritten);
        t->headers = segment.headers;
    }
    // Packets that came before the headers could go out are written now.
    return m_headersWritten || m_early.empty() || !headersReady() ? S_OK : startOutput();
}

// The headers can go out once every stream that gives the excerpt headers of its own has its segment. They go
// out with the first packet or once every stream has ended, not before: a stream that ends before any of its
// packets came ends on its last header page.
bool OggMuxer::headersReady() const
{
    return std::all_of(m_tracks.begin(), m_tracks.end(),
                       [](const auto &t) { return !t->format->row->rewritesHeaders || t->segmentSet; });
}

// Writes the headers, then what arrived before them, in the order it arrived.
HResult OggMuxer::startOutput()
{
    if (HResult hr = writeHeaders(); hr.failed())
        return hr;
    while (!m_early.empty()) {
        const Early early = std::move(m_early.front());
        m_early.pop_front();
        HResult hr = S_OK;
        if (early.endOfStream) {
            hr = finish(*early.track);
        } else {
            MediaSample sample;
            sample.data = early.bytes.data();
            sample.size = early.bytes.size();
            sample.granulePos = early.granulePos;
            sample.time = early.time;
            sample.syncPoint = early.syncPoint;
            sample.preroll = early.preroll;
            hr = take(*early.track, sample);
        }
        if (hr.failed())
            return hr;
    }
    return S_OK;
}

HResult OggMuxer::packetIn(Track &t, const unsigned char *data, std::size_t size, Granule::Position granule,
                           bool keyFrame, bool preroll, bool eos)
{
    // Nothing follows a stream's last packet, which carries the EOS flag.
    Q_ASSERT(!t.ended);
    // Positions below 0 or running backwards (a damaged input's end trim before its start, say) make a file
    // that decodes to nothing or wrongly: the excerpt is refused, never finished.
    if (granule && (*granule < 0 || (t.lastGranule && *granule < *t.lastGranule)))
        return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::invalidGranules(t.format->displayName()));
    if (granule)
        t.lastGranule = granule;
    const StreamKindRow &row = *t.format->row;
    const bool keyAlone = row.pageFlush == PageFlush::KeyFrameAlone && keyFrame;
    if (keyAlone)
        if (HResult hr = queuePages(t, true); hr.failed())
            return hr;
    t.framer.packetIn(data, size, granule ? row.toStored(*t.format, *granule, keyFrame, &t.storeState) : -1, eos);
    ++t.dataPackets;
    // Start trimming (Vorbis): the decoder drops the samples the first audio page's granule position does not
    // account for. The primer and the first packet that yields samples go alone on that page, whose granule
    // position then says where the excerpt starts inside that packet.
    bool flush = eos;
    if (!t.firstPageFlushed && !preroll && row.firstDataPageAlone) {
        t.firstPageFlushed = true;
        flush = true;
    }
    if (!flush && !t.firstPageFlushed && row.firstDataPageAlone)
        return S_OK;
    // A page spans at most PageSpan of its stream's time, so that the streams interleave finely however
    // small their packets are; a subtitle goes out on its own page as soon as it arrives.
    if (row.pageFlush == PageFlush::EveryPacket || keyAlone)
        flush = true;
    if (granule) {
        const auto now = row.granuleToTime(*t.format, *granule);
        if (!t.pageStartTime && now)
            t.pageStartTime = *now;
        else if (now && t.pageStartTime && Granule::subSaturated(*now, *t.pageStartTime) >= PageSpan)
            flush = true;
    }
    return queuePages(t, flush);
}

HResult OggMuxer::queuePages(Track &t, bool flush)
{
    ogg_page page;
    for (;;) {
        if (!(flush ? t.framer.flush(&page) : t.framer.pageOut(&page)))
            break;
        if (const auto time = t.format->row->pageTime(*t.format, ogg_page_granulepos(&page)))
            t.lastPageTime = Granule::subSaturated(*time, t.zeroTime);
        t.pageStartTime.reset();
        for (int n = ogg_page_packets(&page); n > 0 && !t.unpaged.empty(); --n)
            t.unpaged.pop_front();
        // Most pages are due at once: they go out from the framer's memory; only those that must wait are copied.
        Pending pending{&t, t.lastPageTime, &page};
        if (HResult hr = drain(false, &pending); hr.failed())
            return hr;
        if (pending.page) {
            Page queued;
            queued.time = t.lastPageTime;
            queued.headerBytes = std::size_t(page.header_len);
            queued.bytes.reserve(std::size_t(page.header_len + page.body_len));
            queued.bytes.insert(queued.bytes.end(), page.header, page.header + page.header_len);
            queued.bytes.insert(queued.bytes.end(), page.body, page.body + page.body_len);
            m_queuedBytes += queued.bytes.size();
            t.pages.push_back(std::move(queued));
        }
    }
    return drain(false);
}

// The earliest queued page goes out once no other stream can still bring an earlier one: each of them has a
// page queued already, or the packets it has that no page has ended yet, and those still to come (packets of
// a stream arrive in time order), are at least as late. A frame that fills pages of its own is framed only
// after later packets have arrived: its stream's latest packet alone would let another stream's page pass
// the page that ends the frame.
// Text streams are sparse: one without a page holds the others back only for TextLag, and until its end once
// the other streams have ended (a subtitle may be stored after the last pictures and sound of a short excerpt).
// A pending page counts as the last page of its stream's queue; the drain stops once it has gone out, so
// that the next page of that stream takes its place before anything else is decided.
HResult OggMuxer::drain(bool everything, Pending *pending)
{
    const std::size_t pendingBytes = pending ? std::size_t(pending->page->header_len + pending->page->body_len) : 0;
    auto hasPage = [&](const Track *t) { return !t->pages.empty() || (pending && pending->page && pending->track == t); };
    auto frontTime = [&](const Track *t) { return t->pages.empty() ? pending->time : t->pages.front().time; };
    for (;;) {
        Track *earliest = nullptr;
        REFERENCE_TIME time = 0;
        for (auto &t : m_tracks)
            if (hasPage(t.get()) && (!earliest || frontTime(t.get()) < time)) {
                earliest = t.get();
                time = frontTime(t.get());
            }
        if (!earliest)
            return S_OK;
        const std::size_t queued = m_queuedBytes + (pending && pending->page ? pendingBytes : 0);
        bool due = everything || queued > QueueLimitBytes;
        if (!due) {
            REFERENCE_TIME progress = std::numeric_limits<REFERENCE_TIME>::max();
            bool anyContinuous = false;
            for (const auto &t : m_tracks)
                if (!t->ended && t->format->row->continuous) {
                    progress = std::min(progress, t->latestTime);
                    anyContinuous = true;
                }
            due = true;
            for (const auto &t : m_tracks) {
                if (t.get() == earliest || t->ended || hasPage(t.get()))
                    continue;
                // A subtitle may be stored a little after the pictures of its time.
                const bool waiting = t->format->row->continuous
                    ? t->nextPageTimeBound() < time
                    : !anyContinuous || Granule::subSaturated(progress, TextLag) < time;
                if (waiting) {
                    due = false;
                    break;
                }
            }
        }
        if (!due)
            return S_OK;
        if (earliest->pages.empty()) {
            const ogg_page *page = pending->page;
            pending->page = nullptr;
            return writePage(*page);
        }
        Page page = std::move(earliest->pages.front());
        earliest->pages.pop_front();
        m_queuedBytes -= page.bytes.size();
        unsigned char *bytes = page.bytes.data();
        if (HResult hr = writePage({bytes, long(page.headerBytes), bytes + page.headerBytes,
                                    long(page.bytes.size() - page.headerBytes)});
            hr.failed())
            return hr;
    }
}

HResult OggMuxer::receive(InputPin *pin, const MediaSample &sample)
{
    // Once the headers are out and the excerpt proves long, framing and sealing go on on a thread of their own.
    if (!m_framing && m_headersWritten && m_receivedBytes >= m_framingAfter) {
        m_sealer = std::make_unique<OggPageSealer>([this](const unsigned char *data, std::size_t size) { return write(data, size); },
                                                   stopToken());
        m_framing = std::make_unique<FramingThread>(*this, stopToken());
        m_batch = std::make_unique<Batch>();
    }
    m_receivedBytes += sample.size;
    if (!m_framing)
        return receivePacket(pin, sample, nullptr);
    Work &work = nextWork(WorkKind::Packet, pin);
    work.offset = m_batch->bytes.size();
    work.sample = sample;
    work.sample.data = nullptr;
    m_batch->bytes.insert(m_batch->bytes.end(), sample.data, sample.data + sample.size);
    return m_batch->bytes.size() >= BatchBytes ? handBatch() : S_OK;
}

OggMuxer::Work &OggMuxer::nextWork(WorkKind kind, InputPin *pin)
{
    if (m_batch->used == m_batch->items.size())
        m_batch->items.emplace_back();
    Work &work = m_batch->items[m_batch->used++];
    work.kind = kind;
    work.pin = pin;
    return work;
}

// A failure of the framing thread, or a stop, is the answer to every later call.
HResult OggMuxer::handBatch()
{
    if (m_batch->used == 0 || m_framing->hand(m_batch))
        return S_OK;
    return m_framing->abandon();
}

HResult OggMuxer::process(const Batch &batch, Work &work)
{
    switch (work.kind) {
    case WorkKind::Segment:
        return applySegment(work.pin, work.segment);
    case WorkKind::Packet:
        work.sample.data = batch.bytes.data() + work.offset;
        return receivePacket(work.pin, work.sample, &batch);
    case WorkKind::End:
        return endStream(work.pin);
    }
    return E_UNEXPECTED;
}

HResult OggMuxer::receivePacket(InputPin *pin, const MediaSample &sample, const Batch *batch)
{
    Track *t = trackOf(pin);
    if (!t || t->ended)
        return VFW_E_WRONG_STATE;
    // The segment says how to rebase the samples that follow it.
    Q_ASSERT(t->segmentSet);
    if (!m_headersWritten) {
        if (!headersReady()) {
            m_early.push_back({t, false, std::vector<unsigned char>(sample.data, sample.data + sample.size),
                               sample.granulePos, sample.time, sample.syncPoint, sample.preroll});
            return S_OK;
        }
        if (HResult hr = startOutput(); hr.failed())
            return hr;
    }
    return take(*t, sample, batch);
}

bool OggMuxer::holdsInto(const Batch *batch) const
{
    return std::any_of(m_tracks.begin(), m_tracks.end(), [batch](const auto &t) { return t->holding && t->heldBatch == batch; });
}

// A packet in a batch of the framing thread is held where it lies; any other is copied.
HResult OggMuxer::take(Track &track, const MediaSample &sample, const Batch *batch)
{
    Track *t = &track;
    if (sample.time && *sample.time >= 0) {
        t->latestTime = std::max(t->latestTime, Granule::subSaturated(*sample.time, t->segment.start));
        const REFERENCE_TIME low = m_start;
        const REFERENCE_TIME progress = std::clamp(*sample.time, low, std::max<REFERENCE_TIME>(low, m_stop));
        if (progress > m_position)
            m_position = progress;
    }
    t->unpaged.push_back(sample.time ? Granule::subSaturated(*sample.time, t->segment.start) : t->latestTime);
    // One packet is held back: only at the end of the stream is it known which packet is the last, and the
    // last one carries the EOS flag and the end trim.
    if (t->holding)
        if (HResult hr = packetIn(*t, t->heldData, t->heldSize, t->heldGranule, t->heldKey, t->heldPreroll, false);
            hr.failed())
            return hr;
    Granule::Position granule;
    if (sample.granulePos) {
        const auto rebased = Granule::sub(*sample.granulePos, t->segment.granuleBase);
        if (!rebased)
            return failStreaming(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
        // A primer may lie before the excerpt's start; no page ends on it alone, so its value is never written.
        // The row gives the rebased position the form a page stores (packetIn).
        granule = std::max<std::int64_t>(0, *rebased);
    }
    if (batch) {
        t->heldData = sample.data;
    } else {
        t->heldStorage.assign(sample.data, sample.data + sample.size);
        t->heldData = t->heldStorage.data();
    }
    t->heldSize = sample.size;
    t->heldBatch = batch;
    t->heldGranule = granule;
    t->heldPreroll = sample.preroll;
    t->heldKey = sample.syncPoint;
    t->holding = true;
    return S_OK;
}

HResult OggMuxer::endOfStream(InputPin *pin)
{
    if (std::find(m_endedPins.begin(), m_endedPins.end(), pin) == m_endedPins.end())
        m_endedPins.push_back(pin);
    if (!m_framing)
        return endStream(pin);
    nextWork(WorkKind::End, pin);
    // The excerpt is complete (or failed) when the last stream's end returns: the graph's end follows it.
    if (m_endedPins.size() < m_tracks.size())
        return S_OK;
    if (HResult hr = handBatch(); hr.failed())
        return hr;
    return m_framing->finish();
}

HResult OggMuxer::endStream(InputPin *pin)
{
    Track *t = trackOf(pin);
    if (!t)
        return VFW_E_WRONG_STATE;
    if (t->ended)
        return S_OK;
    Q_ASSERT(t->segmentSet);
    if (!m_headersWritten) {
        const bool anyEarly
            = std::any_of(m_early.begin(), m_early.end(), [t](const Early &e) { return e.track == t; });
        if (!anyEarly && !t->headers.empty()) {
            // Nothing of this stream lies in the range: its last header packet ends it. A data page of no
            // samples would carry granule position 0, which Vorbis does not allow outside the headers.
            t->headersOnly = true;
            t->ended = true;
            if (!allEnded())
                return S_OK;
            // Every stream has its segment now; what the others sent before is replayed behind the headers.
            if (HResult hr = startOutput(); hr.failed())
                return hr;
            return m_finished ? S_OK : complete();
        }
        if (!headersReady()) {
            m_early.push_back({t, true, {}, std::nullopt, std::nullopt, false, false});
            return S_OK;
        }
        if (HResult hr = startOutput(); hr.failed())
            return hr;
    }
    return finish(*t);
}

HResult OggMuxer::finish(Track &track)
{
    Track *t = &track;
    HResult hr = S_OK;
    if (t->holding) {
        Granule::Position granule = t->heldGranule;
        // End trimming: the last page's granule position says where the excerpt ends inside its last packet.
        if (t->segment.granuleEnd && granule) {
            if (const auto end = Granule::sub(*t->segment.granuleEnd, t->segment.granuleBase))
                granule = std::min(*granule, *end);
        }
        hr = packetIn(*t, t->heldData, t->heldSize, granule, t->heldKey, t->heldPreroll, true);
        t->holding = false;
    } else {
        // Nothing of this stream lies in the range; it is still in the excerpt, ended by an empty packet (for
        // OGM a data packet without payload).
        static const unsigned char empty[1] = {0};
        const std::size_t bytes = std::size_t(t->format->row->emptyPacketBytes);
        Q_ASSERT(bytes <= sizeof empty);
        hr = packetIn(*t, empty, bytes, 0, false, false, true);
    }
    if (hr.failed())
        return hr;
    t->ended = true;
    return allEnded() ? complete() : drain(false);
}

bool OggMuxer::allEnded() const
{
    return std::all_of(m_tracks.begin(), m_tracks.end(), [](const auto &x) { return x->ended; });
}

HResult OggMuxer::complete()
{
    if (HResult hr = drain(true); hr.failed())
        return hr;
    if (m_sealer) {
        const HResult hr = m_sealer->finish();
        m_sealer.reset();
        if (hr.failed())
            return hr;
    }
    m_finished = true;
    // Whoever takes EC_COMPLETE (queued by the writer once the file is closed) reads the end position.
    m_position = std::max<REFERENCE_TIME>(m_position, m_stop.load());
    return m_sinkPin->EndOfStream();
}
