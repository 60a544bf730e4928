#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Where the per-user configuration lives: the settings file and the layout file. Tests point it at a
// temporary directory; an empty override means the user's own config directory.
namespace ConfigDirectory {
QString path();
void setOverride(const QString &directory);
} // namespace ConfigDirectory

// Reading and writing the program's state files (the settings and the layout). A state file is only
// ever replaced when it is a regular file, or a symbolic link whose target is one (the link stays and
// its target is replaced). Anything else at that path (a FIFO, a device, a socket) is read only as far
// as it answers without waiting, and never written, unlinked or renamed over.
namespace StateFile {
struct Contents {
    bool exists = false;  // something stands at the path (links followed)
    bool regular = false; // it is a regular file
    bool special = false; // it is a FIFO, a device or a socket
    QByteArray data;      // what could be read
    QString error;        // why it could not be read, or empty
};
Contents read(const QString &path);

enum class Outcome { Written, LeftAlone, Failed };
struct WriteResult {
    Outcome outcome = Outcome::Written;
    QString reason; // the system's reason when Failed
};
// The data appears whole or not at all: it goes to a new file beside the target (permissions and
// owner of the file it replaces, or those of a new file), which is flushed to disk and renamed over
// the target. A missing target is created, also at the end of a dangling link.
WriteResult write(const QString &path, const QByteArray &data);

// Deletes the file (the target of a link); false when there was something else there, which stays.
bool remove(const QString &path);

// Tells the user, on standard error, that a state file was left alone.
void noteLeftAlone(const QString &path);
} // namespace StateFile

// The program's key in the per-user store: one INI file in the config directory, in the format QSettings
// reads. It behaves like a registry key: it is opened (optionally created) and closed, and value names
// are matched without regard to case, so "Always on top" and "Always on Top" are one value.
//
// Values carry no type tag in an INI file. A value is an integer when its whole text is a decimal
// 32-bit integer; anything else (a hand-edited "Top=abc", a list, a stored variant) read as an
// integer counts as missing, so a damaged store never stops the window from starting.
//
// The file is read once when the key is opened and written once when it is closed, in one pass: lines
// that are not the key's own values (other sections, comments, values of other programs) are carried
// over as they are, so their number costs hardly anything.
class SettingsKey {
public:
    static constexpr const char *FileName = "Quorvane.ini";

    explicit SettingsKey(const QString &directory = ConfigDirectory::path());
    // A subkey of the program's key: a section of the same file, its name matched without regard to case.
    SettingsKey(const QString &directory, const QString &subKey);
    ~SettingsKey(); // closes the key; a write that fails there is lost: call closeKey() to hear of it
    SettingsKey(const SettingsKey &) = delete;
    SettingsKey &operator=(const SettingsKey &) = delete;

    QString filePath() const;

    // True when the key is open afterwards. Without canCreate a missing store stays missing.
    bool openKey(bool canCreate);
    // Writes the changes, if any, and closes the key. A file that cannot be written throws
    // Error("Failed to save the settings to <file>: <reason>"); one that is not a regular file is
    // left as it is, with a note.
    void closeKey();
    bool isOpen() const { return m_open; }

    bool valueExists(const QString &name) const;
    QString readString(const QString &name) const;           // absent or not text: ""
    std::optional<int> readInteger(const QString &name) const; // absent or not an integer: nothing
    std::optional<bool> readBool(const QString &name) const;   // an integer, true when non-zero
    QStringList valueNames() const;

    // Changes reach the file when the key is closed. A key that could not be opened throws
    // Error("Failed to save the settings to <file>: <reason>") at once.
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);
    bool deleteValue(const QString &name);

private:
    // A value line of the key's section: [begin, end) without the line break, the '=' at equals.
    struct Line {
        qsizetype begin, equals, end;
    };
    // A value written or deleted since the key was opened; line is the line it replaces, or -1.
    struct Change {
        QString name;
        QByteArray text; // escaped, as it goes into the file
        qsizetype line = -1;
        bool removed = false;
    };
    struct Found {
        bool exists = false;
        QByteArray text;
    };

    QString lineName(qsizetype line) const;
    QList<qsizetype> linesNamed(const QString &name) const; // in file order, not yet replaced
    Change *changeNamed(const QString &name);
    const Change *changeNamed(const QString &name) const;
    Found find(const QString &name) const;
    void write(const QString &name, const QByteArray &text, bool remove = false);
    void parse();
    QByteArray render() const;
    void commit();

    QString m_directory;
    QString m_subKey; // empty: the root section ([General] and the lines before any section)
    bool m_open = false;
    bool m_regular = true;  // false: a FIFO or a device stands there; it is never written
    bool m_dirty = false;
    QString m_failure;      // why the file cannot be written (the open or read failed)
    QByteArray m_data;      // the file as read
    // Foreign values cost one Line and one index entry each: their names are decoded only when a
    // lookup's hash meets theirs.
    QList<Line> m_lines;
    std::vector<std::pair<quint64, qsizetype>> m_index; // hash of the lower-case name -> line, sorted
    std::vector<bool> m_replaced;                         // per line: a change replaced or removed it
    QList<Change> m_changes;
    qsizetype m_rootEnd = 0;      // where new values go: after the last line of the key's section
    bool m_rootHeader = false;    // the key's section is in the file (its header, or root values before any section)
    QList<std::pair<qsizetype, qsizetype>> m_repairs; // section headers without "]": [begin, end)
};
