#pragma once

// Stream formats and packets for the tests below the graph: OGM stream headers and data packets built byte by
// byte, formats identified from them through the stream-kind table, and an in-memory file for the page reader.

#include "cut/graph/Interfaces.h"
#include "cut/ogg/StreamKinds.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace TestFormats {
inline void putLe(QByteArray &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

struct OgmHeaderFields {
    QByteArray type = "video"; // "video", "audio", "text"
    QByteArray subtype = "XVID";
    std::int64_t timeUnit = 400000; // 25 frames per second
    std::int64_t samplesPerUnit = 1;
    std::int64_t defaultLength = 1;
    std::int64_t bufferSize = 65536;
    int bitsPerSample = 0;
    bool withFormat = true;         // the 8 bytes of video or audio fields
    std::uint32_t formatLow = 640;  // width, or channels | block align << 16
    std::uint32_t formatHigh = 360; // height, or bytes per second
};

// The first packet of an OGM stream as ogmtools writes it.
inline QByteArray ogmHeader(const OgmHeaderFields &h)
{
    QByteArray out(1, '\x01');
    QByteArray type = h.type.left(8);
    type.append(QByteArray(8 - type.size(), '\0'));
    out.append(type);
    QByteArray sub = h.subtype.left(4);
    sub.append(QByteArray(4 - sub.size(), '\0'));
    out.append(sub);
    putLe(out, h.withFormat ? 56 : 48, 4);
    putLe(out, std::uint64_t(h.timeUnit), 8);
    putLe(out, std::uint64_t(h.samplesPerUnit), 8);
    putLe(out, std::uint64_t(h.defaultLength), 4);
    putLe(out, std::uint64_t(h.bufferSize), 4);
    putLe(out, std::uint64_t(h.bitsPerSample), 2);
    putLe(out, 0, 2);
    if (h.withFormat) {
        putLe(out, h.formatLow, 4);
        putLe(out, h.formatHigh, 4);
    }
    return out;
}

// An OGM data packet: the flag byte (key frame 0x08), an optional little-endian length field of 1, 2, 4 (or
// any of 1 to 7) bytes, the payload.
inline QByteArray ogmData(bool key, int lengthBytes, std::uint64_t length, const QByteArray &payload = "data")
{
    unsigned flags = key ? 0x08 : 0;
    flags |= unsigned(lengthBytes & 3) << 6;
    flags |= unsigned(lengthBytes & 4) >> 1;
    QByteArray out(1, char(flags));
    putLe(out, length, lengthBytes);
    out.append(payload);
    return out;
}

inline ogg_packet packetOf(const QByteArray &bytes)
{
    ogg_packet p{};
    p.packet = reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.constData()));
    p.bytes = bytes.size();
    return p;
}

// A format identified from its first packet and given its headers (the first one and a comment header).
inline std::shared_ptr<OggStreamFormat> ogmFormat(const OgmHeaderFields &h, int serial)
{
    auto f = std::make_shared<OggStreamFormat>();
    f->serial = serial;
    const QByteArray first = ogmHeader(h);
    identifyStream(packetOf(first), *f);
    f->serial = serial;
    f->headers.push_back(first);
    f->headers.push_back(QByteArray("\x03"
                                    "comment",
                                    8));
    f->headersComplete = true;
    return f;
}

// A Vorbis format that knows only its sample rate: enough for the time arithmetic and the cut's rules, which
// take packet durations as given.
inline std::shared_ptr<OggStreamFormat> vorbisFormat(long rate, int serial)
{
    auto f = std::make_shared<OggStreamFormat>();
    const QByteArray first("\x01vorbis", 7);
    identifyStream(packetOf(first), *f);
    f->serial = serial;
    f->vorbis->info()->rate = rate;
    return f;
}

// A file held in memory, read at random; reads at or after `failAt` fail.
class MemoryFile final : public IAsyncReader {
public:
    explicit MemoryFile(QByteArray bytes, std::int64_t failAt = -1)
        : m_bytes(std::move(bytes))
        , m_failAt(failAt)
    {
    }
    HResult SyncRead(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read) override
    {
        if (m_failAt >= 0 && position + length > m_failAt)
            return E_FAIL;
        const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(length, m_bytes.size() - position));
        if (n > 0)
            memcpy(buffer, m_bytes.constData() + position, std::size_t(n));
        *read = n;
        return n == length ? S_OK : S_FALSE;
    }
    HResult Length(std::int64_t *total, std::int64_t *available) override
    {
        *total = m_bytes.size();
        if (available)
            *available = m_bytes.size();
        return S_OK;
    }

private:
    QByteArray m_bytes;
    std::int64_t m_failAt;
};
} // namespace TestFormats
