#pragma once

// Files by the bytes of their names, as the system has them: for names that are not UTF-8, which Qt's own
// file classes would show with a replacement character. QtCore and POSIX only.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// The names in a folder, sorted.
inline QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

inline bool writeBytes(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, data.constData(), std::size_t(data.size())) == data.size();
    return ::close(fd) == 0 && written;
}
