/*
 * Turns text or sound levels into segments, checks them against the input's length and each other,
 * and derives each track's tags and file name. The segment parsers check the order of the times
 * without knowing the input's length, so a segment may stay open-ended until closeAndCheckSegments
 * closes it. On the first bad item they set *error and return nothing, not a partial list.
 */
#include "core/SegmentList.h"

#include "core/Texts.h"
#include "core/TimeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
bool readTime(const QString &text, REFERENCE_TIME *time)
{
    const std::optional<REFERENCE_TIME> parsed = parseTimeText(text);
    if (parsed)
        *time = *parsed;
    return parsed.has_value();
}
} // namespace

std::optional<Segment> parseRangeText(QStringView text, QString *error)
{
    // Times hold no minus sign, so the one minus splits the range.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    // dash is -1 without a minus and 0 with an empty start; both are refused, as is a second
    // minus.
    if (dash <= 0 || text.indexOf(QLatin1Char('-'), dash + 1) >= 0) {
        *error = Texts::cutInvalidRange(text.toString());
        return std::nullopt;
    }
    const std::optional<REFERENCE_TIME> start = parseTimeText(text.left(dash));
    const std::optional<REFERENCE_TIME> end = parseTimeText(text.mid(dash + 1));
    if (!start || !end || *end <= *start) {
        *error = Texts::cutInvalidRange(text.toString());
        return std::nullopt;
    }
    Segment segment;
    segment.start = *start;
    segment.end = *end;
    return segment;
}

std::optional<std::vector<Segment>> segmentsFromSplitPoints(QStringView text, QString *error)
{
    std::vector<Segment> segments(1);
    for (const QStringView part : text.split(QLatin1Char(','))) {
        const std::optional<REFERENCE_TIME> point = parseTimeText(part);
        // The first segment starts at 0, so this one test refuses a point at 0, a repeated point
        // and a falling one.
        if (!point || *point <= segments.back().start) {
            *error = Texts::cutInvalidSplitPoints(text.toString());
            return std::nullopt;
        }
        segments.back().end = *point;
        Segment next;
        next.start = *point;
        segments.push_back(next);
    }
    return segments;
}

std::optional<std::vector<Segment>> parseSegmentsFile(const QString &text, QString *error)
{
    // The third group ends in a non-space, so a name keeps its inner spaces and loses the trailing
    // ones; without a name the title stays empty.
    static const QRegularExpression fields(QStringLiteral("^\\s*(\\S+)\\s+(\\S+)(?:\\s+(.*\\S))?\\s*$"));
    std::vector<Segment> segments;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Skipped lines still count in i, so an error gives the line's number in the file.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = fields.match(line);
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
        if (!match.hasMatch() || !readTime(match.captured(1), &start) || !readTime(match.captured(2), &end)
            || end <= start) {
            *error = Texts::cutSegmentsLine(int(i + 1), Texts::cutSegmentsLineForm());
            return std::nullopt;
        }
        Segment segment;
        segment.start = start;
        segment.end = end;
        segment.title = match.captured(3);
        segments.push_back(segment);
    }
    return segments;
}

std::optional<QString> closeAndCheckSegments(std::vector<Segment> &segments, REFERENCE_TIME inputDuration)
{
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment &segment = segments[i];
        // A failure here leaves the earlier segments already closed and the later ones as they
        // were.
        if (segment.start >= inputDuration)
            return Texts::cutRangeBeyondEnd(int(i + 1));
        // An end past the input is cut back to it; since start is below inputDuration, an open
        // segment does not become empty.
        segment.end = std::min(segment.end.value_or(inputDuration), inputDuration);
    }
    // In start order, each range must end before the next starts; the message names them as given.
    std::vector<std::size_t> order(segments.size());
    // Sorts indices rather than segments, so the caller's order and numbering survive.
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return segments[a].start < segments[b].start; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Segment &before = segments[order[k - 1]];
        const Segment &after = segments[order[k]];
        // Comparing neighbours is enough: a range that ends by the next start also ends by all
        // later ones. Ranges that merely touch, such as 0 to 10 and 10 to 20, pass.
        if (*before.end > after.start) {
            const auto [first, second] = std::minmax(order[k - 1], order[k]);
            return Texts::cutOverlappingRanges(int(first + 1), int(second + 1));
        }
    }
    return std::nullopt;
}

QStringList trackComments(const Segment &segment, int number, int total)
{
    QStringList comments;
    const auto add = [&comments](const char *name, const QString &value) {
        if (!value.isEmpty())
            comments << QLatin1String(name) + QLatin1Char('=') + value;
    };
    add("TITLE", segment.title);
    add("ARTIST", segment.performer);
    add("ALBUM", segment.album);
    add("DATE", segment.date);
    add("TRACKNUMBER", QString::number(number));
    add("TRACKTOTAL", QString::number(total));
    return comments;
}

std::optional<QString> checkNamePattern(const QString &pattern)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%'))
            continue;
        // A percent sign at the very end has no letter, so field is null and the message shows a
        // lone %.
        const QChar field = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
        if (field != QLatin1Char('n') && field != QLatin1Char('t') && field != QLatin1Char('b')
            && field != QLatin1Char('e') && field != QLatin1Char('%'))
            return Texts::cutUnknownPatternField(field.isNull() ? QStringLiteral("%") : QLatin1Char('%') + field);
        ++i;
    }
    return std::nullopt;
}

QString expandNamePattern(const QString &pattern, const NameFields &fields)
{
    // A total of 120 gives width 3, so number 5 becomes 005; a total of 8 still gives 05.
    const int width = std::max<int>(2, int(QString::number(fields.total).size()));
    const QString number = QStringLiteral("%1").arg(fields.number, width, 10, QLatin1Char('0'));
    QString title = fields.title.isEmpty() ? number : fields.title;
    title.replace(QLatin1Char('/'), QLatin1Char('-'));
    title.replace(QChar(0), QLatin1Char('-'));
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size()) {
            result += pattern[i];
            continue;
        }
        switch (pattern[++i].unicode()) {
        case 'n':
            result += number;
            break;
        case 't':
            result += title;
            break;
        case 'b':
            result += fields.baseName;
            break;
        case 'e':
            result += fields.extension;
            break;
        // %% arrives here and adds one %; an unknown letter is added without its percent sign.
        default:
            result += pattern[i];
            break;
        }
    }
    return result;
}

std::vector<Segment> segmentsBetweenSilences(const std::vector<float> &levels, REFERENCE_TIME window,
                                             double thresholdDb, REFERENCE_TIME minLength, REFERENCE_TIME duration)
{
    // Levels are amplitudes, so decibels convert with a divisor of 20: -40 dB becomes 0.01.
    const double threshold = std::pow(10.0, thresholdDb / 20.0);
    // Rounds up, so 2500 with windows of 1000 needs 3. Both window and minLength must be above 0;
    // with minWindows 0 the equality test below would never match.
    const std::size_t minWindows = std::size_t((minLength + window - 1) / window);
    std::vector<Segment> segments;
    std::optional<std::size_t> soundFrom;   // first window of the sound since the last silence
    std::size_t quietFrom = 0;              // first window of the current quiet run
    std::size_t quiet = 0;                  // its length in windows
    const auto closeSound = [&](std::size_t endWindow) {
        if (!soundFrom)
            return;
        Segment segment;
        segment.start = REFERENCE_TIME(*soundFrom) * window;
        segment.end = std::min(REFERENCE_TIME(endWindow) * window, duration);
        if (*segment.end > segment.start)
            segments.push_back(segment);
        soundFrom.reset();
    };
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (double(levels[i]) < threshold) {
            if (quiet++ == 0)
                quietFrom = i;
            // Equality fires once per run and cuts at the run's first window; shorter runs stay
            // inside the sound. With minWindows 2, the levels loud, quiet, loud, quiet, quiet,
            // loud give tracks from window 0 to 3 and 5 to 6.
            if (quiet == minWindows)
                closeSound(quietFrom);
            continue;
        }
        quiet = 0;
        if (!soundFrom)
            soundFrom = i;
    }
    // Closes sound that is still open at the end, along with a final quiet run too short to count.
    closeSound(levels.size());
    return segments;
}

bool parseSilenceArgument(QStringView text, double *thresholdDb, REFERENCE_TIME *minLength)
{
    static const QRegularExpression form(QStringLiteral("^(-?\\d+(?:\\.\\d+)?)(?:,(\\d+(?:\\.\\d+)?))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const double db = match.captured(1).toDouble();
    if (db > 0 || db < -200)
        return false;
    // The caller's *minLength is the default when no length is given; both outputs are written
    // after the last check, so a refusal leaves them unchanged.
    REFERENCE_TIME length = *minLength;
    if (match.hasCaptured(2)) {
        const std::optional<REFERENCE_TIME> parsed = parseTimeText(match.captured(2));
        if (!parsed || *parsed <= 0)
            return false;
        length = *parsed;
    }
    *thresholdDb = db;
    *minLength = length;
    return true;
}
