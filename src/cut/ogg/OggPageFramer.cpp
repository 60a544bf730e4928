#include "cut/ogg/OggPageFramer.h"

#include <algorithm>

namespace {
// libogg's page size: a page ends once its body passes this, at the end of a packet, with at least four
// packets ended on it (fewer larger packets span pages instead of making small ones).
constexpr std::size_t NominalBodyBytes = 4096;
constexpr int PacketsBeforeNominalEnd = 4;
constexpr std::size_t MaxSegments = 255;

void putLittleEndian(unsigned char *to, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i, value >>= 8)
        to[i] = static_cast<unsigned char>(value & 0xFF);
}

// Drops the first `from` items of `items` once they are most of it (so that moving the rest costs little).
template <typename T>
void dropFront(std::vector<T> &items, std::size_t &from)
{
    if (from == 0 || from < items.size() - from)
        return;
    items.erase(items.begin(), items.begin() + std::ptrdiff_t(from));
    from = 0;
}
} // namespace

OggPageFramer::OggPageFramer(std::uint32_t serial)
    : m_serial(serial)
{
}

void OggPageFramer::packetIn(const unsigned char *data, std::size_t size, std::int64_t granulePos, bool endOfStream)
{
    dropFront(m_body, m_bodyFrom);
    dropFront(m_segments, m_segmentFrom);
    m_body.insert(m_body.end(), data, data + size);
    // 255-byte segments, then one of fewer (0 when the size is a multiple of 255).
    const std::size_t full = size / 255;
    for (std::size_t i = 0; i <= full; ++i)
        m_segments.push_back({static_cast<unsigned char>(i < full ? 255 : size % 255), i == 0, granulePos});
    if (endOfStream)
        m_endOfStream = true;
}

bool OggPageFramer::nextPage(ogg_page *page, bool force)
{
    const std::size_t waiting = m_segments.size() - m_segmentFrom;
    if (waiting == 0)
        return false;
    const Segment *segments = m_segments.data() + m_segmentFrom;
    const std::size_t most = std::min(waiting, MaxSegments);
    std::size_t count = 0;
    std::int64_t granulePos = -1; // no packet ends on the page
    if (!m_firstPageOut) {
        // The stream's first page holds its first packet alone.
        granulePos = 0;
        while (count < most && segments[count++].lacing == 255) {
        }
    } else {
        std::size_t bytes = 0;
        int packetsEnded = 0;
        bool packetJustEnded = false;
        for (; count < most; ++count) {
            if (bytes > NominalBodyBytes && packetJustEnded && packetsEnded >= PacketsBeforeNominalEnd) {
                force = true;
                break;
            }
            bytes += segments[count].lacing;
            packetJustEnded = segments[count].lacing < 255;
            if (packetJustEnded) {
                granulePos = segments[count].granulePos;
                ++packetsEnded;
            }
        }
        if (count == MaxSegments)
            force = true;
    }
    if (!force)
        return false;

    unsigned char *h = m_header;
    std::copy_n("OggS", 4, h);
    h[4] = 0; // version
    h[5] = static_cast<unsigned char>((segments[0].packetStart ? 0 : 0x01) | (m_firstPageOut ? 0 : 0x02)
                                      | (m_endOfStream && count == waiting ? 0x04 : 0));
    putLittleEndian(h + 6, static_cast<std::uint64_t>(granulePos), 8);
    putLittleEndian(h + 14, m_serial, 4);
    putLittleEndian(h + 18, m_pageNo++, 4);
    putLittleEndian(h + 22, 0, 4); // the checksum, set by whoever seals the page
    h[26] = static_cast<unsigned char>(count);
    std::size_t bodyBytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        h[27 + i] = segments[i].lacing;
        bodyBytes += segments[i].lacing;
    }
    m_firstPageOut = true;

    page->header = m_header;
    page->header_len = long(27 + count);
    page->body = m_body.data() + m_bodyFrom;
    page->body_len = long(bodyBytes);
    m_bodyFrom += bodyBytes;
    m_segmentFrom += count;
    return true;
}
