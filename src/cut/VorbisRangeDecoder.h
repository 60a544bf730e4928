#pragma once

// Decoding a range of a Vorbis stream with libvorbis, packet by packet, for reading an excerpt back: a packet's
// samples depend on it and the packet before it alone, so decoding from any packet gives, from the second one
// on, the samples of a decode from the stream's start bit for bit.

#include "cut/OggFileScan.h"

#include <cstdint>
#include <optional>
#include <vector>

class VorbisPacketDecoder {
public:
    // With the decoder setup the stream's scan read (its three headers).
    explicit VorbisPacketDecoder(const OggStreamFormat &format);
    ~VorbisPacketDecoder();
    VorbisPacketDecoder(const VorbisPacketDecoder &) = delete;
    VorbisPacketDecoder &operator=(const VorbisPacketDecoder &) = delete;

    bool valid() const { return m_valid; }
    int channels() const { return m_channels; }
    long longBlock() const { return m_longBlock; }
    // Appends the samples the packet completes (interleaved; none for the first packet taken); false when
    // libvorbis cannot decode it.
    bool decode(const unsigned char *data, long bytes, std::vector<float> &out);
    // Forgets the packets taken: the next one only primes the decoder again.
    void restart();

private:
    std::shared_ptr<VorbisInfo> m_info; // shared with the format, read only
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    bool m_valid = false;
    int m_channels = 0;
    long m_longBlock = 0;
};

// Samples [from, from + count) of Vorbis stream `format` (granule numbering, interleaved; fewer at the stream's
// end, the end trimming of its last page applied), decoded by `decoder` (one with the stream's setup),
// restarted, from two packets before them on. Nothing when the stream cannot be read or decoded.
std::optional<std::vector<float>> decodeVorbisRange(VorbisPacketDecoder &decoder, OggFilePages &pages,
                                                    const ScannedFile &file, const OggStreamFormat &format,
                                                    std::int64_t from, std::int64_t count);
