#pragma once

// The excerpts of a batch: ranges of one input, where they come from (typed ranges, split points, a segments
// file, a cue sheet, chapter comments, silences), the overlap check, the tags each track gets and the output
// name pattern. Pure functions over text and times: the command line uses them now, the window's segment list
// can use them as they are.

#include "core/MediaTime.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

struct Segment {
    REFERENCE_TIME start = 0;
    std::optional<REFERENCE_TIME> end; // nothing: to the end of the input
    QString title;                     // empty when the source names none
    QString performer;
    QString album;
    QString date;
};

// "START-END", both in the forms of parseTimeText, END after START. Nothing with *error set otherwise.
std::optional<Segment> parseRangeText(QStringView text, QString *error);

// "T1,T2,...": times after 0 in rising order. The segments are [0, T1), [T1, T2), ..., [Tn, end of input).
std::optional<std::vector<Segment>> segmentsFromSplitPoints(QStringView text, QString *error);

// A segments file: one "START END [NAME]" a line (NAME is the rest of the line), blank lines and lines that
// start with '#' skipped. The error names the line.
std::optional<std::vector<Segment>> parseSegmentsFile(const QString &text, QString *error);

// The ranges in the order given, once each is bounded by `inputDuration`: the first two that overlap
// ("Ranges 2 and 3 overlap"), a range that starts at or beyond the end, or nothing when all is well.
// Segments open to the end are closed with inputDuration in `segments`.
std::optional<QString> closeAndCheckSegments(std::vector<Segment> &segments, REFERENCE_TIME inputDuration);

// The comments that a track gets on top of the source's own: TITLE, ARTIST, ALBUM, DATE when the segment has
// them, TRACKNUMBER and TRACKTOTAL always, as "NAME=value".
QStringList trackComments(const Segment &segment, int number, int total);

// What a name pattern is filled with: %n the number (zero-padded to the width of the total, at least two
// digits), %t the title (the number when there is none), %b the input's base name, %e its extension (without
// the point), %% a percent sign.
struct NameFields {
    int number = 1;
    int total = 1;
    QString title;
    QString baseName;
    QString extension;
};
// Nothing when every field of the pattern is known, else the message naming the first unknown one.
std::optional<QString> checkNamePattern(const QString &pattern);
// The pattern filled. A slash (or NUL) in a title becomes '-', so that a title never names another folder.
QString expandNamePattern(const QString &pattern, const NameFields &fields);

// Silences: the windows of `levels` (RMS in 0 .. 1, one per `window`) below `thresholdDb` dBFS, in runs of at
// least `minLength`. The tracks are the sound between them: each starts where a silence ends (or at 0) and
// ends where the next begins (or at `duration`), so the silences themselves are left out. Times are whole
// windows: a track's ends lie within one window of the sound's.
std::vector<Segment> segmentsBetweenSilences(const std::vector<float> &levels, REFERENCE_TIME window,
                                             double thresholdDb, REFERENCE_TIME minLength, REFERENCE_TIME duration);
// "DB[,SECONDS]" of --silence: a level in dBFS (at most 0) and a length above 0.
bool parseSilenceArgument(QStringView text, double *thresholdDb, REFERENCE_TIME *minLength);
