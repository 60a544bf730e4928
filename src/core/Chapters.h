#pragma once

// Chapter comments of an Ogg file: CHAPTER001=HH:MM:SS.mmm and CHAPTER001NAME=Name (the numbers need not be
// three digits, the names are optional).

#include "core/MediaTime.h"
#include "core/SegmentList.h"

#include <QStringList>

#include <optional>
#include <vector>

struct Chapter {
    int number = 0;
    REFERENCE_TIME start = 0;
    QString name;
};

// The chapters of `comments` ("NAME=value" fields, names in any case) by number. Nothing with *error when
// there is no chapter, a time cannot be read, or the starts do not rise with the numbers.
std::optional<std::vector<Chapter>> parseChapterComments(const QStringList &comments, QString *error);

// The chapter fields of `comments` by name (CHAPTER001, CHAPTER001NAME, ...), to leave out of each track:
// they tell the whole file's times.
QStringList chapterCommentNames(const QStringList &comments);

// Each chapter as a segment to the next one's start (the last to the end of the input), titled with its name.
std::vector<Segment> chapterSegments(const std::vector<Chapter> &chapters);
