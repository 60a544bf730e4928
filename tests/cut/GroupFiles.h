#pragma once

// Test inputs of several Vorbis streams: single-stream files grouped into one.

#include "fixtures/VorbisFixture.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

// Two single-stream files grouped into one: both BOS pages, then both streams' header pages, then the data pages
// in the order of their granule positions (both streams have the same rate).
inline bool groupFiles(const QString &a, const QString &b, const QString &out)
{
    std::vector<OggPageInfo> pa, pb;
    if (!readOggPages(a, &pa) || !readOggPages(b, &pb))
        return false;
    auto fileBytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray ba = fileBytes(a), bb = fileBytes(b);
    auto bytes = [](const QByteArray &file, const OggPageInfo &p) { return file.mid(int(p.offsetBytes), int(p.sizeBytes)); };
    QByteArray result = bytes(ba, pa[0]) + bytes(bb, pb[0]);
    std::size_t ia = 1, ib = 1;
    while (ia < pa.size() && pa[ia].granulePos == 0)
        result += bytes(ba, pa[ia++]);
    while (ib < pb.size() && pb[ib].granulePos == 0)
        result += bytes(bb, pb[ib++]);
    while (ia < pa.size() || ib < pb.size()) {
        const bool takeA = ib >= pb.size() || (ia < pa.size() && pa[ia].granulePos <= pb[ib].granulePos);
        result += takeA ? bytes(ba, pa[ia++]) : bytes(bb, pb[ib++]);
    }
    QFile f(out);
    return f.open(QIODevice::WriteOnly) && f.write(result) == result.size();
}


// A long file of two streams, the second of which ends early: `seconds` of 44.1 kHz stereo at quality 1 (large
// pages, so that the file is some megabytes; serial 1111) and 10 s of mono at `shortRate` (serial 2222), grouped
// into `out` beside the two single-stream files it is made of.
inline bool writeStreamEndingEarly(const QString &out, double seconds, long shortRate)
{
    VorbisFixtureOptions longOptions, shortOptions;
    longOptions.serialNumber = 1111;
    longOptions.quality = 1.0f;
    shortOptions.serialNumber = 2222;
    shortOptions.seed = 5;
    const QString a = out + QStringLiteral(".long.ogg");
    const QString b = out + QStringLiteral(".short.ogg");
    return writeVorbisFixture(a, 44100, 2, seconds, longOptions) && writeVorbisFixture(b, shortRate, 1, 10.0, shortOptions)
        && groupFiles(a, b, out);
}
