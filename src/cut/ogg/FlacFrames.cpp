/*
 * Parses and rebuilds FLAC headers bit by bit and runs libFLAC over one frame at a time in memory.
 * Frame work starts in parseFlacFrameHeader, whose field boundaries let flacFrameIntact place the
 * two checksums and renumberFlacFrame swap the coded number. Decoding renumbers a frame before
 * libFLAC sees it, while encoding renumbers what libFLAC produced. flacExcerptHeaders edits a copy
 * of the header packets with the same bit helpers that parse them. Bad input or a codec failure
 * comes back as an empty optional, and nothing but constants is shared between calls.
 */
#include "cut/ogg/FlacFrames.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {
// The first packet: 0x7F "FLAC" (5), version (2), header count (2), "fLaC" (4), STREAMINFO's block header (4)
// and body (34).
constexpr std::size_t CountOffset = 7;
// The offsets follow from the field sizes: 5 + 2 + 2 + 4 = 13, plus the 4-byte block header gives
// 17, plus the 34-byte body gives 51.
constexpr std::size_t StreamInfoHeader = 13;
constexpr std::size_t StreamInfoBody = 17;
constexpr std::size_t FirstPacketBytes = 51;
constexpr int SeekTable = 3;
// Type 127 with the last-block flag is 0xFF, the first byte of a frame sync, so a block of this
// type could be taken for a frame.
constexpr int InvalidBlockType = 127;

// Bits count from the top bit of p[0], most significant first, and a field may start and end
// inside a byte. The caller makes sure the bytes are there; at most 64 bits fit the result.
std::uint64_t readBits(const unsigned char *p, int firstBit, int bits)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bits; ++i) {
        const int bit = firstBit + i;
        v = (v << 1) | ((p[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

// The counterpart of readBits. Bits outside the field keep their value, which matters where fields
// share a byte: the 36-bit total at bit 108 starts in the low half of byte 13, whose high half
// belongs to the sample size. Bits of value above the field's width are dropped.
void writeBits(unsigned char *p, int firstBit, int bits, std::uint64_t value)
{
    for (int i = 0; i < bits; ++i) {
        const int bit = firstBit + i;
        const auto mask = static_cast<unsigned char>(1u << (7 - bit % 8));
        if ((value >> (bits - 1 - i)) & 1)
            p[bit / 8] = static_cast<unsigned char>(p[bit / 8] | mask);
        else
            p[bit / 8] = static_cast<unsigned char>(p[bit / 8] & ~mask);
    }
}

// The frame number or sample number of a frame header, coded as UTF-8 extended to 36 bits.
QByteArray codeNumber(std::uint64_t v)
{
    QByteArray out;
    if (v < 0x80) {
        out.append(char(v));
        return out;
    }
    // n bytes carry 5n + 1 bits for n from 2 to 7: 11, 16, 21, 26, 31, 36. For 4096, 2 bytes stop
    // at 2047, so n becomes 3.
    int n = 2;
    while (n < 7 && v >= (std::uint64_t(1) << (5 * n + 1)))
        ++n;
    // The lead byte has n ones and then a zero, followed by the top bits of v; the other bytes
    // carry 6 bits each. 4096 gives E1 80 80. With n = 7 the lead is 0xFE and carries no bits of
    // the number, so v must be below 2^36.
    const auto lead = static_cast<unsigned char>((0xFF00u >> n) & 0xFF);
    out.append(char(lead | (v >> (6 * (n - 1)))));
    for (int k = n - 2; k >= 0; --k)
        out.append(char(0x80 | ((v >> (6 * k)) & 0x3F)));
    return out;
}

// Makes a C release function part of the pointer's type, so that each early return after a codec
// is created still releases it.
template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, Deleter<FLAC__StreamDecoder, FLAC__stream_decoder_delete>>;
using Encoder = std::unique_ptr<FLAC__StreamEncoder, Deleter<FLAC__StreamEncoder, FLAC__stream_encoder_delete>>;

// Passed to the libFLAC callbacks as their client pointer. read is the position in input, and
// channels must be set before decoding starts because decodeWrite compares each frame with it.
struct DecodeState {
    QByteArray input;
    std::size_t read = 0;
    int channels = 0;
    std::vector<std::int32_t> samples;
    int blocks = 0;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus decodeRead(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client)
{
    auto *s = static_cast<DecodeState *>(client);
    const std::size_t left = std::size_t(s->input.size()) - s->read;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // *bytes comes in as the room in libFLAC's buffer and goes out as the number of bytes put
    // there, so a long input is handed over in several calls.
    const std::size_t n = std::min(left, *bytes);
    std::memcpy(buffer, s->input.constData() + s->read, n);
    s->read += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus decodeWrite(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                           const FLAC__int32 *const buffer[], void *client)
{
    auto *s = static_cast<DecodeState *>(client);
    // The frame header has its own channel count. If it differs from STREAMINFO's, the loop below
    // could index channel buffers that do not exist, so decoding stops here.
    if (int(frame->header.channels) != s->channels) {
        s->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    ++s->blocks;
    const unsigned n = frame->header.blocksize;
    // libFLAC delivers one array per channel; the loops interleave them, so stereo becomes left 0,
    // right 0, left 1, right 1.
    for (unsigned i = 0; i < n; ++i)
        for (int c = 0; c < s->channels; ++c)
            s->samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC resynchronises after such an error and carries on, and may still report success at the
// end. The flag keeps the error until decodeFlacFrame looks at it.
void decodeError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client)
{
    static_cast<DecodeState *>(client)->failed = true;
}

struct EncodeState {
    std::vector<QByteArray> frames;
};

FLAC__StreamEncoderWriteStatus encodeWrite(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t samples, uint32_t, void *client)
{
    // STREAMINFO and the "fLaC" marker come with no samples; each frame comes in one call.
    if (samples > 0)
        static_cast<EncodeState *>(client)->frames.emplace_back(reinterpret_cast<const char *>(buffer), qsizetype(bytes));
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
} // namespace

std::optional<FlacStreamInfo> parseOggFlacFirstPacket(const unsigned char *p, std::size_t size)
{
    // The size test comes first, so the later reads stay inside the packet. Only the major
    // version, p[5], has to match. The mask removes the last-block flag, leaving type 0,
    // STREAMINFO, whose length must be 34.
    if (size < FirstPacketBytes || p[0] != 0x7F || std::memcmp(p + 1, "FLAC", 4) != 0 || p[5] != 1
        || std::memcmp(p + 9, "fLaC", 4) != 0 || (p[StreamInfoHeader] & 0x7F) != 0
        || readBits(p + StreamInfoHeader + 1, 0, 24) != 34)
        return std::nullopt;
    const unsigned char *b = p + StreamInfoBody;
    FlacStreamInfo info;
    info.headerPackets = int(readBits(p + CountOffset, 0, 16));
    info.lastBlock = (p[StreamInfoHeader] & 0x80) != 0;
    info.minBlockSize = int(readBits(b, 0, 16));
    info.maxBlockSize = int(readBits(b, 16, 16));
    info.sampleRate = int(readBits(b, 80, 20));
    // Channels and bits per sample are stored less one. 44100 Hz, stereo, 16 bits is 0A C4 42 F0
    // from byte 10: 20 bits of rate, 001 for 2 channels, 01111 for 16 bits, then the top 4 bits of
    // the total.
    info.channels = int(readBits(b, 100, 3)) + 1;
    info.bitsPerSample = int(readBits(b, 103, 5)) + 1;
    info.totalSamples = std::int64_t(readBits(b, 108, 36));
    if (info.sampleRate == 0 || info.maxBlockSize < 16 || info.minBlockSize > info.maxBlockSize
        || info.bitsPerSample < 4)
        return std::nullopt;
    return info;
}

bool isFlacFrame(const unsigned char *data, std::size_t size)
{
    // The lowest bit of the second byte is the block-size strategy, so both FF F8 (fixed) and FF
    // F9 (variable) pass.
    return size >= 2 && data[0] == 0xFF && (data[1] & 0xFE) == 0xF8;
}

std::optional<FlacFrameHeader> parseFlacFrameHeader(const unsigned char *p, std::size_t size)
{
    // Six bytes is the shortest header: four fixed bytes, a one-byte number and the CRC-8.
    if (size < 6 || !isFlacFrame(p, size))
        return std::nullopt;
    FlacFrameHeader h;
    h.variableBlockSize = (p[1] & 1) != 0;
    const int blockCode = p[2] >> 4;
    const int rateCode = p[2] & 0x0F;
    const int channelCode = p[3] >> 4;
    // Rejects reserved or invalid codes: block size 0, rate 15, channel assignments above 10,
    // sample size 3, and a set reserved bit at the end.
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || ((p[3] >> 1) & 7) == 3 || (p[3] & 1))
        return std::nullopt;
    // The coded number: as many leading 1 bits in its first byte as it has bytes (none: one byte).
    const unsigned char lead = p[4];
    std::size_t n = 1;
    if (lead & 0x80) {
        n = 0;
        while (n < 8 && (lead & (0x80u >> n)))
            ++n;
        // A single leading 1 marks a continuation byte, which cannot start a number, and eight
        // have no meaning in this code.
        if (n < 2 || n > 7)
            return std::nullopt;
    }
    // A frame number has at most 31 bits, which fit 6 bytes; a sample number has up to 36 and may
    // need the seventh.
    const std::size_t maxBytes = h.variableBlockSize ? 7 : 6;
    if (n > maxBytes || size < 4 + n)
        return std::nullopt;
    // The mask removes the length bits. E1 80 80 has n = 3, so the lead gives 0xE1 & 0x0F = 1, and
    // two shifts by 6 make it 4096.
    std::uint64_t number = n == 1 ? lead : (lead & (0x7Fu >> n));
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[4 + i] & 0xC0) != 0x80)
            return std::nullopt;
        number = (number << 6) | (p[4 + i] & 0x3F);
    }
    h.number = number;
    h.numberBytes = n;
    std::size_t at = 4 + n;
    const std::size_t extraBlock = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const std::size_t extraRate = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // Block size and rate codes may call for extra bytes after the number, block size first. This
    // check, whose final 1 is the CRC-8, has to precede the reads of p[at] below.
    if (size < at + extraBlock + extraRate + 1)
        return std::nullopt;
    // Codes 2 to 5 give 576 to 4608 and 8 to 15 give 256 to 32768, doubling each time. Codes 6 and
    // 7 read the size less one from the extra bytes: 0F FF means 4096, the same as code 12.
    if (blockCode == 1)
        h.blockSize = 192;
    else if (blockCode <= 5)
        h.blockSize = 576 << (blockCode - 2);
    else if (blockCode == 6)
        h.blockSize = p[at] + 1;
    else if (blockCode == 7)
        h.blockSize = (p[at] << 8 | p[at + 1]) + 1;
    else
        h.blockSize = 256 << (blockCode - 8);
    at += extraBlock + extraRate;
    // The CRC-8 is counted but not verified here; flacFrameIntact does that.
    h.headerBytes = at + 1;
    return h;
}

std::uint8_t flacCrc8(const unsigned char *data, std::size_t size)
{
    unsigned crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return std::uint8_t(crc);
}

namespace {
// CRC-16 a byte at a time: the table holds each byte's effect.
constexpr std::array<std::uint16_t, 256> Crc16Table = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // The byte goes through eight shifts from the top of the register. Byte 1 reaches the top
        // bit after seven, and the eighth leaves the polynomial itself, 0x8005.
        unsigned crc = byte << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
        table[byte] = std::uint16_t(crc);
    }
    return table;
}();
} // namespace

std::uint16_t flacCrc16(const unsigned char *data, std::size_t size)
{
    unsigned crc = 0;
    // The top byte of the remainder, combined with the data byte, picks the table entry; the low
    // byte just moves up. The result equals eight single-bit steps.
    for (std::size_t i = 0; i < size; ++i)
        crc = ((crc << 8) & 0xFFFF) ^ Crc16Table[((crc >> 8) ^ data[i]) & 0xFF];
    return std::uint16_t(crc);
}

bool flacFrameIntact(const unsigned char *data, std::size_t size)
{
    const auto h = parseFlacFrameHeader(data, size);
    // The two extra bytes are the CRC-16, so size - 2 cannot fall inside the header. The data must
    // end exactly where the frame ends, since the checksum is taken from its last two bytes.
    if (!h || size < h->headerBytes + 2)
        return false;
    return flacCrc8(data, h->headerBytes - 1) == data[h->headerBytes - 1]
        && flacCrc16(data, size - 2) == (data[size - 2] << 8 | data[size - 1]);
}

std::optional<QByteArray> renumberFlacFrame(const unsigned char *data, std::size_t size, std::uint64_t firstSample)
{
    const auto h = parseFlacFrameHeader(data, size);
    if (!h || firstSample >= (std::uint64_t(1) << 36) || !flacFrameIntact(data, size))
        return std::nullopt;
    QByteArray out;
    out.reserve(qsizetype(size + 2));
    out.append(reinterpret_cast<const char *>(data), 4);
    // The strategy bit changes together with the number, because it decides whether the number
    // counts frames or samples.
    out[1] = char(data[1] | 1);
    out.append(codeNumber(firstSample));
    // What lies between the number and the CRC-8 is the extra block size and rate bytes, which
    // stay as they are. The frame's length may change: frame number 1 becoming sample 4096 takes 3
    // bytes instead of 1.
    const std::size_t tail = h->numberOffset + h->numberBytes;
    out.append(reinterpret_cast<const char *>(data + tail), qsizetype(h->headerBytes - 1 - tail));
    // The CRC-8 covers everything written so far and must go in before the CRC-16 is computed, as
    // that one covers it too.
    out.append(char(flacCrc8(reinterpret_cast<const unsigned char *>(out.constData()), std::size_t(out.size()))));
    out.append(reinterpret_cast<const char *>(data + h->headerBytes), qsizetype(size - h->headerBytes - 2));
    const std::uint16_t crc = flacCrc16(reinterpret_cast<const unsigned char *>(out.constData()), std::size_t(out.size()));
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

std::optional<std::vector<std::int32_t>> decodeFlacFrame(const QByteArray &firstPacket, const unsigned char *frame,
                                                         std::size_t size)
{
    const auto *first = reinterpret_cast<const unsigned char *>(firstPacket.constData());
    const auto info = parseOggFlacFirstPacket(first, std::size_t(firstPacket.size()));
    const auto header = parseFlacFrameHeader(frame, size);
    // Numbered as the variable strategy counts, the frame decodes whatever the source's block-size limits.
    const auto numbered = renumberFlacFrame(frame, size, 0);
    if (!info || !header || !numbered)
        return std::nullopt;
    DecodeState state;
    state.channels = info->channels;
    // A native FLAC stream of STREAMINFO alone (total and MD5 unknown: nothing to check them against) and the one
    // frame.
    state.input = QByteArray("fLaC", 4);
    // 38 bytes are the block header and the body. After the marker, the block header is at 4, the
    // body at 8 and the MD5 at 8 + 18 = 26.
    state.input.append(firstPacket.mid(StreamInfoHeader, 38));
    // Last-block flag with type 0: the frame follows STREAMINFO directly, whatever the flag was in
    // the input.
    state.input[4] = char(0x80);
    std::memset(state.input.data() + 4 + 4 + 18, 0, 16);
    writeBits(reinterpret_cast<unsigned char *>(state.input.data()) + 8, 108, 36, 0);
    state.input.append(*numbered);
    Decoder decoder(FLAC__stream_decoder_new());
    if (!decoder)
        return std::nullopt;
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    if (FLAC__stream_decoder_init_stream(decoder.get(), decodeRead, nullptr, nullptr, nullptr, nullptr, decodeWrite,
                                         nullptr, decodeError, &state)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    const bool ok = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    // Success from libFLAC is not enough, as it can skip damaged data. Exactly one block with the
    // header's size must have arrived: 4096 in stereo means 8192 values.
    if (!ok || state.failed || state.blocks != 1
        || state.samples.size() != std::size_t(header->blockSize) * std::size_t(info->channels))
        return std::nullopt;
    return std::move(state.samples);
}

std::optional<QByteArray> encodeFlacFrame(const FlacStreamInfo &info, const std::int32_t *samples, int frames,
                                          std::uint64_t firstSample)
{
    // The block size has to fit STREAMINFO's 16-bit field.
    if (frames <= 0 || frames > 65535)
        return std::nullopt;
    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder)
        return std::nullopt;
    FLAC__StreamEncoder *e = encoder.get();
    // Outside the streamable subset: the block may be larger than the subset allows at the rate, and the rate
    // need not have a code of its own (the frame then refers to STREAMINFO, which the excerpt keeps).
    // libFLAC's own decoder checks each frame it encodes (verify): the samples go out exactly.
    bool set = FLAC__stream_encoder_set_channels(e, unsigned(info.channels))
        && FLAC__stream_encoder_set_bits_per_sample(e, unsigned(info.bitsPerSample))
        && FLAC__stream_encoder_set_sample_rate(e, unsigned(info.sampleRate))
        && FLAC__stream_encoder_set_compression_level(e, 5) && FLAC__stream_encoder_set_streamable_subset(e, false)
        && FLAC__stream_encoder_set_blocksize(e, unsigned(std::max(frames, 16)))
        && FLAC__stream_encoder_set_verify(e, true);
    if (!set)
        return std::nullopt;
    EncodeState state;
    if (FLAC__stream_encoder_init_stream(e, encodeWrite, nullptr, nullptr, nullptr, &state)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return std::nullopt;
    // The count is per channel, so samples must hold frames times info.channels values.
    const bool processed = FLAC__stream_encoder_process_interleaved(e, samples, unsigned(frames));
    // Finishing writes out what the encoder still holds, so the frames can be counted only
    // afterwards. Five samples, for example, do not fill the minimum block of 16 and come out here
    // as a short last block.
    const bool finished = FLAC__stream_encoder_finish(e);
    if (!processed || !finished || state.frames.size() != 1)
        return std::nullopt;
    const QByteArray &frame = state.frames.front();
    const auto header = parseFlacFrameHeader(reinterpret_cast<const unsigned char *>(frame.constData()),
                                             std::size_t(frame.size()));
    if (!header || header->blockSize != frames)
        return std::nullopt;
    // The encoder numbered this frame 0, as the first of its own stream; renumbering puts it at
    // its place in the excerpt.
    return renumberFlacFrame(reinterpret_cast<const unsigned char *>(frame.constData()), std::size_t(frame.size()),
                             firstSample);
}

std::optional<std::vector<QByteArray>> flacExcerptHeaders(const std::vector<QByteArray> &headers,
                                                          const FlacExcerptFacts &facts)
{
    if (headers.empty())
        return std::nullopt;
    const auto info = parseOggFlacFirstPacket(reinterpret_cast<const unsigned char *>(headers[0].constData()),
                                              std::size_t(headers[0].size()));
    constexpr int FrameSizeLimit = 1 << 24;
    // These are the widths of the STREAMINFO fields: 16 bits for block sizes, 24 for frame sizes,
    // 36 for the total. writeBits would silently cut off anything larger.
    if (!info || facts.minBlockSize < 16 || facts.maxBlockSize < facts.minBlockSize || facts.maxBlockSize > 65535
        || facts.minFrameSize < 0 || facts.maxFrameSize < facts.minFrameSize || facts.maxFrameSize >= FrameSizeLimit
        || facts.totalSamples < 0 || facts.totalSamples >= (std::int64_t(1) << 36)
        || (!facts.md5.isEmpty() && facts.md5.size() != 16))
        return std::nullopt;
    std::vector<QByteArray> out;
    out.push_back(headers[0]);
    for (std::size_t i = 1; i < headers.size(); ++i) {
        const QByteArray &block = headers[i];
        const auto *p = reinterpret_cast<const unsigned char *>(block.constData());
        // The size is tested before the header is read. The 24-bit length must account for the
        // rest of the packet, so a 44-byte packet has to say 40.
        if (block.size() < 4 || (p[0] & 0x7F) == InvalidBlockType
            || readBits(p + 1, 0, 24) != std::uint64_t(block.size() - 4))
            return std::nullopt;
        // A seek table points into the input; none of its points holds in the excerpt.
        if ((p[0] & 0x7F) != SeekTable)
            out.push_back(block);
    }
    // data() gives the copy its own bytes, so the caller's packet is not changed. The pointer is
    // taken once out has all its packets and is used until the end.
    auto *first = reinterpret_cast<unsigned char *>(out[0].data());
    // A count of 0 means unknown and stays 0. Otherwise it is counted afresh: 4 packets after the
    // first, one of them a seek table, become 3.
    if (info->headerPackets > 0)
        writeBits(first + CountOffset, 0, 16, std::uint64_t(out.size() - 1));
    // If the dropped seek table was the last block, the one before it has to take over the flag.
    // In the first packet the flag sits behind the mapping's prefix, in the others at byte 0.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool last = i + 1 == out.size();
        unsigned char *flag = i == 0 ? first + StreamInfoHeader : reinterpret_cast<unsigned char *>(out[i].data());
        *flag = static_cast<unsigned char>(last ? (*flag | 0x80) : (*flag & 0x7F));
    }
    unsigned char *b = first + StreamInfoBody;
    // Bits 80 to 107, the rate, channels and sample size, are left alone because the excerpt
    // shares them with the input.
    writeBits(b, 0, 16, std::uint64_t(facts.minBlockSize));
    writeBits(b, 16, 16, std::uint64_t(facts.maxBlockSize));
    writeBits(b, 32, 24, std::uint64_t(facts.minFrameSize));
    writeBits(b, 56, 24, std::uint64_t(facts.maxFrameSize));
    writeBits(b, 108, 36, std::uint64_t(facts.totalSamples));
    // The MD5 follows the total directly: 108 + 36 = 144 bits, which is byte 18. Zeros stand for
    // unknown and also clear the input's own MD5, which does not describe the excerpt.
    if (facts.md5.isEmpty())
        std::memset(b + 18, 0, 16);
    else
        std::memcpy(b + 18, facts.md5.constData(), 16);
    return out;
}
