#pragma once

// Frames the packets of one logical stream into Ogg pages, page for page as libogg's ogg_stream_packetin,
// ogg_stream_pageout and ogg_stream_flush do, but leaves each page unsealed: its checksum field stays zero
// until the caller seals it with libogg's ogg_page_checksum_set. Sealing is most of what framing costs, and a
// framed page can be sealed anywhere, later: a long excerpt's pages are sealed on another thread.

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class OggPageFramer {
public:
    explicit OggPageFramer(std::uint32_t serial);

    // Takes a copy of the packet; `endOfStream` marks the stream's last.
    void packetIn(const unsigned char *data, std::size_t size, std::int64_t granulePos, bool endOfStream);
    // The next page once the packets make one (a page of nominal size or a full segment table, the stream's
    // first page, or what is left after its last packet); false if they do not yet.
    bool pageOut(ogg_page *page) { return nextPage(page, m_endOfStream || !m_firstPageOut); }
    // The next page, however little it holds; false once every packet is on a page.
    bool flush(ogg_page *page) { return nextPage(page, true); }
    // A page returned lies in the framer's memory until the next call.

private:
    struct Segment {
        unsigned char lacing;
        bool packetStart;
        std::int64_t granulePos; // of the packet that ends with this segment
    };

    bool nextPage(ogg_page *page, bool force);

    std::uint32_t m_serial;
    std::uint32_t m_pageNo = 0;
    bool m_firstPageOut = false;
    bool m_endOfStream = false;
    // Packets' bytes and segments, from the first not yet on a page (`m_bodyFrom`, `m_segmentFrom`) on; what
    // lies before stays until the next packet, for the page that points into it.
    std::vector<unsigned char> m_body;
    std::size_t m_bodyFrom = 0;
    std::vector<Segment> m_segments;
    std::size_t m_segmentFrom = 0;
    unsigned char m_header[27 + 255];
};
