/*
 * Turns a typed time into a whole number of 100-ns units, or into one reason for refusing it,
 * without floating point. parse() cuts the text at its colons and decimal point and reads each
 * piece into a Field that carries either a number or an error; firstError() then picks the one
 * reason to report. Only when the pieces pass are they scaled to units and added, with overflow
 * reported as TooLarge. parseTimeText() is the way in, and timeTextMessage() turns the reason into
 * words for the user.
 */
#include "core/TimeText.h"

#include "core/Texts.h"

#include <cstdint>

namespace {

// QChar::isDigit() would also accept digits of other scripts, for which subtracting '0' in
// digitsValue() gives no digit value.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    // An empty piece is not a number; this is what turns away "12.", ".5" and ":30".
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
        // Both steps need the check: for 9223372036854775808 the product 922337203685477580 * 10
        // still fits, and only adding the 8 overflows.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - '0', &value))
            return std::nullopt;
    }
    return value;
}

constexpr int MaxFractionDigits = 7; // 100-ns units

// The outcome of one step: a value, or why there is none.
struct Field {
    std::int64_t value = 0;
    TimeTextError error = TimeTextError::None;
};

Field refused(TimeTextError error)
{
    return {0, error};
}

// A field that leads the text or stands alone: any count of digits.
Field countField(QStringView text)
{
    if (!allDigits(text))
        return refused(TimeTextError::NotATime);
    const auto value = digitsValue(text);
    return value ? Field{*value} : refused(TimeTextError::TooLarge);
}

// A field that follows a colon: exactly two digits, below 60.
Field sexagesimalField(QStringView text)
{
    if (text.size() != 2 || !allDigits(text))
        return refused(TimeTextError::NotATime);
    // Two digits reach 99 at most, so digitsValue() has a value here and can be dereferenced.
    const std::int64_t value = *digitsValue(text);
    return value < 60 ? Field{value} : refused(TimeTextError::FieldAbove59);
}

// An error passes through unchanged, and a field the text did not have is 0 and adds nothing.
Field scaled(Field field, std::int64_t unit)
{
    if (field.error != TimeTextError::None)
        return field;
    std::int64_t result = 0;
    if (__builtin_mul_overflow(field.value, unit, &result))
        return refused(TimeTextError::TooLarge);
    return {result};
}

// The worst of the fields' errors: a text that is not a time at all says so first.
TimeTextError firstError(std::initializer_list<Field> fields)
{
    const TimeTextError order[] = {TimeTextError::NotATime, TimeTextError::FieldAbove59, TimeTextError::TooLarge};
    // The errors are the outer loop, so their rank decides and not the position of the field:
    // "99999999999999999999:75" reports FieldAbove59, though its leading field is TooLarge.
    for (TimeTextError error : order) {
        for (const Field &field : fields)
            if (field.error == error)
                return error;
    }
    return TimeTextError::None;
}

std::optional<REFERENCE_TIME> parse(QStringView text, TimeTextError &error)
{
    if (text.isEmpty()) {
        error = TimeTextError::Empty;
        return std::nullopt;
    }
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
        // "1:02:03" has its colons at 1 and 4, so the middle is the two characters from index 2.
        // With more than three fields a colon is left inside the middle.
        if (lastColon != firstColon) {
            middle = text.sliced(firstColon + 1, lastColon - firstColon - 1);
            if (middle.contains(QLatin1Char(':'))) {
                error = TimeTextError::NotATime;
                return std::nullopt;
            }
            fields = 3;
        }
    }

    QStringView wholeSeconds = secondsField;
    QStringView fraction;
    // The point is looked for in the last field only; in "1.5:30" it stays in the leading field
    // and fails the digit check there.
    const qsizetype point = secondsField.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        wholeSeconds = secondsField.first(point);
        fraction = secondsField.sliced(point + 1);
        if (!allDigits(fraction)) {
            error = TimeTextError::NotATime;
            return std::nullopt;
        }
    }

    Field seconds;
    Field minutes;
    Field hours;
    if (fields == 1) {
        seconds = countField(wholeSeconds);
    } else {
        seconds = sexagesimalField(wholeSeconds);
        if (fields == 2) {
            minutes = countField(leading);
        } else {
            hours = countField(leading);
            minutes = sexagesimalField(middle);
        }
    }
    error = firstError({seconds, minutes, hours});
    // Decimals are counted after the fields are judged, so "1:75.12345678" reports FieldAbove59.
    if (error == TimeTextError::None && fraction.size() > MaxFractionDigits)
        error = TimeTextError::TooManyDecimals;
    if (error != TimeTextError::None)
        return std::nullopt;

    // Missing decimals count as zeros: ".5" gives 5000000 units and ".25" gives 2500000. Seven
    // digits stay below one second.
    std::int64_t fractionUnits = 0;
    for (int i = 0; i < MaxFractionDigits; ++i)
        fractionUnits = fractionUnits * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);

    const Field h = scaled(hours, MediaTime::Hour);
    const Field m = scaled(minutes, MediaTime::Minute);
    const Field s = scaled(seconds, MediaTime::Second);
    std::optional<REFERENCE_TIME> total;
    // Fields that fit one by one can still overflow together, so the sum is built in checked steps
    // and an empty total becomes TooLarge.
    if (firstError({h, m, s}) == TimeTextError::None) {
        total = MediaTime::checkedAdd(h.value, m.value);
        if (total)
            total = MediaTime::checkedAdd(*total, s.value);
        if (total)
            total = MediaTime::checkedAdd(*total, fractionUnits);
    }
    error = total ? TimeTextError::None : TimeTextError::TooLarge;
    return total;
}

} // namespace

std::optional<REFERENCE_TIME> parseTimeText(QStringView text, TimeTextError *error)
{
    // A local takes the reason, so parse() can write it even when the caller passed no pointer; on
    // success the caller's value is set to None.
    TimeTextError why = TimeTextError::None;
    const std::optional<REFERENCE_TIME> time = parse(text, why);
    if (error)
        *error = why;
    return time;
}

QString timeTextMessage(TimeTextError error, const QString &text)
{
    switch (error) {
    case TimeTextError::None:
        return {};
    case TimeTextError::Empty:
        return Texts::timeEmpty();
    case TimeTextError::NotATime:
        return Texts::cutInvalidTime(text);
    case TimeTextError::FieldAbove59:
        return Texts::timeFieldAbove59(text);
    case TimeTextError::TooManyDecimals:
        return Texts::timeTooManyDecimals(text);
    case TimeTextError::TooLarge:
        return Texts::timeTooLarge(text);
    }
    // Reached only by a value that is none of the enumerators.
    return Texts::cutInvalidTime(text);
}
