#pragma once

// Chained Ogg files and excerpts written as chains. A chain is several Ogg files one after the other (a radio
// recording starts a new link at each song; `cat` joins files so): each link has its own streams, from its BOS
// pages to its end. The file's time line runs on over the links as a player plays them: link k starts where
// link k-1 ends. An excerpt that spans links, and the ranges of one file joined into one output, are written
// as a chain too: one piece a link, each cut from one link of the input by a cut graph of its own over that
// link's bytes, each with its own headers and its own serials.

#include "core/MediaTime.h"
#include "cut/CutJob.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct OggLink {
    std::int64_t begin = 0;     // the offset of its first BOS page
    std::int64_t end = 0;       // where the next link begins; the file's size for the last
    std::vector<int> serials;   // of its BOS pages, in their order
    REFERENCE_TIME start = 0;   // on the file's time line: the durations of the links before it
    REFERENCE_TIME duration = 0; // as the cut's scan finds it from the link's own pages
    bool picture = false;       // has a picture stream (OGM video, Theora)
};

// Finds the links from the pages' headers (each page's header is read, its body skipped): BOS pages after
// data pages begin a new link. A file that is no chain, or whose pages cannot be walked, is one link
// [0, size) (the cut then says what is wrong with it). A link that takes a serial number of an earlier link
// is not valid Ogg: nothing, with *error naming the serial. The links of the last few files walked are kept
// while each file stays as it was (the same file, size, modification and change time), so that cutting one
// input many times over walks it once.
std::optional<std::vector<OggLink>> findOggLinks(const QString &file, QString *error);
// The walk itself, never remembered: a large file in parts of `partBytes` walked at the same time (up to four).
std::optional<std::vector<OggLink>> walkOggLinks(const QString &file, QString *error, std::int64_t partBytes);

// Reads each link's streams and duration (its headers and its last pages) and sets `start`, `duration` and
// `picture`. False with *error when a link cannot be read.
bool timeOggLinks(const QString &file, std::vector<OggLink> &links, QString *error);

// One link of an excerpt: the range [start, end) in the time of one link of the input, and the serials its
// streams get where they differ from the input's.
struct CutPiece {
    std::size_t link = 0;
    std::int64_t windowBegin = 0; // the input link's bytes
    std::int64_t windowEnd = 0;
    REFERENCE_TIME start = 0;     // in the link's own time
    REFERENCE_TIME end = 0;       // may lie beyond the link's end: to its end
    REFERENCE_TIME length = 0;    // of what the piece holds: end and start within the link
    std::map<int, int> serials;   // input serial -> output serial, for those that change
};

// The pieces of the ranges (on the file's time line, in output order) over timed links: for each range, each
// link it meets, in order. A stream keeps its serial unless an earlier piece of the output took it already
// (a range joined from the same link again); then it gets one derived from the serial and the piece's number,
// unique in the output.
std::vector<CutPiece> planCutPieces(const std::vector<OggLink> &links, const std::vector<CutTimeRange> &ranges);
