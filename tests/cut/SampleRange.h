#pragma once

// Sample positions of the exactness tests: what the excerpt of [start, end) must decode to.

#include "core/MediaTime.h"

#include <QFile>
#include <QString>

#include <vorbis/vorbisfile.h>

#include <vector>

// floor(t * rate / 10^7) without overflow.
inline qint64 sampleAt(REFERENCE_TIME t, int rate)
{
    return qint64((static_cast<__int128>(t) * rate) / MediaTime::Second);
}

// Where each packet's samples end, as libvorbisfile returns them packet by packet.
inline std::vector<qint64> packetEnds(const QString &path)
{
    std::vector<qint64> ends;
    OggVorbis_File vf;
    if (ov_fopen(QFile::encodeName(path).constData(), &vf) != 0)
        return ends;
    qint64 total = 0;
    int section = 0;
    float **pcm = nullptr;
    for (;;) {
        const long n = ov_read_float(&vf, &pcm, 1 << 20, &section);
        if (n <= 0)
            break;
        total += n;
        ends.push_back(total);
    }
    ov_clear(&vf);
    return ends;
}
