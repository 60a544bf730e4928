#pragma once

// The overview of a file, kept on disk so that opening the file again shows it at once. One cache file per
// media file in the user's cache folder, named after a hash of the media file's path; inside, the path, size
// and modification time it was made from, the format version, the layout, the peaks, and a checksum. A cache
// file that does not match in any of these, or is damaged, is ignored (and replaced by the next write).
// QtCore only.

#include "core/Waveform.h"

#include <QString>

#include <functional>

namespace Waveform {

// Bumped whenever the layout of the cache file or the meaning of its peaks changes.
inline constexpr quint32 CacheVersion = 1;
// The cache folder is pruned to this size, least recently used first.
inline constexpr qint64 CacheMaxTotalBytes = 256 * 1024 * 1024;

// What identifies a media file's content for the cache.
struct FileKey {
    QString path;           // absolute
    qint64 sizeBytes = -1;  // -1: not a regular file
    qint64 modifiedMs = 0;  // modification time, ms since the epoch (UTC)

    bool valid() const { return sizeBytes >= 0 && !path.isEmpty(); }
    bool operator==(const FileKey &) const = default;
};

// The key of the file at `path`; invalid when it is not a regular file.
FileKey fileKey(const QString &path);

// "<the user's cache folder>/waveforms" (QStandardPaths::CacheLocation).
QString defaultCacheFolder();

// The cache file that holds the peaks of `key` in `folder`.
QString cacheFilePath(const QString &folder, const FileKey &key);

// What a cache file holds besides the peaks.
struct CacheEntry {
    Layout layout;
    qint64 totalFrames = -1; // frames of the media file, -1: not known
};

// Reads the peaks of `key`; false (nothing changed) when there is no usable cache file. A hit marks the file as
// recently used.
bool readCache(const QString &folder, const FileKey &key, CacheEntry *entry, std::vector<Peak> *peaks);

// Writes the peaks of `key`: to a temporary file in the folder, renamed over the cache file at the end. Writes
// nothing when the cache file's name is taken by anything but a regular file, or when `cancelled` returns true
// on the way. Then prunes the folder to CacheMaxTotalBytes. False when nothing was written.
bool writeCache(const QString &folder, const FileKey &key, const CacheEntry &entry, const std::vector<Peak> &peaks,
                const std::function<bool()> &cancelled = {});

// Removes the least recently used cache files of `folder` (regular files of the cache's own name pattern only)
// until the rest take at most maxTotalBytes; `keep` is never removed.
void pruneCache(const QString &folder, qint64 maxTotalBytes, const QString &keep = {});

} // namespace Waveform
