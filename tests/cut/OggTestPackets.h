#pragma once

// Reads every packet of every logical stream of an Ogg file with libogg, for tests that compare an excerpt's
// packets with the input's.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ogg/ogg.h>

#include <cstdint>
#include <map>
#include <vector>

struct TestPacket {
    QByteArray data;
    std::int64_t granulePos = -1; // the page's granule position when the packet is the last to end on it
};

struct TestStream {
    int serial = 0;
    std::vector<TestPacket> packets; // headers included
    bool eos = false;
    // OGM: "video", "audio", "text"; else "vorbis" or the first bytes.
    QByteArray kind() const
    {
        if (packets.empty())
            return {};
        const QByteArray &p = packets.front().data;
        if (p.startsWith("\x01vorbis"))
            return "vorbis";
        if (p.size() > 9 && p.at(0) == 0x01)
            return QByteArray(p.constData() + 1, 8).replace('\0', "").trimmed();
        return p.left(8);
    }
    // OGM data packets (bit 0 of the first byte clear) or Vorbis audio packets.
    std::vector<const TestPacket *> dataPackets() const
    {
        std::vector<const TestPacket *> out;
        for (const auto &p : packets)
            if (p.data.isEmpty() || (p.data.at(0) & 1) == 0)
                out.push_back(&p);
        return out;
    }
};

// The streams in the order of their BOS pages; false if the file cannot be read or holds a hole.
inline bool readTestStreams(const QString &path, std::vector<TestStream> *streams)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(&sync, long(bytes.size()));
    std::map<int, ogg_stream_state> states;
    std::map<int, std::size_t> index;
    ogg_page page;
    bool ok = true;
    for (;;) {
        const int r = ogg_sync_pageout(&sync, &page);
        if (r == 0)
            break;
        if (r < 0) {
            ok = false;
            continue;
        }
        const int serial = ogg_page_serialno(&page);
        if (!states.count(serial)) {
            ogg_stream_init(&states[serial], serial);
            index[serial] = streams->size();
            streams->push_back(TestStream{serial, {}, false});
        }
        ogg_stream_state &os = states[serial];
        ogg_stream_pagein(&os, &page);
        TestStream &s = (*streams)[index[serial]];
        ogg_packet packet;
        int got;
        while ((got = ogg_stream_packetout(&os, &packet)) != 0) {
            if (got < 0) {
                ok = false;
                continue;
            }
            s.packets.push_back({QByteArray(reinterpret_cast<const char *>(packet.packet), int(packet.bytes)), packet.granulepos});
        }
        if (ogg_page_eos(&page))
            s.eos = true;
    }
    for (auto &[serial, os] : states)
        ogg_stream_clear(&os);
    ogg_sync_clear(&sync);
    return ok;
}

// The duration field of an OGM data packet (0 when it has none).
inline std::int64_t ogmPacketDuration(const QByteArray &p)
{
    if (p.isEmpty())
        return 0;
    const unsigned b = static_cast<unsigned char>(p.at(0));
    const int n = int((b >> 6) | ((b & 2) << 1));
    std::int64_t v = 0;
    for (int i = n; i >= 1 && i < p.size(); --i)
        v = (v << 8) | static_cast<unsigned char>(p.at(i));
    return v;
}
