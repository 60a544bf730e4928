// FLAC in Ogg, exact bit for bit. With the range's start T and end E: s0 = base + floor(T * rate / 10^7),
// s1 = base + floor(E * rate / 10^7); a frame holds samples [g - d, g) (g its granule position, d its block
// size). Frames wholly inside [s0, s1) are copied; the samples of [s0, s1) in the frames that hold s0 and s1
// are decoded and encoded again as frames of their own (lossless: libFLAC's encoder checks its own output).
// Every frame of the excerpt is numbered from 0 with the variable block-size strategy, its checksums computed
// again. A block under 16 samples may only end a stream: a start part that short takes the next frame's
// samples with it.
//
// STREAMINFO goes out before the first frame and must describe the excerpt: its total, block and frame size
// limits and MD5 signature. plan() therefore reads the range once through the search's pages, choosing the
// same frames as the cut will and decoding them for the signature; the cut then checks that it delivers what
// the headers promised (an input that changed in between is damage, never a wrong header).

#include "core/MediaTime.h"
#include "core/Texts.h"
#include "cut/filters/OggPageIterator.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/CutStrategy.h"
#include "cut/ogg/FlacFrames.h"

#include <QCryptographicHash>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {
constexpr int MinBlock = 16;

// Chooses the excerpt's frames from the input's frames of [s0, s1), in order, and hands each on: a copied
// frame renumbered, or samples encoded again (then with those samples).
class FrameChooser {
public:
    using Emit = std::function<HResult(const QByteArray &frame, std::int64_t start, std::int64_t duration,
                                       const std::int32_t *samples)>;

    FrameChooser(const OggStreamFormat &format, std::int64_t s0, std::int64_t s1, CutSite *site, Emit handOn)
        : m_format(format)
        , m_info(*format.flac)
        , m_s0(s0)
        , m_s1(s1)
        , m_site(site)
        , m_emit(std::move(handOn))
    {
    }

    bool done() const { return m_done; }
    bool holding() const { return !m_pending.empty(); }
    bool inRange() const { return m_inRange; }

    HResult frame(const CutPacket &p)
    {
        if (m_done)
            return S_OK;
        const std::int64_t frameEnd = p.granule;
        const std::int64_t frameStart = p.granule - p.duration;
        if (frameEnd <= m_s0)
            return S_OK;
        if (p.duration <= 0 || p.duration > m_info.maxBlockSize)
            return damaged();
        // The frame that holds the start must be the first one read inside the range.
        if (!m_inRange && frameStart > m_s0)
            return damaged();
        m_inRange = true;
        const std::int64_t from = std::max(m_s0, frameStart);
        const std::int64_t to = std::min(m_s1, frameEnd);
        const auto *data = p.data;
        const auto bytes = std::size_t(p.bytes);
        // A part kept back goes out as soon as a frame follows it: it is not the excerpt's last block.
        if (pendingFrames() >= MinBlock)
            if (HResult hr = flush(); hr.failed())
                return hr;
        if (m_pending.empty() && from == frameStart && to == frameEnd) {
            const auto header = parseFlacFrameHeader(data, bytes);
            const auto frame = renumberFlacFrame(data, bytes, std::uint64_t(frameStart - m_s0));
            if (!header || header->blockSize != p.duration || !frame)
                return damaged();
            if (HResult hr = m_emit(*frame, frameStart - m_s0, p.duration, nullptr); hr.failed())
                return hr;
        } else {
            const auto samples = decodeFlacFrame(m_format.headers.front(), data, bytes);
            const auto channels = std::size_t(m_info.channels);
            if (!samples || samples->size() != std::size_t(p.duration) * channels)
                return damaged();
            if (m_pending.empty())
                m_pendingStart = from - m_s0;
            m_pending.insert(m_pending.end(), samples->begin() + std::ptrdiff_t(std::size_t(from - frameStart) * channels),
                             samples->begin() + std::ptrdiff_t(std::size_t(to - frameStart) * channels));
        }
        if (frameEnd >= m_s1)
            return finish();
        return S_OK;
    }

    // The stream (or the range) ends: what is kept back goes out as the last block.
    HResult finish()
    {
        m_done = true;
        return flush();
    }

    HResult damaged()
    {
        m_done = true;
        return m_site ? m_site->fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged()) : VFW_E_INVALID_FILE_FORMAT;
    }

private:
    std::int64_t pendingFrames() const { return std::int64_t(m_pending.size()) / m_info.channels; }

    // The samples kept back as frames of at most the input's largest block, each but the stream's last at
    // least MinBlock long (there are then more samples than that).
    HResult flush()
    {
        const std::int64_t n = pendingFrames();
        if (n == 0)
            return S_OK;
        const std::int64_t maxBlock = m_info.maxBlockSize;
        const std::int64_t count = (n + maxBlock - 1) / maxBlock;
        std::int64_t at = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t size = n / count + (i < n % count ? 1 : 0);
            const std::int32_t *samples = m_pending.data() + std::size_t(at) * std::size_t(m_info.channels);
            const auto frame = encodeFlacFrame(m_info, samples, int(size), std::uint64_t(m_pendingStart + at));
            if (!frame)
                return m_site ? m_site->fail(E_FAIL, messageForHResult(E_FAIL)) : E_FAIL;
            if (HResult hr = m_emit(*frame, m_pendingStart + at, size, samples); hr.failed())
                return hr;
            at += size;
        }
        m_pending.clear();
        return S_OK;
    }

    const OggStreamFormat &m_format;
    const FlacStreamInfo &m_info;
    std::int64_t m_s0;
    std::int64_t m_s1;
    CutSite *m_site;
    Emit m_emit;
    bool m_inRange = false;
    bool m_done = false;
    std::vector<std::int32_t> m_pending; // interleaved samples to be encoded again
    std::int64_t m_pendingStart = 0;     // of the first of them, output numbering
};

// What the excerpt's frames add up to, frame by frame in output order.
class FactsCollector {
public:
    explicit FactsCollector(const FlacStreamInfo &info)
        : m_info(info)
        , m_md5(QCryptographicHash::Md5)
    {
    }

    void add(const QByteArray &frame, std::int64_t duration, const std::int32_t *samples)
    {
        // The minimum block size leaves out the stream's last block: a block counts once another follows.
        if (m_lastBlock)
            m_minBlock = std::min(m_minBlock, *m_lastBlock);
        m_lastBlock = duration;
        m_maxBlock = std::max(m_maxBlock, duration);
        m_minFrame = std::min<std::int64_t>(m_minFrame, frame.size());
        m_maxFrame = std::max<std::int64_t>(m_maxFrame, frame.size());
        m_total += duration;
        // The signature covers the samples as little-endian integers of whole bytes, channels interleaved.
        const int bytesPerSample = (m_info.bitsPerSample + 7) / 8;
        const std::size_t count = std::size_t(duration) * std::size_t(m_info.channels);
        QByteArray packed(qsizetype(count) * bytesPerSample, Qt::Uninitialized);
        char *out = packed.data();
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint32_t>(samples[i]);
            for (int b = 0; b < bytesPerSample; ++b)
                *out++ = char((v >> (8 * b)) & 0xFF);
        }
        m_md5.addData(packed);
    }

    FlacExcerptFacts facts()
    {
        FlacExcerptFacts f;
        f.totalSamples = m_total;
        if (m_total == 0) {
            // No frame: the input's block limits stand, sizes and signature are unknown.
            f.minBlockSize = std::max(MinBlock, m_info.minBlockSize);
            f.maxBlockSize = std::max(f.minBlockSize, m_info.maxBlockSize);
            return f;
        }
        const std::int64_t minBlock = m_minBlock == INT64_MAX ? m_maxBlock : m_minBlock;
        f.minBlockSize = int(std::max<std::int64_t>(MinBlock, minBlock));
        f.maxBlockSize = int(std::max<std::int64_t>(f.minBlockSize, m_maxBlock));
        f.minFrameSize = int(m_minFrame);
        f.maxFrameSize = int(m_maxFrame);
        f.md5 = m_md5.result();
        return f;
    }

private:
    const FlacStreamInfo &m_info;
    QCryptographicHash m_md5;
    std::optional<std::int64_t> m_lastBlock;
    std::int64_t m_minBlock = INT64_MAX;
    std::int64_t m_maxBlock = 0;
    std::int64_t m_minFrame = INT64_MAX;
    std::int64_t m_maxFrame = 0;
    std::int64_t m_total = 0;
};

class FlacCut final : public CutStrategy {
public:
    using CutStrategy::CutStrategy;

    HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::optional<std::int64_t> *readFrom) override
    {
        // The site stays for the whole cut: packet() reports damage through it.
        m_site = &site;
        readFrom->reset();
        Q_ASSERT(format().flac);
        const auto a0 = streamGranule(format(), start);
        const auto a1 = streamGranule(format(), end);
        if (!a0 || !a1)
            return site.fail(E_INVALIDARG, Texts::emptySelection());
        m_s0 = *a0;
        m_s1 = *a1;
        m_startGranule = m_s0;
        if (m_stream.last && m_s0 >= m_stream.last->granule) {
            m_phase = Phase::Done;
            return makeHeaders(FactsCollector(*format().flac).facts());
        }
        // Frames end on or before the page found; the frame holding s0 is the first to end after it.
        OggPageSearch::Found found;
        if (HResult hr = search.lastPageAtOrBefore(m_stream, m_s0, &found); hr.failed())
            return hr;
        if (HResult hr = survey(search.pages(), found.offset); hr.failed())
            return hr;
        *readFrom = found.offset;
        m_chooser.emplace(format(), m_s0, m_s1, m_site,
                          [this](const QByteArray &frame, std::int64_t at, std::int64_t duration, const std::int32_t *) {
                              return deliver(frame, at, duration);
                          });
        return S_OK;
    }

    HResult packet(const CutPacket &p, CutOutput &out) override
    {
        if (m_phase == Phase::Done || !m_chooser)
            return S_OK;
        m_out = &out;
        const HResult hr = m_chooser->frame(p);
        m_phase = m_chooser->done() ? Phase::Done : m_chooser->holding() ? Phase::Holding : Phase::Running;
        return hr;
    }

    HResult end(CutOutput &out) override
    {
        m_out = &out;
        HResult hr = m_chooser && !m_chooser->done() ? m_chooser->finish() : S_OK;
        m_phase = Phase::Done;
        if (hr.succeeded() && !m_started)
            hr = startSegment();
        // The headers promised exactly this much.
        if (hr.succeeded() && m_written != m_facts.totalSamples)
            return m_site ? m_site->fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged()) : VFW_E_INVALID_FILE_FORMAT;
        return hr;
    }

private:
    // Reads the range as the cut will, for the facts STREAMINFO gives of the excerpt.
    HResult survey(OggPageIterator &pages, std::int64_t from)
    {
        FactsCollector collector(*format().flac);
        FrameChooser chooser(format(), m_s0, m_s1, m_site,
                             [&](const QByteArray &frame, std::int64_t, std::int64_t duration, const std::int32_t *samples) {
                                 std::optional<std::vector<std::int32_t>> decoded;
                                 if (!samples) {
                                     decoded = decodeFlacFrame(format().headers.front(),
                                                               reinterpret_cast<const unsigned char *>(frame.constData()),
                                                               std::size_t(frame.size()));
                                     if (!decoded)
                                         return chooser.damaged();
                                     samples = decoded->data();
                                 }
                                 collector.add(frame, duration, samples);
                                 return HResult(S_OK);
                             });
        PagePackets packets(format());
        pages.seek(from);
        while (!chooser.done()) {
            const auto page = pages.next();
            if (!page)
                break;
            if (page->serial() != format().serial)
                continue;
            packets.pageIn(page->page);
            const Granule::Position granule = page->granule();
            if (!packets.packets().empty()) {
                const bool firstPage = m_stream.first && page->offset == m_stream.first->offset;
                if (!granule || !packets.assignGranules(*granule, page->eos(), firstPage))
                    return pages.fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamagedAt(page->offset));
            }
            // Pages missing inside the range, or before it where the frames after them start past its start
            // (page numbers or granule positions that jump), leave the excerpt short: it is refused, and says where.
            const bool startsInGap = !packets.packets().empty()
                && packets.packets().front().granule - packets.packets().front().duration > m_s0;
            if (packets.hole() && (chooser.inRange() || chooser.holding() || startsInGap)) {
                const auto time = granule ? streamTime(format(), *granule) : std::nullopt;
                return pages.fail(VFW_E_INVALID_FILE_FORMAT,
                                  Texts::pagesMissingAt(FormatMediaTime(time.value_or(0)), page->offset));
            }
            if (!packets.packets().empty()) {
                for (const CutPacket &p : packets.packets()) {
                    if (HResult hr = chooser.frame(p); hr.failed())
                        return hr;
                    if (chooser.done())
                        break;
                }
            }
            if (page->eos())
                break;
        }
        // On a stop the cut reads nothing more either.
        if (pages.result().failed() || pages.stopped())
            return pages.result();
        if (!chooser.done())
            if (HResult hr = chooser.finish(); hr.failed())
                return hr;
        return makeHeaders(collector.facts());
    }

    HResult makeHeaders(const FlacExcerptFacts &facts)
    {
        m_facts = facts;
        const auto headers = flacExcerptHeaders(format().headers, facts);
        if (!headers)
            return m_site->fail(VFW_E_INVALID_FILE_FORMAT, Texts::inputDamaged());
        m_headers = *headers;
        return S_OK;
    }

    HResult startSegment()
    {
        m_started = true;
        return m_out->startSegment(m_s0, m_s1, std::move(m_headers));
    }

    HResult deliver(const QByteArray &frame, std::int64_t start, std::int64_t duration)
    {
        // Each frame is as the survey found it, or the headers would not hold.
        if (start != m_written || frame.size() < m_facts.minFrameSize || frame.size() > m_facts.maxFrameSize
            || m_written + duration > m_facts.totalSamples)
            return m_chooser->damaged();
        if (!m_started)
            if (HResult hr = startSegment(); hr.failed())
                return hr;
        m_written += duration;
        return m_out->deliver(reinterpret_cast<const unsigned char *>(frame.constData()), std::size_t(frame.size()),
                              m_s0 + start + duration, duration, false);
    }

    CutSite *m_site = nullptr;
    CutOutput *m_out = nullptr;
    std::int64_t m_s0 = 0;
    std::int64_t m_s1 = 0;
    FlacExcerptFacts m_facts;
    std::vector<QByteArray> m_headers;
    std::optional<FrameChooser> m_chooser;
    bool m_started = false;
    std::int64_t m_written = 0; // samples delivered
};
} // namespace

std::unique_ptr<CutStrategy> makeFlacCut(const OggStreamInfo &stream)
{
    return std::make_unique<FlacCut>(stream);
}
