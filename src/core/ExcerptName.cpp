/*
 * Builds the proposed name of an excerpt by putting a counter in place of the bar in a translated
 * phrase and adding the input's own name, then counts up until a name is free. The checks only
 * look at the disk and reserve nothing.
 */
#include "core/ExcerptName.h"

#include "core/FileNames.h"
#include "core/Texts.h"

#include <QFileInfo>

namespace {
// The phrase with its first bar replaced literally; the rest of the phrase is kept as it is.
QString prefixWith(const QString &phrase, const QString &replacement)
{
    QString prefix = phrase;
    const qsizetype bar = prefix.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        prefix.replace(bar, 1, replacement);
    return prefix;
}
} // namespace

QString ExtractFilePath(const QString &fileName)
{
    // Without a separator lastIndexOf gives -1, so sep + 1 is 0 and the directory part is empty.
    const qsizetype sep = fileName.lastIndexOf(QLatin1Char('/'));
    return fileName.left(sep + 1);
}

QString ExtractFileName(const QString &fileName)
{
    const qsizetype sep = fileName.lastIndexOf(QLatin1Char('/'));
    return fileName.mid(sep + 1);
}

QString SuggestExcerptName(const QString &fileName)
{
    return SuggestExcerptNameIn(ExtractFilePath(fileName), fileName);
}

QString ExcerptNameCandidate(const QString &directory, const QString &fileName, unsigned n)
{
    QString dir = directory;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // The counter brings its own spaces: "Excerpt|from" becomes "Excerpt from" for 0 and "Excerpt
    // (3) from" for 3.
    const QString counter = n == 0 ? QStringLiteral(" ") : QStringLiteral(" (%1) ").arg(n);
    return dir + prefixWith(Texts::excerptPhrase(), counter) + QLatin1Char(' ') + ExtractFileName(fileName);
}

QString SuggestExcerptNameIn(const QString &directory, const QString &fileName)
{
    if (!fileExists(fileName))
        return fileName;
    for (unsigned n = 0; n < 20; ++n) {
        const QString candidate = ExcerptNameCandidate(directory, fileName, n);
        if (!fileExists(candidate))
            return candidate;
    }
    return ExcerptNameCandidate(directory, fileName, 20);
}
