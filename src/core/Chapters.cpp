/*
 * Reads chapter marks from comment fields and turns them into segments. parseChapterComments
 * gathers times and names by chapter number, in whatever order the fields come, and checks that
 * the starts rise; chapterSegments relies on that when it ends a chapter at the next one's start.
 * chapterCommentNames uses the same expression, so both agree on what a chapter field is.
 */
#include "core/Chapters.h"

#include "core/Texts.h"
#include "core/TimeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {
const QRegularExpression &chapterField()
{
    // Six digits at most keep the number within an int, and the dot option lets a value contain
    // line breaks.
    static const QRegularExpression field(QStringLiteral("^CHAPTER(\\d{1,6})(NAME)?=(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    return field;
}
} // namespace

std::optional<std::vector<Chapter>> parseChapterComments(const QStringList &comments, QString *error)
{
    std::map<int, Chapter> byNumber;
    // Needed because a name field alone also creates an entry in byNumber.
    std::map<int, bool> timed;
    for (const QString &comment : comments) {
        const QRegularExpressionMatch match = chapterField().match(comment);
        if (!match.hasMatch())
            continue;
        // CHAPTER1 and CHAPTER001 share one entry, and a repeated field replaces the earlier
        // value.
        const int number = match.captured(1).toInt();
        Chapter &chapter = byNumber[number];
        chapter.number = number;
        if (match.hasCaptured(2)) {
            chapter.name = match.captured(3);
            continue;
        }
        // HH:MM:SS.mmm, and the other forms of a typed time.
        const std::optional<REFERENCE_TIME> start = parseTimeText(match.captured(3).trimmed());
        if (!start) {
            *error = Texts::chapterBadTime(comment.section(QLatin1Char('='), 0, 0));
            return std::nullopt;
        }
        chapter.start = *start;
        timed[number] = true;
    }
    std::vector<Chapter> chapters;
    for (const auto &[number, chapter] : byNumber) {
        if (!timed[number])
            continue; // a name without a time marks nothing
        // Equal starts are refused too, as they would make an empty segment.
        if (!chapters.empty() && chapter.start <= chapters.back().start) {
            *error = Texts::chaptersOutOfOrder();
            return std::nullopt;
        }
        chapters.push_back(chapter);
    }
    if (chapters.empty()) {
        *error = Texts::chaptersNone();
        return std::nullopt;
    }
    return chapters;
}

QStringList chapterCommentNames(const QStringList &comments)
{
    QStringList names;
    for (const QString &comment : comments)
        if (chapterField().match(comment).hasMatch())
            names << comment.section(QLatin1Char('='), 0, 0);
    names.removeDuplicates();
    return names;
}

std::vector<Segment> chapterSegments(const std::vector<Chapter> &chapters)
{
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        Segment segment;
        segment.start = chapters[i].start;
        // The last segment's end stays unset, which means open to the end.
        if (i + 1 < chapters.size())
            segment.end = chapters[i + 1].start;
        segment.title = chapters[i].name;
        segments.push_back(segment);
    }
    return segments;
}
