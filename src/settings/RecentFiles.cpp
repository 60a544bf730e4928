/*
 * Keeps the recent-files list in memory and moves it to and from numbered settings values. load
 * opens the key and read rebuilds the list from the slots that pass validation; touch, remember
 * and remove change it in memory, and save writes every slot back, clearing the unused ones. Paths
 * are compared in cleaned form, so entries must go in through normalized for find and remove to
 * match them. Stored times and segment rows are parsed strictly, and damage costs only the part
 * that depends on it.
 */
#include "settings/RecentFiles.h"

#include "settings/SettingsKey.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {
// Slots count from 1, so slot("File", 1) is "File1".
QString slot(const char *field, int n)
{
    return QLatin1String(field) + QString::number(n);
}

const char *const FileField = "File";
const char *const SelStartField = "SelStart";
const char *const SelEndField = "SelEnd";
const char *const PositionField = "Position";
const char *const SegmentsField = "Segments";
const char *const NamePatternField = "NamePattern";

QString openFolderName() { return QStringLiteral("OpenFolder"); }
QString saveFolderName() { return QStringLiteral("SaveFolder"); }

// One spelling per file, so that the same file opened through the dialog, a drop or the list is one entry.
QString normalized(const QString &file)
{
    // This works on the text alone: "/a/./b//c" becomes "/a/b/c", but symbolic links are not
    // followed, so a link and its target stay two entries.
    return QDir::cleanPath(file);
}

bool usablePath(const QString &path)
{
    return !path.isEmpty() && path.size() <= RecentFiles::MaxPathLength && QDir::isAbsolutePath(path);
}
} // namespace

bool RecentState::fitsDuration(REFERENCE_TIME duration) const
{
    // An empty selection, with both marks equal, is accepted, and so are marks or a cursor exactly
    // at the end of the file.
    return SelStart >= 0 && SelEnd >= SelStart && Position >= 0 && SelEnd <= duration && Position <= duration;
}

bool RecentState::segmentsFitDuration(REFERENCE_TIME duration) const
{
    // An empty list fits every duration, while a segment of no length fits none.
    return std::all_of(Segments.begin(), Segments.end(), [duration](const RecentSegment &segment) {
        return segment.Start >= 0 && segment.End > segment.Start && segment.End <= duration;
    });
}

QString RecentFiles::segmentsText(const QList<RecentSegment> &segments)
{
    // Percent-encoding turns ',' and ';' inside a text into %2C and %3B, so both can serve as
    // separators. A track from 0 to 50000000 named "a,b" without tags is stored as
    // "0,50000000,t,a%2Cb,,,,".
    const auto text = [](const QString &field) { return QString::fromLatin1(QUrl::toPercentEncoding(field)); };
    QStringList rows;
    for (const RecentSegment &segment : segments) {
        rows << QStringList{QString::number(static_cast<qlonglong>(segment.Start)),
                            QString::number(static_cast<qlonglong>(segment.End)),
                            segment.Track ? QStringLiteral("t") : QStringLiteral("x"),
                            text(segment.Name), text(segment.Title), text(segment.Performer), text(segment.Album),
                            text(segment.Date)}
                    .join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(';'));
}

std::optional<QList<RecentSegment>> RecentFiles::parseSegments(const QString &text)
{
    QList<RecentSegment> segments;
    // An empty value is a valid empty list. Without this return, split would yield one empty row,
    // which would count as damage.
    if (text.isEmpty())
        return segments;
    const QStringList rows = text.split(QLatin1Char(';'));
    if (rows.size() > MaxSegments)
        return std::nullopt;
    const auto field = [](const QString &encoded) { return QUrl::fromPercentEncoding(encoded.toLatin1()); };
    for (const QString &row : rows) {
        const QStringList fields = row.split(QLatin1Char(','));
        // Empty texts still take up their place between commas, so a row has eight fields however
        // few tags are set.
        if (fields.size() != 8)
            return std::nullopt;
        const auto start = parseTime(fields[0]);
        const auto end = parseTime(fields[1]);
        const QString kind = fields[2];
        if (!start || !end || *end <= *start || (kind != QLatin1String("t") && kind != QLatin1String("x")))
            return std::nullopt;
        // The check has to come before decoding, because the toLatin1 call in field cannot carry
        // characters outside Latin-1.
        for (qsizetype i = 3; i < fields.size(); ++i) {
            // Percent-encoded text is ASCII; anything else was not written here.
            for (const QChar c : fields[i])
                if (c.unicode() > 0x7e || c.unicode() < 0x20)
                    return std::nullopt;
        }
        segments.append(RecentSegment{*start, *end, field(fields[3]), kind == QLatin1String("t"), field(fields[4]),
                                      field(fields[5]), field(fields[6]), field(fields[7])});
    }
    return segments;
}

// The pointer leads into m_entries and holds only until the list is next changed.
const RecentEntry *RecentFiles::find(const QString &file) const
{
    const QString wanted = normalized(file);
    for (const RecentEntry &entry : m_entries) {
        if (entry.File == wanted)
            return &entry;
    }
    return nullptr;
}

void RecentFiles::touch(const QString &file)
{
    const RecentEntry *known = find(file);
    // The entry is copied before remove, which would otherwise leave `known` pointing at an erased
    // element.
    RecentEntry entry = known ? *known : RecentEntry{normalized(file), std::nullopt};
    remove(file);
    m_entries.prepend(entry);
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
}

void RecentFiles::remember(const QString &file, const RecentState &state)
{
    remove(file);
    m_entries.prepend(RecentEntry{normalized(file), state});
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
}

void RecentFiles::remove(const QString &file)
{
    const QString wanted = normalized(file);
    m_entries.removeIf([&](const RecentEntry &entry) { return entry.File == wanted; });
}

std::optional<REFERENCE_TIME> RecentFiles::parseTime(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr REFERENCE_TIME max = std::numeric_limits<REFERENCE_TIME>::max();
    REFERENCE_TIME value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before it can happen. With the 64-bit maximum 9223372036854775807 and
        // a value of 922337203685477580, the digit 7 still fits, but for 8 the bound drops to
        // 922337203685477579 and the text is rejected.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

RecentFiles RecentFiles::read(const SettingsKey &key)
{
    RecentFiles recent;
    for (int n = 1; n <= MaxEntries; ++n) {
        const QString file = key.readString(slot(FileField, n));
        // A missing value reads as an empty string and is skipped like an unusable one. Later
        // slots are still read, so gaps close up in the list, and of two slots for one file the
        // earlier wins.
        if (!usablePath(file) || recent.find(file))
            continue;
        RecentEntry entry{normalized(file), std::nullopt};
        const auto selStart = parseTime(key.readString(slot(SelStartField, n)));
        const auto selEnd = parseTime(key.readString(slot(SelEndField, n)));
        const auto position = parseTime(key.readString(slot(PositionField, n)));
        // The three times stand or fall together. The segments and the name pattern are added only
        // on top of valid times, and a damaged segment list also drops the pattern.
        if (selStart && selEnd && position && *selEnd >= *selStart) {
            entry.State = RecentState{*selStart, *selEnd, *position};
            if (auto segments = parseSegments(key.readString(slot(SegmentsField, n)))) {
                entry.State->Segments = *segments;
                entry.State->NamePattern = key.readString(slot(NamePatternField, n));
            }
        }
        recent.m_entries.append(entry);
    }
    if (const QString folder = key.readString(openFolderName()); usablePath(folder))
        recent.openFolder = folder;
    if (const QString folder = key.readString(saveFolderName()); usablePath(folder))
        recent.saveFolder = folder;
    return recent;
}

void RecentFiles::write(SettingsKey &key) const
{
    const auto time = [](REFERENCE_TIME t) { return QString::number(static_cast<qlonglong>(t)); };
    // Everything that belongs to an entry's state, the segments and the pattern included, so that
    // a slot without state can be cleared in one loop.
    const char *const timeFields[] = {SelStartField, SelEndField, PositionField, SegmentsField, NamePatternField};
    for (int n = 1; n <= MaxEntries; ++n) {
        if (n > m_entries.size()) {
            key.deleteValue(slot(FileField, n));
            for (const char *field : timeFields)
                key.deleteValue(slot(field, n));
            continue;
        }
        const RecentEntry &entry = m_entries[n - 1];
        key.writeString(slot(FileField, n), entry.File);
        if (entry.State) {
            key.writeString(slot(SelStartField, n), time(entry.State->SelStart));
            key.writeString(slot(SelEndField, n), time(entry.State->SelEnd));
            key.writeString(slot(PositionField, n), time(entry.State->Position));
            // Deleting loses nothing: a missing value reads back as an empty list, and likewise
            // below as an empty pattern.
            if (entry.State->Segments.isEmpty())
                key.deleteValue(slot(SegmentsField, n));
            else
                key.writeString(slot(SegmentsField, n), segmentsText(entry.State->Segments));
            if (entry.State->NamePattern.isEmpty())
                key.deleteValue(slot(NamePatternField, n));
            else
                key.writeString(slot(NamePatternField, n), entry.State->NamePattern);
        } else {
            // Entries move between slots, so state left here by another file would be read as this
            // one's at the next load.
            for (const char *field : timeFields)
                key.deleteValue(slot(field, n));
        }
    }
    const std::pair<QString, QString> folders[] = {{openFolderName(), openFolder}, {saveFolderName(), saveFolder}};
    for (const auto &[name, folder] : folders) {
        if (folder.isEmpty())
            key.deleteValue(name);
        else
            key.writeString(name, folder);
    }
}

RecentFiles RecentFiles::load(const QString &directory)
{
    SettingsKey key(directory, subKey());
    if (!key.openKey(false))
        return {};
    return read(key);
}

void RecentFiles::save(const QString &directory) const
{
    SettingsKey key(directory, subKey());
    // Nothing to remember makes no subkey; one that exists is emptied. A subkey that cannot be made
    // fails at its first write, with that value's name.
    const bool create = !isEmpty() || !openFolder.isEmpty() || !saveFolder.isEmpty();
    if (!key.openKey(create) && !create)
        return;
    write(key);
    // Closing explicitly lets a failed write reach the caller; the key's destructor would swallow
    // the error.
    key.closeKey();
}
