#pragma once

// What the command line and the window learn of an Ogg input without cutting it: its streams and their
// comment fields (read from the headers, nothing decoded), its duration, and the sound level of its Vorbis
// audio over time (decoded with libvorbis) for finding silences.

#include "core/MediaTime.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct OggInputStream {
    int serial = 0;
    QString codec;       // "Vorbis", "XVID", ...
    QString vendor;      // of the comment header; empty without one
    QStringList comments; // "NAME=value", in the header's order
    int sampleRate = 0;  // audio kinds; 0 otherwise
    bool kept = true;    // false for a stream an excerpt leaves out (Skeleton) or that cannot be cut
};

struct OggInputInfo {
    std::vector<OggInputStream> streams; // in the order of their first pages (of the first link of a chain)
    REFERENCE_TIME duration = 0;         // as the player shows it (a chain's: all its links one after the other)
    int links = 1;                       // a chained file's links
    bool picture = false;                // a stream (of any link) is video
};

// Reads the headers from the start and the last pages from the end (of each link of a chain). Nothing with *error (the user's
// text, naming the file) when the file cannot be read or is no Ogg file.
std::optional<OggInputInfo> readOggInput(const QString &file, QString *error);

// The RMS level (0 .. 1, over every channel) of each `window` of the first Vorbis stream, from time 0 on; the
// last window may be short. Nothing with *error when the file has no Vorbis stream (Texts::silenceNeedsVorbis)
// or cannot be read.
std::optional<std::vector<float>> readVorbisLevels(const QString &file, REFERENCE_TIME window, QString *error);
