#pragma once

#include <QStringList>

class QCoreApplication;

// Exit status of quorvane-cut.
enum CutExitStatus : int {
    CutExitComplete = 0, // the excerpt is complete
    CutExitFailed = 1,   // a check, the build or the cut failed; the message went to standard error
    CutExitUsage = 2,    // wrong arguments
    // Stopped by a signal (SIGINT, SIGTERM): 128 + the signal's number. An output file is left as it was; what
    // went into a device, a FIFO or standard output stays there, incomplete.
};

// The whole program: reads the arguments after the program's name, checks the two files as the Save As
// command does (same file refused, an output that cannot be replaced refused; OUTPUT "-" is standard output,
// never a terminal), builds and runs the cut graph with app's event
// loop, draws progress on standard error when it is a terminal, and returns the exit status.
int runQuorvaneCut(QCoreApplication &app, const QStringList &arguments);
