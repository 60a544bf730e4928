#pragma once

// Granule position and time arithmetic for the cut. An absent granule position (a page on which no packet
// ends, a packet whose position is not known) is an empty Granule::Position, never a value: libogg's -1 is
// turned into it where a page is read and back where one is written. Values are signed 64-bit; where a
// result would leave that range, the checked operations yield nothing and the saturated ones clamp, none of
// them wraps.

#include "core/MediaTime.h"

#include <cstdint>
#include <optional>

namespace Granule {
using Position = std::optional<std::int64_t>;

// A granule position as an Ogg page stores it: -1 says that no packet ends on the page.
inline Position fromPage(std::int64_t stored)
{
    return stored == -1 ? Position() : Position(stored);
}

inline std::int64_t toPage(Position granule)
{
    return granule ? *granule : -1;
}

inline std::optional<std::int64_t> add(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

inline std::optional<std::int64_t> sub(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// a + b and a - b clamped to the signed 64-bit range: for comparisons and bounds, never for positions written.
inline std::int64_t addSaturated(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

inline std::int64_t subSaturated(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// floor(value * mul / div) for div > 0, or nothing when the result leaves 64 bits.
inline std::optional<std::int64_t> mulDivFloor(std::int64_t value, std::int64_t mul, std::int64_t div)
{
    if (div <= 0)
        return std::nullopt;
    const __int128 p = static_cast<__int128>(value) * mul;
    __int128 q = p / div;
    if ((p % div != 0) && ((p < 0) != (div < 0)))
        --q;
    if (q > INT64_MAX || q < INT64_MIN)
        return std::nullopt;
    return static_cast<std::int64_t>(q);
}
} // namespace Granule
