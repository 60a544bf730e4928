/*
 * Sets up the Qt application with its version and translations, then passes the arguments after
 * the program's name to runQuorvaneCut.
 */
#include "cli/CutCommand.h"
#include "core/BuildConfig.h"
#include "core/FileNames.h"
#include "core/Translations.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    installTranslations(app);
    QStringList arguments = commandLineArguments(argc, argv);
    arguments.removeFirst();
    return runQuorvaneCut(app, arguments);
}
