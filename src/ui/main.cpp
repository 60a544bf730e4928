/*
 * Starts the program: command lines that only print are served by a plain console application
 * object, the others open the main window with a start file.
 */
#include "core/FileNames.h"
#include "core/Translations.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"

int main(int argc, char **argv)
{
    if (commandLineOnlyPrints(argc, argv)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Quorvane"));
        installTranslations(app);
        readCommandLine(commandLineArguments(argc, argv)); // prints and ends the program
        return 0;
    }
    TApplication app(argc, argv);
    installTranslations(app);
    const std::optional<QString> startFile = readCommandLine(commandLineArguments(argc, argv));
    if (!startFile)
        return 1;
    TQuorvaneWindows windows;
    windows.QuorvaneMain->show();
    openAtStart(*windows.QuorvaneMain, *startFile);
    const int result = app.exec();
    // The event loop has ended but the window still exists, so its layout can still be read.
    windows.QuorvaneMain->SaveLayout();
    return result;
}
