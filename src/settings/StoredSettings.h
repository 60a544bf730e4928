#pragma once

#include "core/Preferences.h"

#include <QRect>
#include <QString>
#include <optional>

class SettingsKey;

// The values of the program's settings key, their names and defaults, and the steps of loading,
// saving and resetting them that need no window.
namespace StoredSettings {
namespace Names {
inline QString precision() { return QStringLiteral("Precision"); }
inline QString stopOnMove() { return QStringLiteral("Stop on move"); }
inline QString stopOnEnd() { return QStringLiteral("Stop on end"); }
inline QString rememberPosition() { return QStringLiteral("Remember position"); }
inline QString top() { return QStringLiteral("Top"); }
inline QString left() { return QStringLiteral("Left"); }
inline QString width() { return QStringLiteral("Width"); }
inline QString height() { return QStringLiteral("Height"); }
inline QString alwaysOnTopRead() { return QStringLiteral("Always on top"); }
inline QString alwaysOnTopWritten() { return QStringLiteral("Always on Top"); }
inline QString toolBar() { return QStringLiteral("ToolBar"); }
inline QString defTop() { return QStringLiteral("DefTop"); }
inline QString defLeft() { return QStringLiteral("DefLeft"); }
inline QString defWidth() { return QStringLiteral("DefWidth"); }
inline QString defHeight() { return QStringLiteral("DefHeight"); }
} // namespace Names

constexpr REFERENCE_TIME DefaultPrecision = 1'000'000;

// The stored text of Precision: optional blanks, an optional sign, decimal digits and nothing
// after them, within the signed 64-bit range. Anything else gives DefaultPrecision.
REFERENCE_TIME parsePrecision(const QString &text);
QString formatPrecision(REFERENCE_TIME precision);

// What a start reads. Fields left empty were missing (or unreadable) and keep what the window has.
struct Loaded {
    bool keyFound = false;
    TPreferences prefs; // the defaults, then what was stored; RestoreLayout is always off
    std::optional<int> top, left, width, height;
    bool alwaysOnTop = false;
    std::optional<bool> toolBarVisible;
};
Loaded load(const QString &directory);

// What a close writes: the window as it is at that moment.
struct Snapshot {
    TPreferences prefs;
    QRect bounds; // outer bounds: left, top, width, height
    bool alwaysOnTop = false;
    bool toolBarVisible = true;
};
// Writes the values in their fixed order, creating the store if needed; stops at the first value
// that cannot be written with Error("Failed to set data for '<name>'").
void save(const QString &directory, const Snapshot &window);

// Puts the default geometry back into Top, Left, Width and Height. A missing store is left alone.
void restoreDefaultGeometry(const QString &directory);
} // namespace StoredSettings
