#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;
class TQuorvaneMain;

// The program's command line: quorvane [-h | --help | --help-all | -v | --version] [FILE].

// The options and the FILE argument, for the one parser of either start-up path.
void setUpCommandLine(QCommandLineParser &parser);

// True when an argument before any "--" asks for help or the version, which are printed without reaching the
// window system (so they work without a display). --help-all is not among them: it lists the window system's
// options too, which only a GUI application knows.
bool commandLineOnlyPrints(int argc, char **argv);

// Reads the program's arguments (argv[0] first, as commandLineArguments gives them). Help, the version and a wrong option are printed and end the program, as
// QCommandLineParser::process does. Gives the file to open at start (empty for none), or nothing after printing
// why the command line is refused; the program then ends with status 1.
std::optional<QString> readCommandLine(const QStringList &arguments);

// FILE as the Open dialog would give it: an absolute path. A file:// URL (what some file managers pass) stands
// for its local path.
QString startFileName(const QString &argument);

// Opens fileName from the event loop, once it runs, as a drop of that one file does: the name goes into the
// Open dialog's file name and the Open handler runs; an error is shown as every error is. A folder is refused
// as a dropped folder is. An empty name opens nothing.
void openAtStart(TQuorvaneMain &main, const QString &fileName);
