#pragma once

#include "core/MediaTime.h"

#include <QList>
#include <QString>

#include <optional>

class SettingsKey;

// What the program remembers of a file it had open, to put it back when the file is opened again.
struct RecentState {
    REFERENCE_TIME SelStart = 0;
    REFERENCE_TIME SelEnd = 0;
    REFERENCE_TIME Position = 0; // the cursor, Current
    // The file's segment list joins these once there is one; it is stored beside them, numbered like
    // them ("Segments<n>"), and checked against the file's duration the same way.

    // Usable for a file of this duration: nothing negative, the end not before the start, nothing
    // beyond the end of the file.
    bool fitsDuration(REFERENCE_TIME duration) const;
    friend bool operator==(const RecentState &, const RecentState &) = default;
};

struct RecentEntry {
    QString File;                     // a full path
    std::optional<RecentState> State; // none: nothing (usable) remembered, the file opens as it is
    friend bool operator==(const RecentEntry &, const RecentEntry &) = default;
};

// The files opened last, most recent first, at most MaxEntries, and the folders the Open and Save As
// dialogs were last used in. Kept in the subkey "Recent" of the program's key, one value per field:
// "File1".."File10", "SelStart1".., "SelEnd1".., "Position1".., "OpenFolder", "SaveFolder". Times are
// decimal 100-ns units.
//
// Loading trusts nothing it reads: a slot without a usable full path is skipped, a second slot for
// the same file too, and a slot whose times are not all plain non-negative decimal numbers with the end
// not before the start keeps its file but no state.
class RecentFiles {
public:
    static constexpr int MaxEntries = 10;
    // A path longer than this is not a path the program stored.
    static constexpr int MaxPathLength = 32768;
    static QString subKey() { return QStringLiteral("Recent"); }

    const QList<RecentEntry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const RecentEntry *find(const QString &file) const;

    // Puts the file first (its remembered state stays); the oldest entry beyond MaxEntries goes.
    void touch(const QString &file);
    // Puts the file first with this state.
    void remember(const QString &file, const RecentState &state);
    void remove(const QString &file);

    QString openFolder; // the folder of the file opened last
    QString saveFolder; // the folder the last excerpt went to, when that was not its input's folder

    // Reads the subkey of the store in this directory; a missing store or subkey gives an empty list.
    static RecentFiles load(const QString &directory);
    // Writes every value and deletes the slots the list no longer uses. Throws Error("Failed to set
    // data for '<name>'") as the store does.
    void save(const QString &directory) const;

    // The same on an open key (the subkey itself).
    static RecentFiles read(const SettingsKey &key);
    void write(SettingsKey &key) const;

    // A plain non-negative decimal number within 64 bits: digits only, no blanks, no sign.
    static std::optional<REFERENCE_TIME> parseTime(const QString &text);

private:
    QList<RecentEntry> m_entries;
};
