#include "cut/FlacRangeDecoder.h"

#include "cut/RangePackets.h"

std::optional<std::vector<std::int32_t>> decodeFlacRange(OggFilePages &pages, const ScannedFile &file,
                                                         const OggStreamFormat &format, std::int64_t from,
                                                         std::int64_t count)
{
    if (!format.flac || format.headers.empty())
        return std::nullopt;
    const QByteArray &firstPacket = format.headers.front();
    // Frames are whole of themselves: no decoder state runs from one to the next, and none needs a pre-roll.
    return decodeRange<std::int32_t>(pages, file, format, from, count, 0, format.flac->channels,
                                     [&firstPacket](const RangePacket &p, std::vector<std::int32_t> &out) {
                                         auto samples = decodeFlacFrame(firstPacket, p.data, std::size_t(p.bytes));
                                         if (!samples)
                                             return false;
                                         out = std::move(*samples);
                                         return true;
                                     });
}
