#pragma once

// Decoding a range of an Opus stream with libopus, for reading an excerpt back: any channel mapping family
// (libopus's plain decoder for family 0, its multistream decoder for the others), at 48 kHz, without the header's
// output gain (an excerpt keeps its source's OpusHead but for the pre-skip, so the gain is the same on both sides).

#include "cut/OggFileScan.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

struct OpusDecoder;
struct OpusMSDecoder;

class OpusPacketDecoder {
public:
    // From the stream's OpusHead; valid() is false when it is malformed or libopus refuses its layout.
    explicit OpusPacketDecoder(const QByteArray &opusHead);
    ~OpusPacketDecoder();
    OpusPacketDecoder(const OpusPacketDecoder &) = delete;
    OpusPacketDecoder &operator=(const OpusPacketDecoder &) = delete;

    bool valid() const { return m_plain != nullptr || m_decoder != nullptr; }
    int channels() const { return m_channels; }
    // Appends the packet's samples (interleaved floats); false when libopus cannot decode it.
    bool decode(const unsigned char *data, long bytes, std::vector<float> &out);
    // As freshly made (libopus's reset; making a decoder costs more than decoding a packet: it asks the CPU
    // what it can do).
    void restart();

private:
    OpusDecoder *m_plain = nullptr;     // mapping family 0: one stream
    OpusMSDecoder *m_decoder = nullptr; // the others
    int m_channels = 0;
};

// What an Opus decoder needs before the samples it is to give, as RFC 7845 advises a player that seeks: its
// output converges within 80 ms of a fresh start.
constexpr std::int64_t OpusSeekPreRoll = 3840;

// Samples [from, from + count) of Opus stream `format` (48 kHz granule numbering, interleaved floats; fewer at
// the stream's end), decoded by `decoder` (one for the stream's channel layout), restarted, from the packet
// that holds from - preRoll (or from the stream's first packet) on. Nothing when the stream cannot be read or
// decoded.
std::optional<std::vector<float>> decodeOpusRange(OpusPacketDecoder &decoder, OggFilePages &pages,
                                                  const ScannedFile &file, const OggStreamFormat &format,
                                                  std::int64_t from, std::int64_t count,
                                                  std::int64_t preRoll = OpusSeekPreRoll);

// How close an excerpt's Opus decode must come to its source's, each decoded by a fresh decoder from the same
// packet on, 80 ms before the samples compared. Measured with tst_OpusRangeDecoder (CELT, SILK, hybrid and
// automatic mode, 6 to 256 kbit/s, 2.5 to 60 ms frames, mono, stereo, 4.0 and 5.1, five starts each): right
// excerpts decode identically (infinite agreement), while one byte changed inside a packet of the compared
// samples gave 5 to 34 dB (tst_CutVerify). Decoding the excerpt from its own start (its whole pre-roll) but the
// source from 80 ms before gave only 24 to 47 dB for right excerpts, too close to damage to tell them apart:
// decoders that start at different packets converge, but not that far. The threshold leaves room for rounding
// alone.
constexpr double OpusMinAgreementDb = 100.0;

// 10 log10(sum(reference^2) / sum((reference - test)^2)) over two equally long runs of samples: +infinity where
// they are the same, or where the difference stays under -80 dBFS (RMS), so that two silences agree.
double opusAgreementDb(const std::vector<float> &reference, const std::vector<float> &test);
