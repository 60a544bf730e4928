/*
 * Turns file names from the system's bytes into QString and back, and does the file lookups that
 * need those exact bytes. fileNameFromBytes escapes what is not UTF-8 and fileNameBytes undoes it,
 * so the two must agree on the escape range. The message helpers add a file's name to a text only
 * when it is not quoted there already.
 */
#include "core/FileNames.h"

#include "core/HResult.h"
#include "core/Texts.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace {

// Byte 0xE9 becomes U+DCE9. Bytes below 0x80 are always valid, and valid UTF-8 never decodes to a
// lone surrogate, so an escape cannot be mistaken for decoded text.
constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i], or 0 when it is none (a stray continuation byte, an
// overlong form, a surrogate, a code point beyond U+10FFFF, a sequence cut short).
int validSequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    int length = 0;
    // These bounds apply to the second byte only, and some lead bytes narrow them: E0 80 80 is
    // refused because 80 is below A0. Later bytes take the full 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // the surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    // Must come before the second byte is read, since the lead may be the last byte of the name.
    if (i + length > bytes.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QString fileNameFromBytes(const QByteArray &bytes)
{
    if (QByteArrayView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = validSequenceLength(bytes, i);
        if (length == 0) {
            name += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[i])));
            // Only the one bad byte is skipped, so what follows is judged afresh: E9 61 gives
            // U+DCE9 and then "a".
            ++i;
        } else {
            name += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0; // the text since the last escaped byte, encoded as UTF-8 in one go
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A low surrogate after a high one is half of a real character and no escape: U+1F480 is
        // stored as D83D DC80, and its second half lies in the escape range.
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF && !paired) {
            // The pending text goes out before the raw byte, which keeps the bytes in order.
            bytes += QStringView(name).mid(runStart, i - runStart).toUtf8();
            bytes += char(c - EscapeBase);
            runStart = i + 1;
        }
    }
    bytes += QStringView(name).mid(runStart).toUtf8();
    return bytes;
}

QString fileNameFromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The path as the URL carries it, percent-encoded; decoded here to the bytes it stands for.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return QStringLiteral("//") + host + fileNameFromBytes(path);
    return fileNameFromBytes(path);
}

namespace {

// The message names the file as the program's texts do: in the quotation marks of Texts::aboutFile (a bare
// search for the name would find a short one, "a", inside any sentence).
bool namesFile(const QString &message, const QString &name)
{
    const QString marker(QChar(char16_t(0xFDD0))); // a noncharacter, in no translation
    const QString pattern = Texts::aboutFile(marker, QString());
    const qsizetype at = pattern.indexOf(marker);
    const QString open = pattern.left(at);
    // The text around the marker, up to the colon, gives the quotation marks of the current
    // translation. With the marker at 1 and the colon at 3, the closing part is the one character
    // at 2. Without a colon, one character is taken.
    const qsizetype close = pattern.indexOf(QLatin1Char(':'), at);
    const QString end = pattern.mid(at + 1, close < 0 ? 1 : close - at - 1);
    return message.contains(open + name + end);
}

} // namespace

QString messageAboutFile(const QString &name, const QString &message)
{
    if (name.isEmpty() || message.isEmpty() || namesFile(message, name))
        return message;
    return Texts::aboutFile(name, message);
}

QString batchFailureLine(const QString &file, const QString &reason)
{
    return !file.isEmpty() && namesFile(reason, file) ? reason : Texts::cutBatchFailure(file, reason);
}

QString fileNameFromShownName(const QString &shown)
{
    constexpr char16_t Replacement = 0xFFFD;
    if (!shown.contains(QChar(Replacement)) || !shown.startsWith(QLatin1Char('/')))
        return shown;
    QByteArray resolved;
    const QStringList parts = shown.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QByteArray next = resolved + '/' + fileNameBytes(part);
        struct stat st {};
        // A part that exists as written is kept, since U+FFFD may really be in its name.
        if (part.contains(QChar(Replacement)) && ::lstat(next.constData(), &st) != 0) {
            QList<QByteArray> matches;
            const QByteArray folder = resolved.isEmpty() ? QByteArray("/") : resolved;
            if (DIR *dir = ::opendir(folder.constData())) {
                while (const dirent *entry = ::readdir(dir)) {
                    const QByteArray name(entry->d_name);
                    if (QString::fromUtf8(name) == part)
                        matches << name;
                }
                ::closedir(dir);
            }
            // Names that differ only in their invalid bytes look alike here, such as "a" followed
            // by E8 or by E9, so two matches leave no way to choose.
            if (matches.size() != 1)
                return shown;
            next = resolved + '/' + matches.constFirst();
        }
        resolved = next;
    }
    return fileNameFromBytes(resolved);
}

bool fileExists(const QString &name)
{
    struct stat st {};
    // stat follows links, so a dangling link counts as no file.
    return !name.isEmpty() && ::stat(fileNameBytes(name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isFolder(const QString &name)
{
    struct stat st {};
    return !name.isEmpty() && ::stat(fileNameBytes(name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const QString &name)
{
    struct stat st {};
    return !name.isEmpty() && ::stat(fileNameBytes(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString openForReading(QFile &file, const QString &name)
{
    int fd = -1;
    do
        fd = ::open(fileNameBytes(name).constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return messageForHResult(hresultFromErrno(errno));
    // Once open, the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

qint64 fileSizeBytes(const QString &name)
{
    struct stat st {};
    if (name.isEmpty() || ::stat(fileNameBytes(name).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(fileNameFromBytes(QByteArray(argv[i])));
    return arguments;
}
