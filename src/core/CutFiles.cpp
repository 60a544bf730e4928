#include "core/CutFiles.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool statFile(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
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
    const QString canonicalInput = QFileInfo(input).canonicalFilePath();
    return !canonicalInput.isEmpty() && canonicalInput == QFileInfo(output).canonicalFilePath();
}

void checkCutFiles(const QString &input, const QString &output)
{
    if (sameFileName(input, output) || sameFileOnDisk(input, output))
        throw Error(Texts::inputOutputMustDiffer());
}

void replaceOutputFile(const QString &output, const std::function<bool(const QString &)> &remove)
{
    const QByteArray name = QFile::encodeName(output);
    struct stat st {};
    if (name.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        throw Error(Texts::cannotReplaceOutput());
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return;
    if (!remove(output) && ::lstat(name.constData(), &st) == 0)
        throw Error(Texts::cannotReplaceOutput());
}
