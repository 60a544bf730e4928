#pragma once

// FLAC in Ogg at the level the cut needs: the mapping's headers, a frame's header, its two checksums, a frame
// given a new sample number, and libFLAC's decoder and encoder for the frames at the ends of an excerpt.
// Frame coding itself is libFLAC's; only headers and checksums are handled here.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// STREAMINFO, as the first packet of an Ogg FLAC stream carries it.
struct FlacStreamInfo {
    int minBlockSize = 0;
    int maxBlockSize = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::int64_t totalSamples = 0; // 0: unknown
    int headerPackets = 0;         // the metadata packets after the first, as the first packet says (0: unknown)
    bool lastBlock = false;        // STREAMINFO is the only metadata block
};

// The first packet of the Ogg FLAC mapping 1.x: 0x7F "FLAC", the version, the count of the header packets
// that follow, "fLaC" and STREAMINFO. Nothing when it is not one or STREAMINFO is not usable.
std::optional<FlacStreamInfo> parseOggFlacFirstPacket(const unsigned char *data, std::size_t size);

// Whether a packet is a frame (the 14-bit frame sync and the reserved bit 0) rather than a metadata block.
bool isFlacFrame(const unsigned char *data, std::size_t size);

struct FlacFrameHeader {
    bool variableBlockSize = false;
    std::uint64_t number = 0; // frame number (fixed block size) or first sample number (variable)
    int blockSize = 0;
    std::size_t numberOffset = 4; // where the coded number starts
    std::size_t numberBytes = 0;
    std::size_t headerBytes = 0;  // through the CRC-8
};

// Reads a frame header (nothing when it is malformed or the data is shorter than the header).
std::optional<FlacFrameHeader> parseFlacFrameHeader(const unsigned char *data, std::size_t size);

// CRC-8 (polynomial x^8 + x^2 + x + 1) of a frame header and CRC-16 (x^16 + x^15 + x^2 + 1) of a whole frame.
std::uint8_t flacCrc8(const unsigned char *data, std::size_t size);
std::uint16_t flacCrc16(const unsigned char *data, std::size_t size);

// Whether both checksums of the frame hold.
bool flacFrameIntact(const unsigned char *data, std::size_t size);

// The frame with the variable block-size strategy and `firstSample` as its number, both checksums computed
// again; nothing when the frame is malformed or its checksums do not hold (a damaged frame is never given
// fresh checksums). The coded sample number holds 36 bits.
std::optional<QByteArray> renumberFlacFrame(const unsigned char *data, std::size_t size, std::uint64_t firstSample);

// The samples of one frame, decoded by libFLAC with the stream's STREAMINFO (the first packet): interleaved,
// as integers. Nothing when libFLAC reports an error or the frame does not decode to its header's block size.
std::optional<std::vector<std::int32_t>> decodeFlacFrame(const QByteArray &firstPacket, const unsigned char *frame,
                                                         std::size_t size);

// `frames` interleaved samples encoded by libFLAC as one frame with the stream's rate, channels and bits per
// sample, numbered with the variable strategy from `firstSample`. Nothing when the encoder fails.
std::optional<QByteArray> encodeFlacFrame(const FlacStreamInfo &info, const std::int32_t *samples, int frames,
                                          std::uint64_t firstSample);

// What the STREAMINFO of an excerpt says of it.
struct FlacExcerptFacts {
    int minBlockSize = 0;          // over its frames but the last
    int maxBlockSize = 0;
    int minFrameSize = 0;          // in bytes; 0: unknown
    int maxFrameSize = 0;
    std::int64_t totalSamples = 0;
    QByteArray md5;                // 16 bytes, or empty: unknown (written as 0)
};

// The excerpt's header packets from the input's: STREAMINFO with the excerpt's facts; SEEKTABLE blocks dropped
// (the count in the first packet and the last-block flag follow); every other block byte for byte. Nothing
// when a header is malformed or a fact is out of STREAMINFO's range.
std::optional<std::vector<QByteArray>> flacExcerptHeaders(const std::vector<QByteArray> &headers,
                                                          const FlacExcerptFacts &facts);
