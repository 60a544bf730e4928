#pragma once

// The data packets of one logical stream, page by page, each with its duration and its own granule
// position. The splitter's cut and its key-frame search both count packets through it.

#include "cut/ogg/Granule.h"
#include "cut/ogg/OggHandles.h"
#include "cut/ogg/StreamKinds.h"

#include <cstdint>
#include <vector>

struct CutPacket {
    const unsigned char *data = nullptr; // valid until the next page is taken
    long bytes = 0;
    std::int64_t duration = 0; // in granule units
    std::int64_t granule = 0;  // the packet's own granule position, in the input's numbering
};

class PagePackets {
public:
    explicit PagePackets(const OggStreamFormat &format);

    // Takes the stream's next page and reads the data packets completed on it (headers are skipped). A hole
    // (a page of the stream missing) forgets what came before it: the packets read, the codec's state and
    // the count carried from page to page; hole() then tells so until the next page.
    void pageIn(ogg_page *page);
    bool hole() const { return m_hole; }

    // Gives each packet of the page its own granule position from the page's, which belongs to its last
    // packet; false where that arithmetic leaves 64 bits. A page whose position lies beyond what its packets
    // add to the previous page's counts as a hole too (audio, whose positions count to a packet's end).
    bool assignGranules(std::int64_t pageGranule, bool lastPage, bool firstPage);

    const std::vector<CutPacket> &packets() const { return m_packets; }

private:
    const OggStreamFormat &m_format;
    OggStream m_ogg;
    long m_previousBlock = 0;
    // The granule position of the previous page, while the packets run on from it without a hole.
    Granule::Position m_carried;
    std::vector<CutPacket> m_packets;
    bool m_hole = false;
    bool m_anyPage = false;
};
