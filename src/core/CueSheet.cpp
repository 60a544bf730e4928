/*
 * Reads a cue sheet line by line and turns its tracks into segments. The track being read decides
 * where a line belongs: TITLE and PERFORMER before the first TRACK describe the whole sheet, later
 * ones that track. parseCueSheet makes sure that track numbers and starts rise and that no track
 * lacks its INDEX 01; cueSegments depends on this, since it ends a track at the next one's start.
 * Commands it does not know are skipped.
 */
#include "core/CueSheet.h"

#include "core/Texts.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

// Adding 2 before dividing by 3 rounds up: frame 1 gives 400002 / 3 = 133334, where plain division
// would give 133333. Frame 75 gives exactly 10000000, one second.
REFERENCE_TIME cueFrameTime(std::int64_t frames)
{
    // frames / 75 s = frames * 400000 / 3 units: rounded up, so never before the frame's first sample.
    return (frames * 400'000 + 2) / 3;
}

namespace {

QString decodeText(const QByteArray &data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence has the whole sheet read again as Latin-1, which has a character for
    // every byte and so cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// The rest of a command's line: a quoted string (quotes removed) or the bare word(s).
QString argumentText(const QString &rest)
{
    const QString trimmed = rest.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"'))) {
        // Without a closing quote the text is returned as it stands, opening quote included; `""`
        // gives an empty string.
        const qsizetype close = trimmed.indexOf(QLatin1Char('"'), 1);
        if (close > 0)
            return trimmed.mid(1, close - 1);
    }
    return trimmed;
}

// mm:ss:ff as frames; minutes may exceed 99.
std::optional<std::int64_t> cueFrames(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::int64_t minutes = match.captured(1).toLongLong();
    const int seconds = match.captured(2).toInt();
    const int frames = match.captured(3).toInt();
    if (seconds >= 60 || frames >= 75)
        return std::nullopt;
    // For example 03:25:40 is (3 * 60 + 25) * 75 + 40 = 15415 frames.
    return (minutes * 60 + seconds) * 75 + frames;
}

} // namespace

std::optional<CueSheet> parseCueSheet(const QByteArray &data, QString *error)
{
    const QStringList lines = decodeText(data).split(QLatin1Char('\n'));
    CueSheet sheet;
    bool haveFile = false;
    // An index rather than a pointer, because sheet.tracks may move its elements as it grows.
    std::optional<std::size_t> track; // the TRACK being read
    // Runs parallel to sheet.tracks: whether the track has had its INDEX 01.
    std::vector<bool> indexed;
    int lineNo = 0;
    int lastLine = 0; // the last line that is not blank, where what is missing at the end is told
    const auto fail = [&](const QString &reason) {
        *error = Texts::cueLine(lineNo, reason);
        return std::nullopt;
    };
    for (const QString &raw : lines) {
        ++lineNo;
        // Trimming also removes the carriage return left over from CRLF line ends.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        lastLine = lineNo;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const QString command = line.left(space < 0 ? line.size() : space).toUpper();
        const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (command == QLatin1String("FILE")) {
            if (haveFile)
                return fail(Texts::cueSeveralFiles());
            haveFile = true;
            // FILE "name" TYPE: the name, without the type that follows it.
            QString name = argumentText(rest);
            // Unquoted, `my disc.wav WAVE` loses its last word and gives "my disc.wav"; a single
            // word is kept whole.
            if (!rest.startsWith(QLatin1Char('"'))) {
                const qsizetype lastSpace = name.lastIndexOf(QLatin1Char(' '));
                if (lastSpace > 0)
                    name = name.left(lastSpace);
            }
            sheet.file = name;
        } else if (command == QLatin1String("TRACK")) {
            bool ok = false;
            const int number = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            // Numbers must rise but may leave gaps, and the first need not be 1.
            if (!ok || number <= 0 || (!sheet.tracks.empty() && number <= sheet.tracks.back().number))
                return fail(ok && number > 0 ? Texts::cueOutOfOrder() : Texts::cueBadTrack(rest));
            // The previous track is complete once a new one starts; the last track gets the same
            // check after the loop.
            if (track && !indexed[*track])
                return fail(Texts::cueTrackWithoutIndex(sheet.tracks[*track].number));
            CueTrack next;
            next.number = number;
            sheet.tracks.push_back(next);
            indexed.push_back(false);
            track = sheet.tracks.size() - 1;
        } else if (command == QLatin1String("INDEX")) {
            if (!track)
                return fail(Texts::cueIndexOutsideTrack());
            // Skipping empty sections allows several spaces between the number and the time.
            const QString number = rest.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            const QString time = rest.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
            const std::optional<std::int64_t> frames = cueFrames(time);
            if (!frames)
                return fail(Texts::cueBadTime(time));
            // Comes after the time check, so a malformed time is refused in any INDEX line.
            if (number.toInt() != 1)
                continue; // INDEX 00 (the pregap) and later indexes do not move a track's start
            const REFERENCE_TIME start = cueFrameTime(*frames);
            if (*track > 0 && start <= sheet.tracks[*track - 1].start)
                return fail(Texts::cueOutOfOrder());
            sheet.tracks[*track].start = start;
            indexed[*track] = true;
        } else if (command == QLatin1String("TITLE")) {
            (track ? sheet.tracks[*track].title : sheet.title) = argumentText(rest);
        } else if (command == QLatin1String("PERFORMER")) {
            (track ? sheet.tracks[*track].performer : sheet.performer) = argumentText(rest);
        } else if (command == QLatin1String("REM")) {
            if (rest.section(QLatin1Char(' '), 0, 0).toUpper() == QLatin1String("DATE"))
                sheet.date = argumentText(rest.section(QLatin1Char(' '), 1));
        }
    }
    if (track && !indexed[*track]) {
        *error = Texts::cueLine(lastLine, Texts::cueTrackWithoutIndex(sheet.tracks[*track].number));
        return std::nullopt;
    }
    if (sheet.tracks.empty()) {
        *error = Texts::cueLine(std::max(lastLine, 1), Texts::cueNoTracks());
        return std::nullopt;
    }
    return sheet;
}

std::vector<Segment> cueSegments(const CueSheet &sheet)
{
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueTrack &track = sheet.tracks[i];
        Segment segment;
        segment.start = track.start;
        // The last track keeps an unset end and so runs to the end of the input.
        if (i + 1 < sheet.tracks.size())
            segment.end = sheet.tracks[i + 1].start;
        segment.title = track.title;
        // A track without its own performer takes the sheet's; a missing title is left empty.
        segment.performer = track.performer.isEmpty() ? sheet.performer : track.performer;
        segment.album = sheet.title;
        segment.date = sheet.date;
        segments.push_back(segment);
    }
    return segments;
}
