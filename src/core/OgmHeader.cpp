/*
 * Decodes an OGM stream header from raw bytes at fixed offsets, assembling numbers byte by byte so
 * that the host's byte order and alignment do not matter.
 */
#include "core/OgmHeader.h"

namespace {
constexpr std::size_t CommonSize = 45; // up to and including the padding
constexpr std::size_t FullSize = 53;   // with the video or audio fields

std::uint64_t readLe(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    // Starts at the highest byte: 0x34 0x12 gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

QByteArray trimmed(const unsigned char *p, int bytes)
{
    QByteArray text(reinterpret_cast<const char *>(p), bytes);
    while (!text.isEmpty() && (text.endsWith('\0') || text.endsWith(' ')))
        text.chop(1);
    return text;
}
} // namespace

std::optional<OgmStreamHeader> parseOgmStreamHeader(const unsigned char *data, std::size_t size)
{
    // The size is checked before the first byte is read; 45 is 1 + 8 + 4 for the marker and names
    // plus 32 for the common fields.
    if (!data || size < CommonSize || data[0] != 0x01)
        return std::nullopt;
    OgmStreamHeader h;
    h.streamType = QByteArray(reinterpret_cast<const char *>(data + 1), 8);
    // Without a NUL, all 8 bytes are the type.
    h.streamType.truncate(h.streamType.indexOf('\0') < 0 ? 8 : h.streamType.indexOf('\0'));
    h.subtype = trimmed(data + 9, 4);
    const unsigned char *f = data + 13;
    h.timeUnit = static_cast<std::int64_t>(readLe(f + 4, 8));
    h.samplesPerUnit = static_cast<std::int64_t>(readLe(f + 12, 8));
    h.defaultLength = static_cast<std::int64_t>(readLe(f + 20, 4));
    h.bufferSize = static_cast<std::int64_t>(readLe(f + 24, 4));
    h.bitsPerSample = static_cast<int>(readLe(f + 28, 2));
    if (size >= FullSize) {
        h.hasFormat = true;
        // Video and audio share these 8 bytes, so both readings are filled in and streamType tells
        // which one applies.
        const unsigned char *u = data + CommonSize;
        h.width = static_cast<std::int32_t>(readLe(u, 4));
        h.height = static_cast<std::int32_t>(readLe(u + 4, 4));
        h.channels = static_cast<int>(readLe(u, 2));
        h.blockAlign = static_cast<int>(readLe(u + 2, 2));
        h.bytesPerSecond = static_cast<std::int32_t>(readLe(u + 4, 4));
    }
    return h;
}
