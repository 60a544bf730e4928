/*
 * Reads the program's arguments, turns the one allowed FILE into an absolute path and opens it
 * once the event loop runs. readCommandLine() passes the argument through startFileName(), and its
 * result is what openAtStart() takes; an empty name means nothing to open at both ends.
 * commandLineOnlyPrints() looks at the raw arguments by itself, without the parser.
 */
#include "ui/CommandLine.h"

#include "core/BuildConfig.h"
#include "core/Error.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "ui/Application.h"
#include "ui/QuorvaneMain.h"
#include "ui/commands/FileDialog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {
void printError(const QString &text)
{
    const QByteArray bytes = fileNameBytes(QStringLiteral("quorvane: ") + text + QLatin1Char('\n'));
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}
} // namespace

void setUpCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(Texts::programDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), Texts::programFileArgument(), QStringLiteral("[FILE]"));
}

// Compares whole arguments only, so "--help-all" gives false. In "quorvane -- --help" the "--"
// comes first, and "--help" is then a file name.
bool commandLineOnlyPrints(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            return false;
        for (const char *option : {"-h", "--help", "-v", "--version"})
            if (std::strcmp(argument, option) == 0)
                return true;
    }
    return false;
}

std::optional<QString> readCommandLine(const QStringList &arguments)
{
    // Must be set before process(), which prints this version and exits when asked for it.
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QCommandLineParser parser;
    setUpCommandLine(parser);
    parser.process(arguments);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        printError(Texts::programOneFileOnly());
        printError(Texts::programTryHelp());
        return std::nullopt;
    }
    // An empty string says that no file was given; nullopt is kept for a refused command line.
    return files.isEmpty() ? QString() : startFileName(files.constFirst());
}

QString startFileName(const QString &argument)
{
    if (argument.isEmpty())
        return argument;
    QString path = argument;
    if (argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url = QUrl::fromEncoded(fileNameBytes(argument));
        // Text that does not parse as a local file URL is treated as a plain path.
        if (url.isValid() && url.isLocalFile())
            path = fileNameFromUrl(url);
    }
    // From the folder /home/a, "../b/./x.ogg" becomes "/home/b/x.ogg": the path is made absolute
    // first, then cleanPath() removes the dots.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void openAtStart(TQuorvaneMain &main, const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // The name is captured by copy, as the caller's string may be gone when the timer fires. With
    // main as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &main, [&main, fileName] {
        TApplication::runGuarded([&main, &fileName] {
            // Thrown inside runGuarded(), so the refusal is shown and the program goes on.
            if (isFolder(fileName))
                throw Error(fileName + QLatin1Char(' ') + Texts::isADirectory());
            main.OpenDialog->FileName = fileName;
            main.OpenExecute();
        });
    });
}
