/*
 * Reads and changes one section of an INI text file while keeping the rest of its text, and
 * supplies the file operations this needs. openKey loads the whole file through StateFile::read,
 * and parse records just the offsets of the section's value lines, so text is decoded on demand.
 * Writes collect in m_changes and leave m_data as loaded; closeKey, also called by the destructor,
 * has render merge them into the old bytes and StateFile::write replace the file. A file that
 * could not be read makes that commit throw, and one that is not regular is left alone with a
 * warning.
 */
#include "settings/SettingsKey.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A function-local static is built at first use, so it does not depend on the start-up order of
// other static objects.
QString &overrideDirectory()
{
    static QString directory;
    return directory;
}

QString systemReason(int code)
{
    return qt_error_string(code);
}

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "."
// give themselves, which ends the recursion in makeFolders.
QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// The path a write lands on after following links: the target, and what stands there.
struct Resolved {
    QString path;
    bool exists = false;
    // Holds the result of the last lstat, so it describes the target only where `exists` is true.
    struct stat info {};
    int error = 0; // a link loop or an unreadable link
};

Resolved resolve(const QString &path)
{
    Resolved r;
    r.path = path;
    // Each round follows one link. The limit turns a loop of links into ELOOP instead of an
    // endless search.
    for (int depth = 0; depth < 40; ++depth) {
        if (::lstat(nativeName(r.path).constData(), &r.info) != 0) {
            // A missing target is no error: the path then tells where a new file has to be
            // created, even behind a dangling link.
            if (errno != ENOENT)
                r.error = errno;
            r.exists = false;
            return r;
        }
        if (!S_ISLNK(r.info.st_mode)) {
            r.exists = true;
            return r;
        }
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(nativeName(r.path).constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            r.error = errno;
            return r;
        }
        // readlink adds no terminator and reports the length, so the buffer is cut to it.
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/b/link" pointing to "../c.ini" becomes "/a/b/../c.ini".
        r.path = next.startsWith(QLatin1Char('/')) ? next : directoryOf(r.path) + QLatin1Char('/') + next;
    }
    r.error = ELOOP;
    return r;
}

// Creates the folder and its missing parents; the system's error code, or 0.
int makeFolders(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return 0;
    const QString parent = directoryOf(folder);
    // Parents are made first, since mkdir creates a single level; the recursion stops at a folder
    // that exists or is its own parent.
    if (parent != folder) {
        if (const int code = makeFolders(parent))
            return code;
    }
    // EEXIST is tolerated because another process may have made the folder since the check above.
    // The last line then tells a folder from a file of the same name.
    if (::mkdir(nativeName(folder).constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    // write may take fewer bytes than offered, so the rest is offered again. On failure errno is
    // left as it is for the caller to report.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Reads what a FIFO or a device gives without waiting, up to a size no settings file reaches.
QByteArray readWithoutWaiting(const QString &path, QString *error)
{
    // The size is tested before each read, so the result may exceed 1048576 bytes by less than one
    // 8192-byte buffer.
    constexpr qsizetype Limit = 1 << 20;
    QByteArray data;
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal
    // from becoming the process's controlling one.
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemReason(errno);
        return data;
    }
    char buffer[8192];
    while (data.size() < Limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the data and "nothing there right now" both end the loop, and what was read
        // so far is returned without an error.
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}
} // namespace

namespace ConfigDirectory {
QString path()
{
    // An empty override means none, so setOverride with an empty string brings back the standard
    // location.
    if (!overrideDirectory().isEmpty())
        return overrideDirectory();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void setOverride(const QString &directory)
{
    overrideDirectory() = directory;
}
} // namespace ConfigDirectory

namespace StateFile {

// The type is looked up before opening, because a plain open of a FIFO would wait for a writer.
// stat follows links, so a link to a regular file counts as regular.
Contents read(const QString &path)
{
    Contents c;
    struct stat info {};
    if (::stat(nativeName(path).constData(), &info) != 0) {
        // Just a missing file or folder counts as absent. Any other failure reports a file that
        // exists but cannot be read, which keeps SettingsKey from creating a new one over it.
        if (errno != ENOENT && errno != ENOTDIR) {
            c.exists = true;
            c.error = systemReason(errno);
        }
        return c;
    }
    c.exists = true;
    if (S_ISDIR(info.st_mode)) {
        c.error = systemReason(EISDIR);
        return c;
    }
    if (!S_ISREG(info.st_mode)) {
        c.special = true;
        // Sockets and block devices get no read attempt and come back empty, marked special.
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
            c.data = readWithoutWaiting(path, &c.error);
        return c;
    }
    c.regular = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        c.error = file.errorString();
        return c;
    }
    c.data = file.readAll();
    // readAll returns what it got even when reading broke off, so the error has to be asked for
    // separately.
    if (file.error() != QFileDevice::NoError)
        c.error = file.errorString();
    return c;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old content or the new, not a half-written file. Failures before the rename leave the
// target as it was and remove the temporary.
WriteResult write(const QString &path, const QByteArray &data)
{
    // Working on the resolved path keeps a symbolic link in place; renaming over the link itself
    // would replace it with a plain file.
    const Resolved target = resolve(path);
    if (target.error != 0)
        return {Outcome::Failed, systemReason(target.error)};
    if (target.exists && S_ISDIR(target.info.st_mode))
        return {Outcome::Failed, systemReason(EISDIR)};
    // Renaming over a device or a FIFO would put a regular file in its place.
    if (target.exists && !S_ISREG(target.info.st_mode))
        return {Outcome::LeftAlone, {}};

    // The temporary has to be in the target's own folder, because rename does not work across file
    // systems.
    const QString folder = directoryOf(target.path);
    const QString base = target.path.mid(folder.size() + 1);
    QString temporary;
    int fd = -1;
    // O_EXCL refuses a name already in use, and that is the one failure worth another random name;
    // others end the attempt at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + QStringLiteral("/.") + base + QLatin1Char('.')
                    + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp");
        // 0666 as for any new file: the umask decides, as it would for the file itself.
        fd = ::open(nativeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return {Outcome::Failed, systemReason(errno)};
    }
    if (fd < 0)
        return {Outcome::Failed, systemReason(EEXIST)};
    const QByteArray tmpName = nativeName(temporary);
    // The error code comes in as an argument, so it is fixed before close and unlink can change
    // errno.
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(tmpName.constData());
        return WriteResult{Outcome::Failed, systemReason(code)};
    };
    if (target.exists) {
        // The replacement keeps what the user gave the old file: its permissions and, for root, its owner.
        if (::fchown(fd, target.info.st_uid, target.info.st_gid) != 0) {
            // Only root can give a file away; anyone else's replacement is theirs, as the old one was.
        }
        ::fchmod(fd, target.info.st_mode & 07777);
    }
    if (!writeAll(fd, data))
        return fail(errno);
    // The data has to reach the disk before the rename does; otherwise a crash could leave the new
    // name on an empty or partial file.
    if (::fsync(fd) != 0)
        return fail(errno);
    // `fail` is not used from here on: it would close the descriptor a second time, and the number
    // may by then belong to another file.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tmpName.constData());
        return {Outcome::Failed, systemReason(code)};
    }
    if (::rename(tmpName.constData(), nativeName(target.path).constData()) != 0) {
        const int code = errno;
        ::unlink(tmpName.constData());
        return {Outcome::Failed, systemReason(code)};
    }
    // Syncing the folder makes the rename itself durable. Its failure is ignored, since the new
    // file is already in place.
    const int dirFd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

// Succeeds when there is nothing to remove, but not when the path could not be resolved. A link
// stays; the regular file it leads to is what goes.
bool remove(const QString &path)
{
    const Resolved target = resolve(path);
    if (!target.exists)
        return target.error == 0;
    if (!S_ISREG(target.info.st_mode))
        return false;
    return ::unlink(nativeName(target.path).constData()) == 0;
}

void noteLeftAlone(const QString &path)
{
    qWarning().noquote() << Texts::stateFileLeftAlone(path);
}

} // namespace StateFile

namespace {

bool isKeyChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
           || c == u'-' || c == u'.';
}

// The -1 for other characters doubles as the end-of-number test in the decoders below.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Key names as QSettings writes them in an INI file: letters, digits, "_-." as they are, '/' as '\',
// other characters as %XX or %UXXXX.
QByteArray escapedKey(const QString &name)
{
    QByteArray out;
    // "a b" becomes "a%20b", U+00E4 becomes "%E4" and U+20AC becomes "%U20AC". The loop runs over
    // UTF-16 units, so a character beyond U+FFFF is written as two %U groups.
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c == u'/')
            out += '\\';
        else if (isKeyChar(c))
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// Unescaped bytes gather in `plain` and are decoded as UTF-8 together, because decoding them one
// by one would break multi-byte characters. An escape stands for a UTF-16 unit and goes straight
// to the output.
QString unescapedKey(const QByteArray &key)
{
    QString out;
    QByteArray plain;
    auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < key.size();) {
        const char c = key[i];
        if (c == '\\') {
            plain += '/';
            ++i;
            continue;
        }
        if (c != '%' || i + 1 == key.size()) {
            plain += c;
            ++i;
            continue;
        }
        const bool wide = key[i + 1] == 'U';
        qsizetype j = i + (wide ? 2 : 1);
        // At most four digits follow %U and two follow %. In "a%20b" the scan covers positions 2
        // and 3, gives 2 * 16 + 0 = 32 and goes on at 4.
        const qsizetype last = j + (wide ? 4 : 2);
        int value = 0;
        int digits = 0;
        for (; j < key.size() && j < last && hexValue(key[j]) >= 0; ++j, ++digits)
            value = value * 16 + hexValue(key[j]);
        // A percent sign without hex digits behind it is kept as plain text.
        if (digits == 0) {
            plain += '%';
            ++i;
            continue;
        }
        // The bytes gathered so far come before this character, so they have to be put out first.
        flush();
        out += QChar(char16_t(value));
        i = j;
    }
    flush();
    return out;
}

// A text value written as QSettings writes one: backslash escapes, quotes around text with a
// separator or blanks at its ends, a leading '@' doubled.
QByteArray escapedText(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    bool quotes = false;
    // A reader takes every hex digit after \x as part of the number, so a hex digit right after
    // such an escape is escaped too. Byte 1 followed by "a" is written as \x1\x61, since \x1a
    // would read as one character.
    bool escapeNextIfHex = false;
    if (utf8.startsWith('@'))
        out += '@';
    for (const char c : utf8) {
        if (c == ';' || c == ',' || c == '=')
            quotes = true;
        if (escapeNextIfHex && hexValue(c) >= 0) {
            out += "\\x" + QByteArray::number(uchar(c), 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0': out += "\\0"; escapeNextIfHex = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\x" + QByteArray::number(uchar(c), 16);
                escapeNextIfHex = true;
            } else {
                out += c;
            }
        }
    }
    // Without quotes, ',' and ';' would make the value read as a list and blanks at the ends would
    // be trimmed away. Tabs need no check, being escaped already.
    if (quotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// The text of a value as QSettings reads it, or nothing when it reads as something else than one text
// (a list, a byte array, a stored variant).
std::optional<QString> unescapedText(const QByteArray &raw)
{
    QByteArray out;
    bool inQuotes = false;
    // Remembers that quotes occurred anywhere; blanks at the end are then part of the text and are
    // not chopped.
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype n = raw.size();
    auto chopSpaces = [&] {
        while (!quoted && !out.isEmpty() && (out.endsWith(' ') || out.endsWith('\t')))
            out.chop(1);
    };
    while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    while (i < n) {
        const char c = raw[i];
        if (c == '"') {
            quoted = true;
            inQuotes = !inQuotes;
            ++i;
            if (!inQuotes) {
                while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
                    ++i;
            }
            continue;
        }
        if ((c == ',' || c == ';') && !inQuotes)
            return std::nullopt; // a list
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // A lone backslash at the very end is dropped.
        if (i >= n)
            break;
        const char e = raw[i++];
        // The `continue` statements belong to the while loop; just numeric and unknown escapes get
        // past the switch.
        switch (e) {
        case 'a': out += '\a'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'v': out += '\v'; continue;
        case '"': case '?': case '\'': case '\\': out += e; continue;
        default: break;
        }
        int value = 0;
        if (e == 'x') {
            while (i < n && hexValue(raw[i]) >= 0)
                value = value * 16 + hexValue(raw[i++]);
        } else if (e >= '0' && e <= '7') {
            value = e - '0';
            while (i < n && raw[i] >= '0' && raw[i] <= '7')
                value = value * 8 + (raw[i++] - '0');
        } else {
            continue; // an unknown escape is dropped
        }
        // The number is a UTF-16 unit while `out` holds UTF-8, so \xe4 adds the two bytes of
        // U+00E4.
        out += QString(QChar(char16_t(value))).toUtf8();
    }
    chopSpaces();
    QString text = QString::fromUtf8(out);
    // Undoes the doubled '@' from escapedText; this must come before the tag checks, so that a
    // text that merely looks like a tag stays text.
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text.startsWith(QLatin1Char('@')) && text.endsWith(QLatin1Char(')'))) {
        // "@String(abc)" has 12 characters: 8 of prefix and one closing bracket leave 12 - 9 = 3
        // for the text.
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        for (const char *tag : {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("}) {
            if (text.startsWith(QLatin1String(tag)))
                return std::nullopt;
        }
    }
    return text;
}


// FNV-1a over the UTF-8 of the lower-case name: equal for every spelling of one name.
quint64 nameHash(const QByteArray &lowerUtf8)
{
    quint64 h = 14695981039346656037ULL;
    for (const char c : lowerUtf8) {
        h ^= uchar(c);
        h *= 1099511628211ULL;
    }
    return h;
}

quint64 nameHash(const QString &name)
{
    return nameHash(name.toLower().toUtf8());
}

// The hash of a key as it stands in the file, without decoding the plain ASCII ones.
quint64 rawKeyHash(const char *key, qsizetype size)
{
    // Start value, multiplier and case folding must agree with nameHash, or linesNamed would miss
    // lines that are there.
    quint64 h = 14695981039346656037ULL;
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(key[i]);
        // An escaped or non-ASCII key cannot be folded byte by byte, so the partial hash is
        // dropped and the decoded name is hashed instead.
        if (c == '%' || c == '\\' || c >= 0x80)
            return nameHash(unescapedKey(QByteArray(key, size)));
        h ^= (c >= 'A' && c <= 'Z') ? uchar(c + 32) : c;
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

SettingsKey::SettingsKey(const QString &directory)
    : m_directory(directory)
{
}

SettingsKey::SettingsKey(const QString &directory, const QString &subKey)
    : m_directory(directory)
    , m_subKey(subKey)
{
}

SettingsKey::~SettingsKey()
{
    // An exception leaving a destructor would end the program. Callers that need to hear of a
    // failed save call closeKey themselves.
    try {
        closeKey();
    } catch (const Error &) {
    }
}

QString SettingsKey::filePath() const
{
    return QDir(m_directory).filePath(QLatin1String(FileName));
}

// Reopening first closes the key, which commits pending changes and may throw. When folder or file
// cannot be created, the result is false and the reason stays in m_failure, where the next write
// finds it for its error.
bool SettingsKey::openKey(bool canCreate)
{
    closeKey();
    m_lines.clear();
    m_index.clear();
    m_replaced.clear();
    m_changes.clear();
    m_repairs.clear();
    m_data.clear();
    m_dirty = false;
    m_failure.clear();
    m_regular = true;
    m_rootEnd = 0;
    m_rootHeader = false;
    const QString path = filePath();
    StateFile::Contents contents = StateFile::read(path);
    if (!contents.exists) {
        if (!canCreate)
            return false;
        if (const int code = makeFolders(m_directory)) {
            m_failure = systemReason(code);
            return false;
        }
        // The empty file is created at once, so a place that cannot be written shows up here and
        // not at the commit.
        const StateFile::WriteResult created = StateFile::write(path, QByteArray());
        if (created.outcome == StateFile::Outcome::Failed) {
            m_failure = created.reason;
            return false;
        }
        m_regular = created.outcome == StateFile::Outcome::Written;
    } else {
        m_regular = contents.regular;
        // The key still opens in this case and reads what was obtained, but commit will throw.
        // Errors of special files are not kept, since commit leaves such files alone anyway.
        if (!contents.error.isEmpty() && !contents.special)
            m_failure = contents.error; // never replace a file that could not be read
        m_data = std::move(contents.data);
    }
    m_open = true;
    parse();
    // A file without the section counts as a missing subkey for callers that may not create one.
    // With canCreate, the section appears once render has a value to put into it.
    if (!m_subKey.isEmpty() && !m_rootHeader && !canCreate) {
        m_open = false;
        return false;
    }
    return true;
}

void SettingsKey::closeKey()
{
    if (!m_open)
        return;
    // Cleared before the commit, so a commit that throws is not repeated when the destructor
    // closes the key again.
    m_open = false;
    if (m_dirty)
        commit();
}

void SettingsKey::parse()
{
    // The root key also owns the lines before the first section; a subkey only its own section's.
    bool inRoot = m_subKey.isEmpty();
    // The root key's values stand under [General], compared below without regard to case.
    const QByteArray ownSection = m_subKey.isEmpty() ? QByteArray("general") : m_subKey.toUtf8();
    qsizetype pos = 0;
    const qsizetype n = m_data.size();
    const char *d = m_data.constData();
    while (pos < n) {
        const char *nl = static_cast<const char *>(std::memchr(d + pos, '\n', size_t(n - pos)));
        const qsizetype eol = nl ? nl - d : n;
        qsizetype end = eol;
        // The carriage return stays outside the line's range, so a replaced value keeps the file's
        // CRLF ending.
        if (end > pos && d[end - 1] == '\r')
            --end;
        qsizetype first = pos;
        while (first < end && (d[first] == ' ' || d[first] == '\t'))
            ++first;
        if (first < end && d[first] == '[') {
            qsizetype close = first;
            while (close < end && d[close] != ']')
                ++close;
            // A header without its closing bracket still opens a section, named by the rest of the
            // line. Its range is noted so that render can turn "[Recent" into "[Recent]".
            if (close == end)
                m_repairs.append({pos, end});
            const QByteArray section = QByteArray(d + first + 1, close - first - 1).trimmed();
            inRoot = section.compare(ownSection, Qt::CaseInsensitive) == 0;
            if (inRoot) {
                m_rootHeader = true;
                // Marks the spot for new values. If the section occurs more than once, the last
                // occurrence sets it.
                m_rootEnd = eol < n ? eol + 1 : n;
            }
        } else if (inRoot && first < end && d[first] != ';') {
            qsizetype equals = first;
            while (equals < end && d[equals] != '=')
                ++equals;
            if (equals < end) {
                qsizetype keyEnd = equals;
                while (keyEnd > first && (d[keyEnd - 1] == ' ' || d[keyEnd - 1] == '\t'))
                    --keyEnd;
                // A backslash separates groups within a key name; such keys are not this key's own
                // values, so they stay unlisted and untouched.
                const bool group = std::memchr(d + first, '\\', size_t(keyEnd - first)) != nullptr;
                if (keyEnd > first && !group) {
                    m_index.emplace_back(rawKeyHash(d + first, keyEnd - first), m_lines.size());
                    // A line is three offsets into m_data, which therefore must not change while
                    // the key is open.
                    m_lines.append({first, equals, end});
                }
            }
            // In the root key, lines before the first header count as the section too. Blank lines
            // and ';' comments do not get here, so new values go in before those that trail the
            // section.
            m_rootHeader = true;
            m_rootEnd = eol < n ? eol + 1 : n;
        }
        pos = eol + 1;
    }
    // Sorting by hash and then by line allows a binary search that still yields equal names in
    // file order.
    std::sort(m_index.begin(), m_index.end());
    m_replaced.assign(size_t(m_lines.size()), false);
}

QString SettingsKey::lineName(qsizetype line) const
{
    const Line &l = m_lines.at(line);
    return unescapedKey(m_data.mid(l.begin, l.equals - l.begin).trimmed());
}

QList<qsizetype> SettingsKey::linesNamed(const QString &name) const
{
    QList<qsizetype> lines;
    const quint64 h = nameHash(name);
    // Line numbers start at 0, so the pair with -1 sorts before every entry of this hash.
    auto it = std::lower_bound(m_index.begin(), m_index.end(), std::pair<quint64, qsizetype>(h, -1));
    for (; it != m_index.end() && it->first == h; ++it) {
        // Different names may share a hash, so the decoded name decides.
        if (!m_replaced[size_t(it->second)] && lineName(it->second).compare(name, Qt::CaseInsensitive) == 0)
            lines.append(it->second);
    }
    return lines; // the index is sorted by line within one hash
}

const SettingsKey::Change *SettingsKey::changeNamed(const QString &name) const
{
    for (const Change &c : m_changes) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

SettingsKey::Change *SettingsKey::changeNamed(const QString &name)
{
    // as_const selects the const overload; without it this function would call itself.
    return const_cast<Change *>(std::as_const(*this).changeNamed(name));
}

SettingsKey::Found SettingsKey::find(const QString &name) const
{
    if (!m_open)
        return {};
    // A pending change hides the file's lines, and a removed one reports the value as missing
    // instead of falling back to the old line. The text is still escaped in either case.
    if (const Change *c = changeNamed(name))
        return {!c->removed, c->text};
    // Of several spellings of one name, the first in the file counts.
    const QList<qsizetype> lines = linesNamed(name);
    if (lines.isEmpty())
        return {};
    const Line &l = m_lines.at(lines.first());
    // Blanks around the value are not part of it; those that matter are protected by quotes.
    return {true, m_data.mid(l.equals + 1, l.end - l.equals - 1).trimmed()};
}

QStringList SettingsKey::valueNames() const
{
    QStringList names;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!m_replaced[size_t(i)])
            names.append(lineName(i));
    }
    for (const Change &c : m_changes) {
        if (!c.removed)
            names.append(c.name);
    }
    return names;
}

bool SettingsKey::valueExists(const QString &name) const
{
    return find(name).exists;
}

QString SettingsKey::readString(const QString &name) const
{
    const Found v = find(name);
    if (!v.exists)
        return {};
    // A list or stored variant reads as an empty string, the same as a missing value.
    return unescapedText(v.text).value_or(QString());
}

std::optional<int> SettingsKey::readInteger(const QString &name) const
{
    const Found v = find(name);
    if (!v.exists)
        return std::nullopt;
    const std::optional<QString> text = unescapedText(v.text);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int number = text->toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<bool> SettingsKey::readBool(const QString &name) const
{
    const std::optional<int> number = readInteger(name);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

// Records the change in memory; the file is touched at closeKey. There is at most one change per
// name, so writing again overwrites the pending one and keeps the line it was tied to.
void SettingsKey::write(const QString &name, const QByteArray &text, bool remove)
{
    if (!m_open)
        throw Error(Texts::settingsSaveFailed(filePath(), m_failure.isEmpty() ? systemReason(EBADF) : m_failure));
    Change *change = changeNamed(name);
    if (!change) {
        // The value takes the place of the first line that held it under any spelling; the others go.
        Change c;
        const QList<qsizetype> lines = linesNamed(name);
        for (const qsizetype line : lines)
            m_replaced[size_t(line)] = true;
        if (!lines.isEmpty())
            c.line = lines.first();
        m_changes.append(c);
        change = &m_changes.last();
    }
    change->name = name;
    change->text = text;
    change->removed = remove;
    m_dirty = true;
}

void SettingsKey::writeString(const QString &name, const QString &value)
{
    write(name, escapedText(value));
}

void SettingsKey::writeInteger(const QString &name, int value)
{
    write(name, QByteArray::number(value));
}

void SettingsKey::writeBool(const QString &name, bool value)
{
    write(name, value ? QByteArray("1") : QByteArray("0"));
}

bool SettingsKey::deleteValue(const QString &name)
{
    // Deleting what is not there leaves the key unmodified, so it causes no rewrite of the file.
    if (!m_open || !find(name).exists)
        return false;
    write(name, QByteArray(), true);
    return true;
}

QByteArray SettingsKey::render() const
{
    // Edits in file order: replaced or removed lines, repaired headers; then the new values.
    struct Edit {
        qsizetype begin, end;
        QByteArray text;
        bool dropLine;
    };
    QList<Edit> edits;
    QByteArray added;
    for (const Change &c : m_changes) {
        const QByteArray line = escapedKey(c.name) + '=' + c.text;
        // A change tied to a line replaces or drops it in place; one without a line is added at
        // the end of the section, unless it was removed again.
        if (c.line >= 0)
            edits.append({m_lines.at(c.line).begin, m_lines.at(c.line).end, c.removed ? QByteArray() : line, c.removed});
        else if (!c.removed)
            added += line + '\n';
    }
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!m_replaced[size_t(i)])
            continue;
        // Lines marked as replaced but tied to no change are further spellings of a rewritten
        // name, and they are dropped.
        const bool kept = std::any_of(m_changes.cbegin(), m_changes.cend(), [i](const Change &c) { return c.line == i; });
        if (!kept)
            edits.append({m_lines.at(i).begin, m_lines.at(i).end, QByteArray(), true});
    }
    for (const auto &[begin, end] : m_repairs)
        edits.append({begin, end, m_data.mid(begin, end - begin).trimmed() + ']', false});
    // The copying below moves through the old text just once, so the edits must come in file
    // order.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });

    QByteArray out;
    out.reserve(m_data.size() + added.size() + 32);
    if (!added.isEmpty() && !m_rootHeader) {
        // [General] goes to the top of the file, with a blank line before what follows.
        if (m_subKey.isEmpty()) {
            out += "[General]\n" + added;
            if (!m_data.isEmpty())
                out += '\n';
            added.clear();
        } else {
            // A new section goes after everything else.
            added = '[' + m_subKey.toUtf8() + "]\n" + added;
        }
    }
    qsizetype pos = 0;
    // Copies old bytes up to `to` and slips the new values in when passing m_rootEnd. With
    // "[General]\nA=1\nB=2\n", A set to 5 and C=3 new, the first 10 bytes are copied and A=5
    // written. The next copy, from 13 to 18, reaches m_rootEnd at 18 and puts C=3 after B=2.
    auto copyTo = [&](qsizetype to) {
        if (m_rootHeader && !added.isEmpty() && m_rootEnd >= pos && m_rootEnd <= to) {
            out += QByteArrayView(m_data).sliced(pos, m_rootEnd - pos);
            // The section's last line may end the file without a newline, and the new value must
            // not be joined to it.
            if (!out.isEmpty() && !out.endsWith('\n'))
                out += '\n';
            out += added;
            added.clear();
            pos = m_rootEnd;
        }
        out += QByteArrayView(m_data).sliced(pos, to - pos);
        pos = to;
    };
    for (const Edit &e : edits) {
        copyTo(e.begin);
        out += e.text;
        pos = e.end;
        // Dropped lines take their line ending with them, so no blank line stays behind.
        if (e.dropLine) {
            if (pos < m_data.size() && m_data[pos] == '\r')
                ++pos;
            if (pos < m_data.size() && m_data[pos] == '\n')
                ++pos;
        }
    }
    copyTo(m_data.size());
    // Values are left over here when their section is new, so it lands at the end of the file.
    if (!added.isEmpty()) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += added;
    }
    return out;
}

void SettingsKey::commit()
{
    // Cleared first, so a failed save is reported once and not tried again.
    m_dirty = false;
    const QString path = filePath();
    // This check comes before the one for regular files, so an unreadable file raises an error
    // instead of just a warning.
    if (!m_failure.isEmpty())
        throw Error(Texts::settingsSaveFailed(path, m_failure));
    if (!m_regular) {
        StateFile::noteLeftAlone(path);
        return;
    }
    const StateFile::WriteResult result = StateFile::write(path, render());
    if (result.outcome == StateFile::Outcome::LeftAlone)
        StateFile::noteLeftAlone(path);
    else if (result.outcome == StateFile::Outcome::Failed)
        throw Error(Texts::settingsSaveFailed(path, result.reason));
}
