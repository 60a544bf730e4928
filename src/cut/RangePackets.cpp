#include "cut/RangePackets.h"

#include "cut/ogg/PagePackets.h"

#include <algorithm>

bool readRangePackets(OggFilePages &pages, const ScannedFile &file, const OggStreamFormat &format, std::int64_t offset,
                      const std::function<bool(const RangePacket &)> &sink)
{
    PagePackets packets(format);
    pages.seek(offset);
    // Read from where the data begins, the first page of the stream with packets is the stream's first.
    bool firstPage = offset <= file.dataStart;
    bool anyPage = false;
    Granule::Position previousEnd; // where the packet before ends, untrimmed
    ogg_page page;
    std::int64_t at = 0;
    for (;;) {
        const OggFilePages::Result r = pages.next(&page, &at);
        if (r == OggFilePages::Result::End)
            return true;
        if (r == OggFilePages::Result::Error)
            return false;
        if (r == OggFilePages::Result::Skipped) {
            if (anyPage)
                return false;
            continue;
        }
        if (ogg_page_serialno(&page) != format.serial || ogg_page_bos(&page))
            continue;
        packets.pageIn(&page);
        if (packets.hole() && anyPage)
            return false;
        anyPage = true;
        const bool eos = ogg_page_eos(&page) != 0;
        if (!packets.packets().empty()) {
            const Granule::Position granule = Granule::fromPage(ogg_page_granulepos(&page));
            if (!granule || !packets.assignGranules(*granule, eos, firstPage))
                return false;
            firstPage = false;
            for (const CutPacket &p : packets.packets()) {
                RangePacket out;
                out.data = p.data;
                out.bytes = p.bytes;
                out.duration = p.duration;
                out.end = p.granule;
                // A packet of the end-of-stream page keeps its start and is cut short by the page's position.
                out.first = previousEnd ? std::max(*previousEnd, p.granule - p.duration) : p.granule - p.duration;
                previousEnd = out.first + p.duration;
                if (!sink(out))
                    return true;
            }
        }
        if (eos)
            return true;
    }
}
