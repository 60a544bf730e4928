#include "cut/ogg/PagePackets.h"

#include <QtGlobal>

#include <algorithm>

PagePackets::PagePackets(const OggStreamFormat &format)
    : m_format(format)
    , m_ogg(format.serial)
{
}

void PagePackets::pageIn(ogg_page *page)
{
    m_packets.clear();
    m_hole = false;
    // Reading may begin at any page: libogg's fresh state expects page 0 and would call the first page
    // read a hole; after a reset it takes the first page as it comes (dropping a packet it continues).
    if (!m_anyPage)
        ogg_stream_reset(m_ogg.get());
    m_anyPage = true;
    ogg_stream_pagein(m_ogg.get(), page);
    ogg_packet packet;
    int r;
    while ((r = ogg_stream_packetout(m_ogg.get(), &packet)) != 0) {
        if (r < 0) {
            m_hole = true;
            m_previousBlock = 0;
            m_carried.reset();
            m_packets.clear();
            continue;
        }
        if (!m_format.row->isData(packet))
            continue;
        CutPacket p;
        p.data = packet.packet;
        p.bytes = packet.bytes;
        p.duration = m_format.row->packetDuration(m_format, packet, &m_previousBlock);
        Q_ASSERT(p.duration >= 0);
        m_packets.push_back(p);
    }
}

// Packets whose granule position counts to their end (audio) count on from the previous page's last packet;
// where that is unknown (the first page read) or disagrees with the page (a stream that does not start at
// 0), they count back from the page's position. The last page of a stream may end short of its packets (end
// trimming): there the packets keep their own positions, capped by the page's. Packets whose position names
// their start count back from the page's, which is the start of its last packet.
bool PagePackets::assignGranules(std::int64_t pageGranule, bool lastPage, bool firstPage)
{
    if (m_packets.empty())
        return true;
    const bool audio = m_format.row->anchor == GranuleAnchor::PacketEnd;
    // A stream whose only page is both first and last counts from 0 and is trimmed at its end.
    if (audio && lastPage && firstPage && !m_carried)
        m_carried = 0;
    bool forward = audio && m_carried;
    if (forward) {
        std::int64_t g = *m_carried;
        for (auto &p : m_packets) {
            const auto next = Granule::add(g, p.duration);
            if (!next)
                return false;
            g = *next;
            p.granule = g;
        }
        if (g != pageGranule) {
            if (lastPage && pageGranule < g) {
                for (auto &p : m_packets)
                    p.granule = std::min(p.granule, pageGranule);
            } else {
                // The page's position lies beyond what its packets hold after the previous page's: pages are
                // missing between them (a damaged download whose page numbers were made whole again).
                m_hole = m_hole || pageGranule > g;
                forward = false;
            }
        }
    }
    if (!forward) {
        m_packets.back().granule = pageGranule;
        for (std::size_t i = m_packets.size() - 1; i > 0; --i) {
            const std::int64_t d = audio ? m_packets[i].duration : m_packets[i - 1].duration;
            const auto previous = Granule::sub(m_packets[i].granule, d);
            if (!previous)
                return false;
            m_packets[i - 1].granule = *previous;
        }
    }
    for (std::size_t i = 1; i < m_packets.size(); ++i)
        Q_ASSERT(m_packets[i - 1].granule <= m_packets[i].granule);
    m_carried = pageGranule;
    return true;
}
