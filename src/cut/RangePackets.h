#pragma once

// The data packets of one audio stream of a file from a page on, each numbered with the samples it yields in the
// stream's granule numbering (as the cut numbers them, PagePackets), and the decoding of a range of samples from
// them: what the decoding checks of an excerpt read (Vorbis, Opus, FLAC).

#include "cut/OggFileScan.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct RangePacket {
    const unsigned char *data = nullptr; // valid during the call only
    long bytes = 0;
    std::int64_t first = 0;    // the number of the packet's first sample
    std::int64_t duration = 0; // the samples it decodes to
    std::int64_t end = 0;      // one past its last sample that is kept: first + duration, less at the end trimming
};

// Reads stream `format` from the page at `offset` on (found with pageAtOrBefore) and hands each data packet to
// `sink` until it returns false or the stream ends. The packets of the first page read are numbered back from
// its granule position, those after it on from there; the end-of-stream page's granule position trims what
// lies beyond it. False when the pages cannot be read, or a page of the stream is missing or damaged after
// the first one read.
bool readRangePackets(OggFilePages &pages, const ScannedFile &file, const OggStreamFormat &format, std::int64_t offset,
                      const std::function<bool(const RangePacket &)> &sink);

// Samples [from, from + count) of the stream (interleaved, `channels` to a sample; fewer at its end), decoded by
// `decode` from the packet that holds from - preRoll on: reading starts at the last page at or before it, found
// by bisection, and the packets wholly before it are skipped. `decode` appends the samples a packet yields
// (false when it cannot be decoded): its whole duration, or the last part of it (Vorbis: nothing for the first
// packet a decoder takes, whose window only primes the next). Nothing when the stream cannot be read, a packet
// not decoded, or a sample of the range was not yielded.
template <typename Sample>
std::optional<std::vector<Sample>>
decodeRange(OggFilePages &pages, const ScannedFile &file, const OggStreamFormat &format, std::int64_t from,
            std::int64_t count, std::int64_t preRoll, int channels,
            const std::function<bool(const RangePacket &, std::vector<Sample> &)> &decode)
{
    const std::int64_t rollFrom = from - preRoll;
    const std::int64_t to = from + count;
    std::vector<Sample> out;
    out.reserve(std::size_t(std::max<std::int64_t>(count, 0)) * std::size_t(channels));
    std::vector<Sample> decoded;
    bool ok = true;
    const auto sink = [&](const RangePacket &p) {
        if (p.first >= to)
            return false;
        if (p.first + p.duration <= rollFrom)
            return true;
        decoded.clear();
        if (!decode(p, decoded) || decoded.size() % std::size_t(channels) != 0
            || std::int64_t(decoded.size()) / channels > p.duration) {
            ok = false;
            return false;
        }
        const std::int64_t n = std::int64_t(decoded.size()) / channels;
        const std::int64_t first = p.first + p.duration - n;
        const std::int64_t begin = std::max(from, first);
        const std::int64_t end = std::min(to, p.end);
        // What the range needs of this packet must be there, and the range must run on without a gap.
        if (end > begin && (std::int64_t(out.size()) != (begin - from) * channels)) {
            ok = false;
            return false;
        }
        if (end > begin)
            out.insert(out.end(), decoded.begin() + std::ptrdiff_t((begin - first) * channels),
                       decoded.begin() + std::ptrdiff_t((end - first) * channels));
        return p.end < to;
    };
    const std::int64_t offset = pageAtOrBefore(pages, file, format.serial, rollFrom);
    if (!readRangePackets(pages, file, format, offset, sink) || !ok)
        return std::nullopt;
    return out;
}
