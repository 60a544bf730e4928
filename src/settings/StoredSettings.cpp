/*
 * Moves the window's preferences and geometry between the program's settings key and plain
 * structs. Each operation opens its own SettingsKey on the given directory and closes it before
 * returning, so no state is kept here between calls. Loading and resetting open the key without
 * creating it and stop early when there is none, while saving may create it. Precision is kept as
 * text and goes through its own parser and formatter; the other values are integers or booleans.
 */
#include "settings/StoredSettings.h"

#include "settings/SettingsKey.h"

#include <limits>

namespace StoredSettings {

REFERENCE_TIME parsePrecision(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text, blanks alone or a lone sign end here. A missing Precision does too, since
    // readString gives "" for it.
    if (i == n)
        return DefaultPrecision;
    // Accumulate toward the negative side, whose range is one larger.
    constexpr REFERENCE_TIME min = std::numeric_limits<REFERENCE_TIME>::min();
    REFERENCE_TIME value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return DefaultPrecision;
        const int digit = c - u'0';
        // Checked before multiplying, so the step below cannot overflow. Division truncates toward
        // zero: with value at -922337203685477580, a digit 8 passes and gives exactly min, while a
        // 9 makes the limit -922337203685477579 and is refused.
        if (value < (min + digit) / 10)
            return DefaultPrecision;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Unsigned 9223372036854775808 gets this far, but its positive form does not fit in 64
        // bits.
        if (value == min)
            return DefaultPrecision;
        value = -value;
    }
    return value;
}

QString formatPrecision(REFERENCE_TIME precision)
{
    return QString::number(static_cast<qlonglong>(precision));
}

Loaded load(const QString &directory)
{
    Loaded result;
    SettingsKey key(directory);
    if (!key.openKey(false))
        return result;
    result.keyFound = true;
    result.prefs.Precision = parsePrecision(key.readString(Names::precision()));
    // A missing or non-integer value leaves the default in prefs.
    if (const auto v = key.readBool(Names::stopOnMove()))
        result.prefs.StopOnMove = *v;
    if (const auto v = key.readBool(Names::stopOnEnd()))
        result.prefs.StopOnEnd = *v;
    if (const auto v = key.readBool(Names::rememberPosition()))
        result.prefs.RememberPosition = *v;
    result.top = key.readInteger(Names::top());
    result.left = key.readInteger(Names::left());
    result.width = key.readInteger(Names::width());
    result.height = key.readInteger(Names::height());
    result.alwaysOnTop = key.readBool(Names::alwaysOnTopRead()).value_or(false);
    result.toolBarVisible = key.readBool(Names::toolBar());
    key.closeKey();
    return result;
}

void save(const QString &directory, const Snapshot &window)
{
    SettingsKey key(directory);
    key.openKey(true); // a key that cannot be created fails at its first write, with that value's name
    // DefTop alone decides for all four: once it exists, later saves keep the stored default
    // geometry.
    if (!key.valueExists(Names::defTop())) {
        key.writeInteger(Names::defTop(), window.bounds.top());
        key.writeInteger(Names::defLeft(), window.bounds.left());
        key.writeInteger(Names::defWidth(), window.bounds.width());
        key.writeInteger(Names::defHeight(), window.bounds.height());
    }
    key.writeString(Names::precision(), formatPrecision(window.prefs.Precision));
    key.writeBool(Names::stopOnMove(), window.prefs.StopOnMove);
    key.writeBool(Names::stopOnEnd(), window.prefs.StopOnEnd);
    key.writeBool(Names::rememberPosition(), window.prefs.RememberPosition);
    // With the option off, a geometry stored earlier stays in the file unchanged.
    if (window.prefs.RememberPosition) {
        key.writeInteger(Names::top(), window.bounds.top());
        key.writeInteger(Names::left(), window.bounds.left());
        key.writeInteger(Names::width(), window.bounds.width());
        key.writeInteger(Names::height(), window.bounds.height());
    }
    key.writeBool(Names::alwaysOnTopWritten(), window.alwaysOnTop);
    key.writeBool(Names::toolBar(), window.toolBarVisible);
    // Closed explicitly because the destructor would lose a write failure.
    key.closeKey();
}

void restoreDefaultGeometry(const QString &directory)
{
    SettingsKey key(directory);
    if (!key.openKey(false))
        return;
    const std::pair<QString, QString> pairs[] = {
        {Names::top(), Names::defTop()},
        {Names::left(), Names::defLeft()},
        {Names::width(), Names::defWidth()},
        {Names::height(), Names::defHeight()},
    };
    for (const auto &[target, source] : pairs) {
        // A default that is missing or not an integer leaves its target as it was.
        if (const auto v = key.readInteger(source))
            key.writeInteger(target, *v);
    }
    key.closeKey();
}

} // namespace StoredSettings
