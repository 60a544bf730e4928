/*
 * Turns the argument list into a CutArguments value in stages. Help and version are looked for
 * first, one loop then separates options from operands and notes the segment source, and the last
 * stage reads the operands as that source demands. Every refusal leaves through usage(), so the
 * caller gets either a whole request or an error text. Files named by options are not opened here,
 * so for such sources only the name is kept.
 */
#include "cli/CutArguments.h"

#include "core/Texts.h"
#include "core/TimeText.h"

#include <QRegularExpression>

#include <limits>

namespace {

// "-5" or "-0:10" is a (refused) time rather than an option, so that its error names the time.
bool looksLikeOption(const QString &argument)
{
    // A lone "-" is an operand, which lets it stand for standard output as OUTPUT.
    if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
        return false;
    const QChar next = argument.at(1);
    const bool digit = next >= QLatin1Char('0') && next <= QLatin1Char('9');
    // "--" passes as an option here, so the main loop still has to recognise it as the end of the
    // options.
    return !digit && next != QLatin1Char('.') && next != QLatin1Char(':');
}

// Starts from a default CutArguments, so nothing read before the error reaches the caller.
CutArguments usage(const QString &error)
{
    CutArguments result;
    result.action = CutArguments::Action::Usage;
    result.error = error;
    return result;
}

} // namespace

// SameRange takes one excerpt from each input, while the other sources can take several from one
// input, so their pattern carries the further field %n.
QString defaultNamePattern(CutArguments::Source source)
{
    return source == CutArguments::Source::SameRange ? QStringLiteral("%b.%e") : QStringLiteral("%b %n.%e");
}

CutArguments parseCutArguments(const QStringList &arguments)
{
    // The scan does not know which options take values, so `-o --help` asks for help too. After
    // "--" the same word is an operand.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            CutArguments result;
            result.action = CutArguments::Action::Help;
            return result;
        }
    }
    // A loop of its own, so that `--version --help` still gives help, whatever the order.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--version")) {
            CutArguments result;
            result.action = CutArguments::Action::Version;
            return result;
        }
    }

    CutArguments result;
    QStringList operands;
    bool optionsEnded = false;
    // Set by every accepted option except --no-verify. It decides how the operands are read: once
    // it is set without a source, those after the first are ranges, not an output name and two
    // times.
    bool batch = false;
    // A count rather than a flag, so that the same source given twice is refused as well.
    int sources = 0; // segment sources named by options
    // Kept as typed until the operands are known; a missing folder or input is therefore reported
    // before a bad time.
    std::optional<std::pair<QString, QString>> sameRange;
    QString splitPoints;
    // Accepts "-48" or "-48.5,0.5"; only the first number may be negative.
    static const QRegularExpression silenceValue(QStringLiteral("^-?\\d+(\\.\\d+)?(,\\d+(\\.\\d+)?)?$"));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (optionsEnded || !looksLikeOption(argument)) {
            operands.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        std::optional<QString> attached; // --name=value
        // Only the first "=" separates, so `--cue=a=b.cue` yields the value "a=b.cue". Short
        // options are left whole, which makes `-o=x` an unknown option.
        if (argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('='))) {
            attached = argument.section(QLatin1Char('='), 1);
            argument = argument.section(QLatin1Char('='), 0, 0);
        }
        // Moves the loop's own index when it takes the next argument, so that the value is not
        // read again as an option or operand. The value is taken whatever it looks like: `-o -x`
        // sets the pattern to "-x".
        const auto value = [&](QString *out) {
            if (attached) {
                *out = *attached;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        const auto option = [&](const char *name) { return argument == QLatin1String(name); };
        QString text;
        // The test for `attached` sends a switch with a value, such as `--json=1`, on to the
        // unknown option error.
        if (option("--no-verify") && !attached) {
            result.verify = false;
        } else if (option("--dry-run") && !attached) {
            result.dryRun = batch = true;
        } else if (option("--json") && !attached) {
            result.json = batch = true;
        } else if (option("--force") && !attached) {
            result.force = batch = true;
        } else if (option("--join") && !attached) {
            result.join = batch = true;
        } else if (option("--remove") && !attached) {
            // Both times must exist: with five arguments and i = 3, i + 2 = 5 is past the end and
            // is refused.
            if (i + 2 >= arguments.size())
                return usage(Texts::cutOptionNeedsValue(argument));
            const std::optional<REFERENCE_TIME> start = parseTimeText(arguments[i + 1]);
            if (!start)
                return usage(Texts::cutInvalidTime(arguments[i + 1]));
            const std::optional<REFERENCE_TIME> end = parseTimeText(arguments[i + 2]);
            if (!end)
                return usage(Texts::cutInvalidTime(arguments[i + 2]));
            if (*end <= *start)
                return usage(Texts::cutEndNotAfterStart());
            // Steps over the two times, which would otherwise be collected as operands.
            i += 2;
            result.removed.start = *start;
            result.removed.end = *end;
            result.source = CutArguments::Source::Remove;
            ++sources;
            result.join = batch = true;
        } else if (option("--chapters") && !attached) {
            result.source = CutArguments::Source::Chapters;
            ++sources;
            batch = true;
        } else if (option("--silence")) {
            // In `--silence in.opus` the name does not have the form of a value, so it stays an
            // operand.
            result.source = CutArguments::Source::Silence;
            ++sources;
            batch = true;
            // The value is optional: taken when attached or when the next argument has its form.
            if (!attached && i + 1 < arguments.size() && silenceValue.match(arguments[i + 1]).hasMatch())
                attached = arguments[++i];
            // Without a value the defaults in CutArguments stay in force.
            if (attached && !parseSilenceArgument(*attached, &result.silenceDb, &result.silenceMinLength))
                return usage(Texts::cutInvalidSilence(*attached));
        } else if (option("-o") || option("-d") || option("-j") || option("--split-at") || option("--cue")
                   || option("--segments")) {
            if (!value(&text))
                return usage(Texts::cutOptionNeedsValue(argument));
            batch = true;
            if (option("-o")) {
                result.pattern = text;
            } else if (option("-d")) {
                result.folder = text;
            } else if (option("-j")) {
                bool ok = false;
                result.jobs = text.toInt(&ok);
                // toInt clears ok for text that is no number and for one too large for an int.
                if (!ok || result.jobs < 1 || result.jobs > 64)
                    return usage(Texts::cutInvalidJobs(text));
            } else if (option("--split-at")) {
                result.source = CutArguments::Source::SplitAt;
                splitPoints = text;
                ++sources;
            } else {
                result.source = option("--cue") ? CutArguments::Source::Cue : CutArguments::Source::Segments;
                result.sourceFile = text;
                ++sources;
            }
        } else if (option("--range") && !attached) {
            if (i + 2 >= arguments.size())
                return usage(Texts::cutOptionNeedsValue(argument));
            sameRange = std::make_pair(arguments[i + 1], arguments[i + 2]);
            i += 2;
            result.source = CutArguments::Source::SameRange;
            ++sources;
            batch = true;
        } else {
            // Names the argument as typed, since `argument` may have lost its "=value" part.
            return usage(Texts::cutUnknownOption(arguments[i]));
        }
    }
    // Checked after the loop because `source` only remembers the last one named.
    if (sources > 1)
        return usage(Texts::cutOneSegmentSource());
    // A joined file is made from the segments of one input, while --range may name many.
    if (result.join && result.source == CutArguments::Source::SameRange)
        return usage(Texts::cutJoinOneInput());

    if (!batch) {
        // The one excerpt, as it always was.
        if (operands.size() != 4)
            return usage(Texts::cutArgumentCount());
        const std::optional<REFERENCE_TIME> start = parseTimeText(operands[2]);
        if (!start)
            return usage(Texts::cutInvalidTime(operands[2]));
        const std::optional<REFERENCE_TIME> end = parseTimeText(operands[3]);
        if (!end)
            return usage(Texts::cutInvalidTime(operands[3]));
        // An empty range is refused too: the end must lie strictly after the start.
        if (*end <= *start)
            return usage(Texts::cutEndNotAfterStart());
        result.action = CutArguments::Action::Cut;
        result.input = operands[0];
        result.output = operands[1];
        result.start = *start;
        result.end = *end;
        return result;
    }

    // An empty pattern means the default, so `-o ""` acts like no -o at all.
    if (!result.pattern.isEmpty()) {
        if (const std::optional<QString> unknown = checkNamePattern(result.pattern))
            return usage(*unknown);
    }
    QString error;
    switch (result.source) {
    case CutArguments::Source::SameRange: {
        if (result.folder.isEmpty() || operands.isEmpty())
            return usage(Texts::cutRangeNeedsFolder());
        const std::optional<REFERENCE_TIME> start = parseTimeText(sameRange->first);
        if (!start)
            return usage(Texts::cutInvalidTime(sameRange->first));
        const std::optional<REFERENCE_TIME> end = parseTimeText(sameRange->second);
        if (!end)
            return usage(Texts::cutInvalidTime(sameRange->second));
        if (*end <= *start)
            return usage(Texts::cutEndNotAfterStart());
        Segment segment;
        segment.start = *start;
        segment.end = *end;
        // The one segment serves all the inputs.
        result.segments = {segment};
        result.inputs = operands;
        break;
    }
    case CutArguments::Source::Ranges: {
        if (operands.isEmpty())
            return usage(Texts::cutBatchNeedsInput());
        if (operands.size() == 1)
            return usage(Texts::cutNoSegments());
        // Operand 0 is the input, so the ranges start at 1.
        for (qsizetype k = 1; k < operands.size(); ++k) {
            const std::optional<Segment> segment = parseRangeText(operands[k], &error);
            if (!segment)
                return usage(error);
            result.segments.push_back(*segment);
        }
        // Typed ranges are closed: their overlap is known without the input.
        std::vector<Segment> closed = result.segments;
        // The input's length is not known yet, so the largest time stands for its end. The check
        // gets a copy, which leaves result.segments as typed.
        if (const std::optional<QString> overlap = closeAndCheckSegments(closed, std::numeric_limits<REFERENCE_TIME>::max()))
            return usage(*overlap);
        result.inputs = {operands[0]};
        break;
    }
    case CutArguments::Source::SplitAt: {
        const auto segments = segmentsFromSplitPoints(splitPoints, &error);
        if (!segments)
            return usage(error);
        // SplitAt already has its segments and goes on only for the rule of exactly one input,
        // shared with the sources below.
        result.segments = *segments;
        [[fallthrough]];
    }
    case CutArguments::Source::Cue:
    case CutArguments::Source::Chapters:
    case CutArguments::Source::Silence:
    case CutArguments::Source::Segments:
    case CutArguments::Source::Remove:
        if (operands.size() != 1)
            return usage(operands.isEmpty() ? Texts::cutBatchNeedsInput() : Texts::cutOneSegmentSource());
        result.inputs = operands;
        break;
    }
    result.action = CutArguments::Action::Batch;
    return result;
}
