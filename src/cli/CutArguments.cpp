#include "cli/CutArguments.h"

#include "core/Texts.h"

#include <cstdint>
#include <limits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// The digits as a number, or nothing beyond the 64-bit range.
std::optional<std::int64_t> digitsValue(QStringView digits)
{
    std::int64_t value = 0;
    for (QChar c : digits) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - '0', &value))
            return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> scaled(std::int64_t value, std::int64_t unit)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(value, unit, &result))
        return std::nullopt;
    return result;
}

// A field that follows a colon: exactly two digits, below 60.
std::optional<std::int64_t> sexagesimalField(QStringView text)
{
    if (text.size() != 2 || !allDigits(text))
        return std::nullopt;
    const std::int64_t value = *digitsValue(text);
    return value < 60 ? std::optional<std::int64_t>(value) : std::nullopt;
}

constexpr int MaxFractionDigits = 7; // 100-ns units

} // namespace

std::optional<REFERENCE_TIME> parseCutTime(QStringView text)
{
    const qsizetype firstColon = text.indexOf(QLatin1Char(':'));
    const qsizetype lastColon = text.lastIndexOf(QLatin1Char(':'));
    QStringView leading;
    QStringView middle; // minutes, when hours lead
    QStringView secondsField = text;
    int fields = 1;
    if (firstColon >= 0) {
        leading = text.first(firstColon);
        secondsField = text.sliced(lastColon + 1);
        fields = 2;
        if (lastColon != firstColon) {
            middle = text.sliced(firstColon + 1, lastColon - firstColon - 1);
            if (middle.contains(QLatin1Char(':')))
                return std::nullopt;
            fields = 3;
        }
    }

    QStringView wholeSeconds = secondsField;
    QStringView fraction;
    const qsizetype point = secondsField.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        wholeSeconds = secondsField.first(point);
        fraction = secondsField.sliced(point + 1);
        if (!allDigits(fraction) || fraction.size() > MaxFractionDigits)
            return std::nullopt;
    }

    std::int64_t fractionUnits = 0;
    for (int i = 0; i < MaxFractionDigits; ++i)
        fractionUnits = fractionUnits * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);

    std::optional<std::int64_t> seconds;
    std::optional<std::int64_t> minutes = 0;
    std::optional<std::int64_t> hours = 0;
    if (fields == 1) {
        seconds = allDigits(wholeSeconds) ? digitsValue(wholeSeconds) : std::nullopt;
    } else {
        seconds = sexagesimalField(wholeSeconds);
        if (fields == 2) {
            minutes = allDigits(leading) ? digitsValue(leading) : std::nullopt;
        } else {
            hours = allDigits(leading) ? digitsValue(leading) : std::nullopt;
            minutes = sexagesimalField(middle);
        }
    }
    if (!seconds || !minutes || !hours)
        return std::nullopt;

    const auto h = scaled(*hours, MediaTime::Hour);
    const auto m = scaled(*minutes, MediaTime::Minute);
    const auto s = scaled(*seconds, MediaTime::Second);
    if (!h || !m || !s)
        return std::nullopt;
    std::optional<REFERENCE_TIME> total = MediaTime::checkedAdd(*h, *m);
    if (total)
        total = MediaTime::checkedAdd(*total, *s);
    if (total)
        total = MediaTime::checkedAdd(*total, fractionUnits);
    return total;
}

namespace {

// "-5" or "-0:10" is a (refused) time rather than an option, so that its error names the time.
bool looksLikeOption(const QString &argument)
{
    if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
        return false;
    const QChar next = argument.at(1);
    return !isAsciiDigit(next) && next != QLatin1Char('.') && next != QLatin1Char(':');
}

CutArguments usage(const QString &error)
{
    CutArguments result;
    result.action = CutArguments::Action::Usage;
    result.error = error;
    return result;
}

} // namespace

CutArguments parseCutArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            CutArguments result;
            result.action = CutArguments::Action::Help;
            return result;
        }
    }
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--version")) {
            CutArguments result;
            result.action = CutArguments::Action::Version;
            return result;
        }
    }

    QStringList operands;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && looksLikeOption(argument))
            return usage(Texts::cutUnknownOption(argument));
        operands.append(argument);
    }
    if (operands.size() != 4)
        return usage(Texts::cutArgumentCount());

    const std::optional<REFERENCE_TIME> start = parseCutTime(operands[2]);
    if (!start)
        return usage(Texts::cutInvalidTime(operands[2]));
    const std::optional<REFERENCE_TIME> end = parseCutTime(operands[3]);
    if (!end)
        return usage(Texts::cutInvalidTime(operands[3]));
    if (*end <= *start)
        return usage(Texts::cutEndNotAfterStart());

    CutArguments result;
    result.action = CutArguments::Action::Cut;
    result.input = operands[0];
    result.output = operands[1];
    result.start = *start;
    result.end = *end;
    return result;
}
