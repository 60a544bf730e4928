#pragma once

#include "core/MediaTime.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A cut time as typed on the command line: seconds with an optional fraction ("12", "12.5") or
// [HH:]MM:SS[.fraction] ("01:30.250", "1:02:03.5"). After a colon, minutes and seconds have two digits below 60;
// the leading field may be any count. Digits are read as integers, so up to seven decimals are exact in 100-ns
// units; more decimals, signs, spaces, exponents and values beyond the 64-bit range give nothing.
std::optional<REFERENCE_TIME> parseCutTime(QStringView text);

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
