#pragma once

// Cue sheets (.cue): FILE, TRACK nn AUDIO, INDEX 01 mm:ss:ff (75 frames a second), TITLE, PERFORMER,
// REM DATE. Other commands (FLAGS, ISRC, PREGAP, INDEX 00, REM ...) are read and ignored.

#include "core/MediaTime.h"
#include "core/SegmentList.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct CueTrack {
    int number = 0;
    QString title;
    QString performer;
    REFERENCE_TIME start = 0;
};

struct CueSheet {
    QString file; // the FILE the tracks belong to
    QString title;
    QString performer;
    QString date;
    std::vector<CueTrack> tracks; // rising numbers and start times
};

// The time of a cue frame count (1/75 s each), rounded up to the next 100 ns: at most 67 ns late, so that a
// cut at it starts on the frame's own first sample, floor(frames * rate / 75), at every sample rate up to
// 133 kHz (and at every rate that is a multiple of 3 or of 25 above that).
REFERENCE_TIME cueFrameTime(std::int64_t frames);

// Reads a cue sheet in UTF-8 (a byte-order mark is skipped; text that is not UTF-8 is read as Latin-1). Nothing
// with *error naming the line and what is wrong: no track, an INDEX outside a TRACK, a bad time (seconds of
// 60 or more, frames of 75 or more), a track without INDEX 01, tracks out of order, several FILEs.
std::optional<CueSheet> parseCueSheet(const QByteArray &data, QString *error);

// The tracks as segments: each from its INDEX 01 to the next one's (the last to the end of the input), with
// its title, its performer (else the sheet's), the sheet's title as the album and its date.
std::vector<Segment> cueSegments(const CueSheet &sheet);
