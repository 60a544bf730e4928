#pragma once

// The stream header of an Ogg Media (OGM) stream, its first packet as ogmtools writes it: 0x01, the stream type
// ("video", "audio", "text", padded to 8 bytes), the subtype (a fourcc, or an audio format tag as hex digits),
// then little-endian fields: size (4), time_unit (8, 100-ns units), samples_per_unit (8), default_len (4),
// buffersize (4), bits_per_sample (2), padding (2), and for video width and height (4 + 4), for audio
// channels (2), block align (2) and average bytes per second (4).

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

struct OgmStreamHeader {
    QByteArray streamType; // "video", "audio", "text": the bytes before the first NUL
    QByteArray subtype;    // trailing NULs and spaces removed
    std::int64_t timeUnit = 0;
    std::int64_t samplesPerUnit = 0;
    std::int64_t defaultLength = 0;
    std::int64_t bufferSize = 0;
    int bitsPerSample = 0;
    // The fields after the common ones; zero when the packet ends before them.
    bool hasFormat = false;
    int width = 0;  // video
    int height = 0; // video
    int channels = 0;      // audio
    int blockAlign = 0;    // audio
    int bytesPerSecond = 0; // audio
};

// The header in `data`, or nothing when it is not an OGM stream header (wrong first byte, too short).
std::optional<OgmStreamHeader> parseOgmStreamHeader(const unsigned char *data, std::size_t size);
