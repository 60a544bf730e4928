#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Every position, duration, selection bound and step is a count of 100-ns units.
using REFERENCE_TIME = std::int64_t;

namespace MediaTime {
constexpr REFERENCE_TIME Millisecond = 10'000;
constexpr REFERENCE_TIME Second = 10'000'000;
constexpr REFERENCE_TIME Minute = 600'000'000;
constexpr REFERENCE_TIME Hour = 36'000'000'000;

// a + b and a - b, or nothing when the result leaves the signed 64-bit range.
std::optional<REFERENCE_TIME> checkedAdd(REFERENCE_TIME a, REFERENCE_TIME b);
std::optional<REFERENCE_TIME> checkedSub(REFERENCE_TIME a, REFERENCE_TIME b);
} // namespace MediaTime

// Whole seconds, truncated toward zero; a quotient outside 32 bits keeps its low 32 bits.
std::int32_t ToSeconds(REFERENCE_TIME t);
// s seconds as a time; cannot overflow.
REFERENCE_TIME FromSeconds(std::int32_t s);
// The trackbar's positions: one per millisecond. ToTrackPosition truncates toward zero and keeps within the
// 32-bit range; TrackMaximum rounds the length up, so that the last position reaches the end of the file.
std::int32_t ToTrackPosition(REFERENCE_TIME t);
REFERENCE_TIME FromTrackPosition(std::int32_t position);
std::int32_t TrackMaximum(REFERENCE_TIME duration);
// "HH:MM:SS.mmm" with "%2.2d:%2.2d:%2.2d.%3.3d"; hours have no upper limit, units below 1 ms are dropped.
QString FormatMediaTime(REFERENCE_TIME t);
