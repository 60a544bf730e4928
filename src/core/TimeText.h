#pragma once

#include "core/MediaTime.h"

#include <QString>
#include <QStringView>

#include <optional>

// A time as the user types it, on the command line or in the window: seconds with an optional fraction
// ("12", "12.5") or [HH:]MM:SS[.fraction] ("01:30.250", "1:02:03.5"). After a colon, minutes and seconds
// have two digits below 60; the leading field may be any count. Digits are read as integers, so up to
// seven decimals are exact in 100-ns units; more decimals, signs, spaces, exponents and values beyond the
// 64-bit range are refused.

// Why a text is not a time.
enum class TimeTextError {
    None,
    Empty,
    NotATime,        // not one of the forms
    FieldAbove59,    // minutes or seconds after a colon of 60 or more
    TooManyDecimals, // more than seven decimals (finer than 100 ns)
    TooLarge,        // beyond the 64-bit range of 100-ns units
};

// The time the text stands for, or nothing with *error (when given) set to why.
std::optional<REFERENCE_TIME> parseTimeText(QStringView text, TimeTextError *error = nullptr);

// The user's message for a refused text (empty for TimeTextError::None).
QString timeTextMessage(TimeTextError error, const QString &text);
