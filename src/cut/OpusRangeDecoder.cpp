/*
 * Decodes Opus packets to interleaved floats and measures how closely two decodes agree. The
 * constructor picks one of two libopus decoders from the OpusHead, and the later calls go to
 * whichever exists. A range decode restarts that decoder and leaves finding, skipping and trimming
 * packets to decodeRange, which hands each needed packet back to decode().
 */
#include "cut/OpusRangeDecoder.h"

#include "cut/RangePackets.h"

#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <algorithm>
#include <cmath>

namespace {
// The longest packet: 120 ms at 48 kHz.
constexpr int MaxPacketSamples = 5760;
constexpr double SilenceFloor = 1e-4; // -80 dBFS
} // namespace

// Each early return leaves both decoder pointers null and the channel count 0, which is how
// valid() reports a refused header.
OpusPacketDecoder::OpusPacketDecoder(const QByteArray &opusHead)
{
    // OpusHead: channel count at byte 9, mapping family at 18; families other than 0 give the stream counts and
    // the mapping table from byte 19 on.
    const auto *head = reinterpret_cast<const unsigned char *>(opusHead.constData());
    if (opusHead.size() < 19)
        return;
    const int channels = head[9];
    const int family = head[18];
    int streams = 1;
    int coupled = channels == 2 ? 1 : 0;
    unsigned char mapping[255] = {0, 1};
    if (family != 0) {
        // The table starts at byte 21 with one byte per channel, so six channels need 27 bytes.
        if (opusHead.size() < 21 + channels)
            return;
        streams = head[19];
        coupled = head[20];
        for (int c = 0; c < channels; ++c)
            mapping[c] = head[21 + c];
    } else if (channels < 1 || channels > 2) {
        // Without a mapping table only mono and stereo have a defined layout.
        return;
    } else {
        // One stream: the plain decoder, whose every call does less than the multistream one's.
        int error = OPUS_OK;
        m_plain = opus_decoder_create(48000, channels, &error);
        if (error != OPUS_OK) {
            opus_decoder_destroy(m_plain);
            m_plain = nullptr;
            return;
        }
        m_channels = channels;
        return;
    }
    int error = OPUS_OK;
    m_decoder = opus_multistream_decoder_create(48000, channels, streams, coupled, mapping, &error);
    if (error != OPUS_OK) {
        opus_multistream_decoder_destroy(m_decoder);
        m_decoder = nullptr;
        return;
    }
    m_channels = channels;
}

OpusPacketDecoder::~OpusPacketDecoder()
{
    opus_decoder_destroy(m_plain);
    opus_multistream_decoder_destroy(m_decoder);
}

bool OpusPacketDecoder::decode(const unsigned char *data, long bytes, std::vector<float> &out)
{
    if (!valid())
        return false;
    const std::size_t at = out.size();
    // The packet's length is known only after decoding, so room is made for the longest and the
    // excess cut off. A stereo packet of 20 ms grows the buffer by 11520 floats, then leaves 1920.
    out.resize(at + std::size_t(MaxPacketSamples) * std::size_t(m_channels));
    const int samples = m_plain
        ? opus_decode_float(m_plain, data, opus_int32(bytes), out.data() + at, MaxPacketSamples, 0)
        : opus_multistream_decode_float(m_decoder, data, opus_int32(bytes), out.data() + at, MaxPacketSamples, 0);
    if (samples < 0) {
        // A failed packet leaves the caller's buffer as long as it was.
        out.resize(at);
        return false;
    }
    out.resize(at + std::size_t(samples) * std::size_t(m_channels));
    return true;
}

void OpusPacketDecoder::restart()
{
    if (m_plain)
        opus_decoder_ctl(m_plain, OPUS_RESET_STATE);
    if (m_decoder)
        opus_multistream_decoder_ctl(m_decoder, OPUS_RESET_STATE);
}

std::optional<std::vector<float>> decodeOpusRange(OpusPacketDecoder &decoder, OggFilePages &pages,
                                                  const ScannedFile &file, const OggStreamFormat &format,
                                                  std::int64_t from, std::int64_t count, std::int64_t preRoll)
{
    if (!decoder.valid())
        return std::nullopt;
    // The decoder carries state from packet to packet. Without the reset, the result would depend
    // on what was decoded before, and two decodes of the same samples could differ.
    decoder.restart();
    return decodeRange<float>(
        pages, file, format, from, count, preRoll, decoder.channels(),
        [&decoder](const RangePacket &p, std::vector<float> &out) { return decoder.decode(p.data, p.bytes, out); });
}

// Only the common length is compared, so a caller who cares about missing samples must check the
// sizes itself. A reference of constant 0.5 against 0.4 gives a power ratio of 25, about 14 dB.
// Two empty runs agree infinitely.
double opusAgreementDb(const std::vector<float> &reference, const std::vector<float> &test)
{
    const std::size_t n = std::min(reference.size(), test.size());
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = reference[i];
        const double d = r - double(test[i]);
        signal += r * r;
        noise += d * d;
    }
    // Testing for zero noise first also keeps the division below from dividing by zero.
    if (noise == 0 || std::sqrt(noise / double(std::max<std::size_t>(1, n))) < SilenceFloor)
        return INFINITY;
    return 10.0 * std::log10(signal / noise);
}
