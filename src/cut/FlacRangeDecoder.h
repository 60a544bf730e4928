#pragma once

// Decoding a range of an Ogg FLAC stream with libFLAC, for reading an excerpt back: one stream decoder set up
// with the stream's STREAMINFO takes the frames that hold the range's samples one by one, as they come out of
// the Ogg packets; libFLAC checks each frame's checksums, so a damaged frame is not decoded at all.

#include "cut/OggFileScan.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class FlacFrameDecoder {
public:
    // From the stream's first packet (the Ogg FLAC mapping's header with STREAMINFO).
    explicit FlacFrameDecoder(const QByteArray &firstPacket);
    ~FlacFrameDecoder();
    FlacFrameDecoder(const FlacFrameDecoder &) = delete;
    FlacFrameDecoder &operator=(const FlacFrameDecoder &) = delete;

    bool valid() const { return m_valid; }
    int channels() const { return m_channels; }
    // Appends the frame's samples (interleaved); false when libFLAC reports an error or it is not one frame.
    bool decode(const unsigned char *frame, std::size_t size, std::vector<std::int32_t> &out);
    // Forgets what a damaged frame left behind; the next frame may come from anywhere in the stream.
    void restart();

    struct State;

private:
    std::unique_ptr<State> m_state;
    bool m_valid = false;
    int m_channels = 0;
};

// Samples [from, from + count) of FLAC stream `format` (granule numbering, interleaved integers; fewer at the
// stream's end), decoded by `decoder` (one set up for the stream). Nothing when the stream cannot be read or a
// frame not decoded.
std::optional<std::vector<std::int32_t>> decodeFlacRange(FlacFrameDecoder &decoder, OggFilePages &pages,
                                                         const ScannedFile &file, const OggStreamFormat &format,
                                                         std::int64_t from, std::int64_t count);
