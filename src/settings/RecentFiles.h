#pragma once

#include "core/MediaTime.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class SettingsKey;

// One row of a file's segment list: a range of the file, the name its excerpt is written under (empty: the
// list's pattern or the proposal) and, for a track of a split, the tags it gets.
struct RecentSegment {
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME End = 0;
    QString Name;
    bool Track = false;
    QString Title;
    QString Performer;
    QString Album;
    QString Date;
    friend bool operator==(const RecentSegment &, const RecentSegment &) = default;
};

// What the program remembers of a file it had open, to put it back when the file is opened again.
struct RecentState {
    RecentState() = default;
    RecentState(REFERENCE_TIME selStart, REFERENCE_TIME selEnd, REFERENCE_TIME position,
                QList<RecentSegment> segments = {}, QString namePattern = {})
        : SelStart(selStart), SelEnd(selEnd), Position(position), Segments(std::move(segments)),
          NamePattern(std::move(namePattern))
    {
    }
    REFERENCE_TIME SelStart = 0;
    REFERENCE_TIME SelEnd = 0;
    REFERENCE_TIME Position = 0; // the cursor, Current
    // The file's segment list, in its order, and the pattern that names its rows without a name of their own.
    QList<RecentSegment> Segments;
    QString NamePattern;

    // Usable for a file of this duration: nothing negative, the end not before the start, nothing
    // beyond the end of the file.
    bool fitsDuration(REFERENCE_TIME duration) const;
    // The same for the segment list: every segment ends after its start, none beyond the end of the file.
    bool segmentsFitDuration(REFERENCE_TIME duration) const;
    friend bool operator==(const RecentState &, const RecentState &) = default;
};

struct RecentEntry {
    QString File;                     // a full path
    std::optional<RecentState> State; // none: nothing (usable) remembered, the file opens as it is
    friend bool operator==(const RecentEntry &, const RecentEntry &) = default;
};

// The files opened last, most recent first, at most MaxEntries, and the folders the Open and Save As
// dialogs were last used in. Kept in the subkey "Recent" of the program's key, one value per field:
// "File1".."File10", "SelStart1".., "SelEnd1".., "Position1".., "Segments1".., "NamePattern1"..,
// "OpenFolder", "SaveFolder". Times are decimal 100-ns units. A segment list is one value: its rows
// separated by ';', each "START,END,KIND,NAME,TITLE,PERFORMER,ALBUM,DATE" with KIND 'x' (excerpt) or 't'
// (track) and the texts percent-encoded.
//
// Loading trusts nothing it reads: a slot without a usable full path is skipped, a second slot for
// the same file too, and a slot whose times are not all plain non-negative decimal numbers with the end
// not before the start keeps its file but no state. A segment list that cannot be read whole (a row of
// the wrong form, a time that is no plain number, an end not after its start, more than MaxSegments
// rows) is left out; the marks stay.
class RecentFiles {
public:
    static constexpr int MaxEntries = 10;
    // A path longer than this is not a path the program stored.
    static constexpr int MaxPathLength = 32768;
    // More rows than a list is ever given.
    static constexpr int MaxSegments = 10000;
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
    // A segment list as it is stored, and back; nothing when the text is damaged.
    static QString segmentsText(const QList<RecentSegment> &segments);
    static std::optional<QList<RecentSegment>> parseSegments(const QString &text);

private:
    QList<RecentEntry> m_entries;
};
