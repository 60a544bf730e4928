/*
 * Turns single Ogg FLAC packets into interleaved samples by feeding libFLAC's pull-style stream
 * decoder from memory. The constructor first plays it a small native FLAC header, so that it knows
 * the stream's format. After that, decode() lends one packet and one output vector through State,
 * libFLAC's callbacks read and fill them, and what they leave in State decides whether the frame
 * counts. decodeFlacRange() applies this to the packets of a sample range.
 */
#include "cut/FlacRangeDecoder.h"

#include "cut/RangePackets.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace {
// STREAMINFO in the first packet: after 0x7F "FLAC", the mapping version, the header count and "fLaC", its
// 4-byte block header and 34 bytes.
constexpr qsizetype StreamInfoAt = 13;
constexpr qsizetype StreamInfoBytes = 38;
} // namespace

struct FlacFrameDecoder::State {
    FLAC__StreamDecoder *decoder = nullptr;
    // Borrowed bytes: they must stay alive until the libFLAC call that reads them returns.
    const unsigned char *input = nullptr;
    std::size_t left = 0;
    int channels = 0;
    // Set only while decode() runs; writeOutput refuses a frame when it is null.
    std::vector<std::int32_t> *out = nullptr;
    int frames = 0;
    bool failed = false;
};

namespace {
FLAC__StreamDecoderReadStatus readInput(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client)
{
    auto *s = static_cast<FlacFrameDecoder::State *>(client);
    // Asked for more than the frame holds: the frame is cut short (an empty read would make libFLAC ask again).
    if (s->left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // *bytes comes in as the room in libFLAC's buffer and goes out as the count delivered: with
    // 100 bytes left and room for 8192, 100 are copied, and the next call reports the end.
    const std::size_t n = std::min(s->left, *bytes);
    std::memcpy(buffer, s->input, n);
    s->input += n;
    s->left -= n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus writeOutput(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                           const FLAC__int32 *const buffer[], void *client)
{
    auto *s = static_cast<FlacFrameDecoder::State *>(client);
    // The loop below indexes `buffer` by the stream's channel count, so a frame with fewer
    // channels would be read out of bounds.
    if (int(frame->header.channels) != s->channels || !s->out) {
        s->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    ++s->frames;
    const unsigned n = frame->header.blocksize;
    const std::size_t at = s->out->size();
    // Resize before taking the pointer, since growing may move the data. A stereo block of 4096
    // adds 8192 values.
    s->out->resize(at + std::size_t(n) * std::size_t(s->channels));
    std::int32_t *to = s->out->data() + at;
    for (unsigned i = 0; i < n; ++i)
        for (int c = 0; c < s->channels; ++c)
            *to++ = buffer[c][i];
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void reportError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client)
{
    // This callback has no status to return, so the flag carries the error to the constructor or
    // decode().
    static_cast<FlacFrameDecoder::State *>(client)->failed = true;
}
} // namespace

FlacFrameDecoder::FlacFrameDecoder(const QByteArray &firstPacket)
    : m_state(std::make_unique<State>())
{
    const auto info = parseOggFlacFirstPacket(reinterpret_cast<const unsigned char *>(firstPacket.constData()),
                                              std::size_t(firstPacket.size()));
    // The copy below needs 13 + 38 = 51 bytes.
    if (!info || firstPacket.size() < StreamInfoAt + StreamInfoBytes)
        return;
    // A native FLAC stream of STREAMINFO alone, its total and MD5 unknown (the frames fed are only some).
    QByteArray head("fLaC", 4);
    head.append(firstPacket.mid(StreamInfoAt, StreamInfoBytes));
    // Block type 0 (STREAMINFO) with the last-block flag set, so libFLAC expects no further
    // metadata.
    head[4] = char(0x80);
    auto *streamInfo = reinterpret_cast<unsigned char *>(head.data()) + 8;
    streamInfo[13] = char(streamInfo[13] & 0xF0); // the 36-bit total: its top 4 bits, then 4 bytes
    std::memset(streamInfo + 14, 0, 4 + 16);
    m_state->decoder = FLAC__stream_decoder_new();
    m_state->channels = info->channels;
    if (!m_state->decoder)
        return;
    FLAC__stream_decoder_set_md5_checking(m_state->decoder, false);
    if (FLAC__stream_decoder_init_stream(m_state->decoder, readInput, nullptr, nullptr, nullptr, nullptr, writeOutput,
                                         nullptr, reportError, m_state.get())
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return;
    m_state->input = reinterpret_cast<const unsigned char *>(head.constData());
    m_state->left = std::size_t(head.size());
    const bool ok = FLAC__stream_decoder_process_until_end_of_metadata(m_state->decoder);
    // `head` is local, so State must not point into it once the constructor returns.
    m_state->input = nullptr;
    m_state->left = 0;
    m_valid = ok && !m_state->failed;
    m_channels = info->channels;
}

FlacFrameDecoder::~FlacFrameDecoder()
{
    // Null when the constructor returned before creating it.
    if (m_state->decoder) {
        FLAC__stream_decoder_finish(m_state->decoder);
        FLAC__stream_decoder_delete(m_state->decoder);
    }
}

void FlacFrameDecoder::restart()
{
    // Flushing drops buffered input but keeps the STREAMINFO, so no header is needed again.
    if (m_valid)
        FLAC__stream_decoder_flush(m_state->decoder);
}

bool FlacFrameDecoder::decode(const unsigned char *frame, std::size_t size, std::vector<std::int32_t> &out)
{
    if (!m_valid)
        return false;
    State &s = *m_state;
    s.input = frame;
    s.left = size;
    s.out = &out;
    s.frames = 0;
    s.failed = false;
    const bool ok = FLAC__stream_decoder_process_single(s.decoder);
    // `ok` alone is not enough: libFLAC also returns true when the input ends before a whole
    // frame, which leaves `frames` at 0.
    const bool whole = ok && !s.failed && s.frames == 1 && s.left == 0;
    s.out = nullptr;
    // Otherwise leftover bytes would run into the next frame.
    if (!whole)
        restart();
    return whole;
}

std::optional<std::vector<std::int32_t>> decodeFlacRange(FlacFrameDecoder &decoder, OggFilePages &pages,
                                                         const ScannedFile &file, const OggStreamFormat &format,
                                                         std::int64_t from, std::int64_t count)
{
    if (!decoder.valid())
        return std::nullopt;
    // The caller may reuse one decoder for several ranges, so each starts with nothing buffered.
    decoder.restart();
    // Frames are whole of themselves: no decoder state runs from one to the next, and none needs a pre-roll.
    return decodeRange<std::int32_t>(pages, file, format, from, count, 0, decoder.channels(),
                                     [&decoder](const RangePacket &p, std::vector<std::int32_t> &out) {
                                         return decoder.decode(p.data, std::size_t(p.bytes), out);
                                     });
}
