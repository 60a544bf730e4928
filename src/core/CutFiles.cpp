#include "core/CutFiles.h"

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Texts.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statFile(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(fileNameBytes(path).constData(), &st) == 0;
}

// The path without symbolic links, "." or "..", by its bytes; empty when it cannot be resolved.
QByteArray canonicalPath(const QString &path)
{
    char *resolved = ::realpath(fileNameBytes(path).constData(), nullptr);
    const QByteArray real = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    return real;
}

constexpr int MaxLinks = 40; // as the kernel's own limit on a path's symbolic links

// Follows the symbolic links of a path whose end does not exist (a dangling link): the name a new file
// written through the links gets. Empty on a loop or an unreadable link.
QByteArray danglingLinkEnd(QByteArray path)
{
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return path;
        if (!S_ISLNK(st.st_mode))
            return {};
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return {};
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = target;
    }
    return {};
}

} // namespace

bool sameFileName(const QString &input, const QString &output)
{
    return QString::compare(input, output, Qt::CaseInsensitive) == 0;
}

bool sameFileOnDisk(const QString &input, const QString &output)
{
    struct stat in {};
    struct stat out {};
    if (!statFile(input, in) || !statFile(output, out))
        return false;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return true;
    const QByteArray canonicalInput = canonicalPath(input);
    return !canonicalInput.isEmpty() && canonicalInput == canonicalPath(output);
}

void checkCutFiles(const QString &input, const QString &output)
{
    if (sameFileName(input, output) || sameFileOnDisk(input, output))
        throw Error(Texts::inputOutputMustDiffer());
}

OutputTarget outputTarget(const QString &output)
{
    using Kind = OutputTarget::Kind;
    if (output == QLatin1String(StandardOutputName))
        return {Kind::StandardOutput, output};
    const QByteArray name = fileNameBytes(output);
    struct stat link {};
    if (name.isEmpty() || ::lstat(name.constData(), &link) != 0)
        return {Kind::Create, output}; // or the folder is missing: the writer says so with the system's reason
    if (!S_ISLNK(link.st_mode)) {
        if (S_ISREG(link.st_mode))
            return {Kind::Replace, output};
        if (S_ISCHR(link.st_mode) || S_ISFIFO(link.st_mode))
            return {Kind::WriteInto, output};
        return {Kind::Refused, output};
    }

    struct stat target {};
    if (::stat(name.constData(), &target) != 0) {
        if (errno != ENOENT)
            return {Kind::Refused, output};
        const QByteArray end = danglingLinkEnd(name);
        return end.isEmpty() ? OutputTarget{Kind::Refused, output} : OutputTarget{Kind::Create, fileNameFromBytes(end)};
    }
    if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))
        return {Kind::WriteInto, output};
    if (!S_ISREG(target.st_mode))
        return {Kind::Refused, output};
    // A regular file is replaced under its own name, which must lead back to it: a link to a file without
    // a name (/proc/self/fd/N of a deleted or memory file) is written into instead.
    char *resolved = ::realpath(name.constData(), nullptr);
    const QByteArray real = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    struct stat check {};
    if (!real.isEmpty() && ::lstat(real.constData(), &check) == 0 && S_ISREG(check.st_mode)
        && check.st_dev == target.st_dev && check.st_ino == target.st_ino)
        return {Kind::Replace, fileNameFromBytes(real)};
    return {Kind::WriteInto, output};
}

void checkOutputFile(const QString &output, const std::function<bool(const QString &)> &mayReplace)
{
    const OutputTarget target = outputTarget(output);
    if (target.kind == OutputTarget::Kind::Refused)
        throw Error(messageAboutFile(output, Texts::cannotReplaceOutput()));
    if (target.kind != OutputTarget::Kind::Replace)
        return;
    const bool allowed = mayReplace ? mayReplace(target.path) : [&target] {
        const QByteArray folder = fileNameBytes(QFileInfo(target.path).absolutePath());
        return ::access(folder.constData(), W_OK | X_OK) == 0;
    }();
    if (!allowed)
        throw Error(messageAboutFile(output, Texts::cannotReplaceOutput()));
}

QString temporaryFileName(const QString &target, const QString &suffix)
{
    const QFileInfo info(target);
    QString base = info.fileName();
    const qsizetype room = NAME_MAX - 2 - fileNameBytes(suffix).size(); // the leading and the middle "."
    while (!base.isEmpty() && fileNameBytes(base).size() > room)
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return QDir(info.path()).filePath(QLatin1Char('.') + base + QLatin1Char('.') + suffix);
}
