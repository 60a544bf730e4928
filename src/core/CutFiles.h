#pragma once

#include <QFile>
#include <QString>

#include <functional>

// The checks made on the two files of a cut before anything is written, shared by the Save As dialog and the
// command-line cutter.

// The two names are the same text, letter case aside.
bool sameFileName(const QString &input, const QString &output);

// output names the file input names by another path (a symbolic or hard link, "..", "./", doubled
// slashes): writing it would destroy the input. False when either file does not exist.
bool sameFileOnDisk(const QString &input, const QString &output);

// Throws Error("Input and output files must be diferent") when either of the two checks above holds.
void checkCutFiles(const QString &input, const QString &output);

// Makes room for a new output: deletes an existing regular file or symbolic link of that name through remove.
// A missing file is no failure. Throws Error("Cannot replace output file") when the deletion fails and the
// file is still there, or when the name is a directory. Other kinds of file (a device such as /dev/null)
// are left in place: the cut writes into them, and deleting a device node would harm the system.
void replaceOutputFile(const QString &output,
                       const std::function<bool(const QString &)> &remove = [](const QString &path) {
                           return QFile::remove(path);
                       });
