/*
 * Converts 100-ns times to seconds, trackbar positions and display text, and adds or subtracts
 * them with an overflow check. The conversions differ at the edges: seconds wrap to 32 bits,
 * trackbar positions are held at the 32-bit limits, and the trackbar's length is rounded up.
 */
#include "core/MediaTime.h"

#include <algorithm>
#include <limits>

namespace MediaTime {
std::optional<REFERENCE_TIME> checkedAdd(REFERENCE_TIME a, REFERENCE_TIME b)
{
    REFERENCE_TIME r;
    // The builtin returns true when the exact sum does not fit, so r is returned just when it is
    // the true result.
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

std::optional<REFERENCE_TIME> checkedSub(REFERENCE_TIME a, REFERENCE_TIME b)
{
    REFERENCE_TIME r;
    if (__builtin_sub_overflow(a, b, &r))
        return std::nullopt;
    return r;
}
} // namespace MediaTime

std::int32_t ToSeconds(REFERENCE_TIME t)
{
    // C++ division truncates toward zero; the narrowing keeps the low 32 bits (two's complement).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t / MediaTime::Second)));
}

REFERENCE_TIME FromSeconds(std::int32_t s)
{
    return static_cast<REFERENCE_TIME>(s) * MediaTime::Second;
}

std::int32_t ToTrackPosition(REFERENCE_TIME t)
{
    const REFERENCE_TIME ms = t / MediaTime::Millisecond;
    return static_cast<std::int32_t>(std::clamp<REFERENCE_TIME>(ms, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

REFERENCE_TIME FromTrackPosition(std::int32_t position)
{
    return static_cast<REFERENCE_TIME>(position) * MediaTime::Millisecond;
}

std::int32_t TrackMaximum(REFERENCE_TIME duration)
{
    if (duration <= 0)
        return 0;
    // The remainder test adds one for a part millisecond: 25'000 units give 2 + 1 = 3, and 20'000
    // give 2.
    const REFERENCE_TIME ms = duration / MediaTime::Millisecond + (duration % MediaTime::Millisecond != 0);
    return static_cast<std::int32_t>(std::min<REFERENCE_TIME>(ms, std::numeric_limits<std::int32_t>::max()));
}

namespace {
// printf's "%2.2d" on a signed value: the sign, then at least two digits.
QString padded(std::int64_t v, int width)
{
    // Negating as unsigned stays defined for the lowest 64-bit value, which has no positive
    // counterpart.
    QString digits = QString::number(v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    digits = digits.rightJustified(width, QLatin1Char('0'));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}
} // namespace

QString FormatMediaTime(REFERENCE_TIME t)
{
    // Each unit is the whole count reduced by the next larger one: 37'230'040'000 gives 1 hour, 62
    // % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 ms, so 01:02:03.004.
    const std::int64_t hours = t / MediaTime::Hour;
    const std::int64_t minutes = (t / MediaTime::Minute) % 60;
    const std::int64_t seconds = (t / MediaTime::Second) % 60;
    const std::int64_t millis = (t / MediaTime::Millisecond) % 1000;
    return padded(hours, 2) + QLatin1Char(':') + padded(minutes, 2) + QLatin1Char(':') + padded(seconds, 2)
        + QLatin1Char('.') + padded(millis, 3);
}
