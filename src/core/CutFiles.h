#pragma once

#include <QString>

#include <functional>

// The checks made on the two files of a cut before anything is written, shared by the Save As dialog and the
// command-line cutter, and the rules by which the file writer decides where and how an excerpt is written.

// The two names are the same text, letter case aside.
bool sameFileName(const QString &input, const QString &output);

// output names the file input names by another path (a symbolic or hard link, "..", "./", doubled
// slashes): writing it would destroy the input. False when either file does not exist.
bool sameFileOnDisk(const QString &input, const QString &output);

// Throws Error("Input and output files must be diferent") when either of the two checks above holds.
void checkCutFiles(const QString &input, const QString &output);

// The output name that means the process's standard output (the command-line cutter's "-").
inline constexpr char StandardOutputName[] = "-";

// Where and how an excerpt named `output` is written. Only regular files are ever renamed over: a new or
// regular file is written to a temporary file beside it, which is renamed over it once complete; a
// character device or FIFO is written into as it is, never replaced; a symbolic link is followed, and the
// link itself stays.
struct OutputTarget {
    enum class Kind {
        Create,         // nothing of that name yet: a new file at path
        Replace,        // the regular file at path is replaced once the excerpt is complete
        WriteInto,      // a character device or FIFO (or a file without a name, such as /proc/self/fd/N of
                        // a deleted file), opened and written as it is
        StandardOutput, // the process's standard output
        Refused,        // a directory, a block device, a socket, a loop of links: "Cannot replace output file"
    };
    Kind kind = Kind::Refused;
    QString path; // the file written: the output, or what its symbolic links lead to
    bool writtenInPlace() const { return kind == Kind::WriteInto || kind == Kind::StandardOutput; }
};

// Looks at the output as it is now (following symbolic links) and says how it would be written.
OutputTarget outputTarget(const QString &output);

// The check made on the output before a cut starts: throws Error("Cannot replace output file"), naming the
// output, when the
// output is of a kind that is never written (Refused), or when it is an existing regular file that may not be
// replaced. mayReplace decides the latter for the regular file the output leads to; by default, whether its
// folder lets this process put a new file in its place.
void checkOutputFile(const QString &output, const std::function<bool(const QString &target)> &mayReplace = {});

// The name of a temporary file in the folder of target, hidden and unlikely to be taken: ".<name>.<suffix>"
// with the name shortened so that the whole fits in a file name. `suffix` is what makes it unique.
QString temporaryFileName(const QString &target, const QString &suffix);
