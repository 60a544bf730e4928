#pragma once

// The writer's temporary files: an excerpt is written under a hidden name beside its output and renamed when it
// is complete, so what a folder holds under names that start with a dot is what a cut left behind. QtCore only.

#include <QDir>
#include <QString>
#include <QStringList>

inline QStringList hiddenFiles(const QString &folder)
{
    QStringList hidden;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(QLatin1Char('.')))
            hidden << name;
    return hidden;
}
