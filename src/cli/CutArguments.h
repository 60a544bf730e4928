#pragma once

#include "core/MediaTime.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the command line asks for.
struct CutArguments {
    enum class Action {
        Cut,     // input, output, start and end are set, start < end
        Help,    // -h or --help
        Version, // --version
        Usage,   // wrong arguments; error says what is wrong
    };
    Action action = Action::Usage;
    QString error;
    QString input;
    QString output;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
};

// Reads the arguments that follow the program's name: options (-h, --help, --version; "--" ends them) and the
// four operands INPUT OUTPUT START END. Help and version win over any error in the other arguments.
CutArguments parseCutArguments(const QStringList &arguments);
