#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;
class QUrl;

// File names as the system has them: bytes, usually but not always UTF-8 (a name copied from an old disk may be
// Latin-1). The program holds a name as a QString; a byte that is not part of a valid UTF-8 sequence is kept as
// the lone low surrogate U+DC00 + byte (U+DC80..U+DCFF), so that every name turns back into its own bytes
// whatever the locale. Qt's own QFile::encodeName/decodeName replace such bytes with U+FFFD and lose the name:
// every name that reaches open(), stat(), rename() or unlink() goes through fileNameBytes() instead, and every
// name that comes from the system (argv, readlink, realpath, a dropped URL) through fileNameFromBytes().
QString fileNameFromBytes(const QByteArray &bytes);
QByteArray fileNameBytes(const QString &name);

// The local file a file: URL names, from its percent-encoded bytes (QUrl::toLocalFile decodes them as UTF-8 and
// loses the others). Empty for a URL that is no local file.
QString fileNameFromUrl(const QUrl &url);

// `message` about the file `name`, naming it: Texts::aboutFile, unless the message names it already (in the
// quotation marks the texts put around a name).
QString messageAboutFile(const QString &name, const QString &message);

// A line of a batch's summary about `file`: "file: reason" (Texts::cutBatchFailure), or the reason alone when it
// names the file already (quoted, as above).
QString batchFailureLine(const QString &file, const QString &reason);

// The file a path shown by Qt's own widgets stands for. Qt lists a folder's entries with U+FFFD in place of each
// byte that is not UTF-8, so such a path names no file: each part of it that does not exist is looked up among
// the entries of its folder whose name, shown that way, is the same. The path as it is when nothing, or more
// than one entry, matches a part.
QString fileNameFromShownName(const QString &shown);

// The file exists and is no directory (following symbolic links).
bool fileExists(const QString &name);
// A folder, or a regular file, of that name (following symbolic links).
bool isFolder(const QString &name);
bool isRegularFile(const QString &name);

// Opens `file` for reading on the file `name` names, by its bytes. Empty when it is open, else the system's reason.
QString openForReading(QFile &file, const QString &name);

// The size of the file `name` names in bytes; -1 when it cannot be looked at.
qint64 fileSizeBytes(const QString &name);

// The program's arguments (argv after the application took its own options), each decoded as a file name, so
// that an INPUT or OUTPUT whose bytes are not UTF-8 names its own file. QCoreApplication::arguments() would
// lose those bytes.
QStringList commandLineArguments(int argc, char **argv);
