/*
 * Keeps computed waveform peaks on disk, one checksummed file per media path, so they needn't be
 * computed again. A FileKey from fileKey() names the entry and is also stored inside it;
 * readCache() gives peaks back only when the stored key still equals the caller's. writeCache()
 * builds the same byte layout that readCache() decodes, so the two must change together, along
 * with CacheVersion. A successful read renews the file's modification time, which pruneCache(),
 * run after each write, uses as its order of age.
 */
#include "core/WaveformCache.h"

#include "core/FileNames.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace Waveform {

namespace {

constexpr char Magic[8] = {'Q', 'V', 'W', 'A', 'V', 'E', '\r', '\n'};
const QLatin1String Suffix(".qvw");
constexpr qint64 ChecksumBytes = 16;
// Larger than any header (a path is at most a few kB); bounds what a foreign file can make us read.
constexpr qint64 MaxHeaderBytes = 1 << 20;
constexpr qint64 MaxPeakBytes = 2 * OverviewMaxBytes;

// Writes the fields in the order readCache() extracts them. The path goes out as a 32-bit length
// and its bytes, the rest at fixed widths, so a header takes 72 bytes plus the path: 92 for a path
// of 20 bytes.
QByteArray header(const FileKey &key, const CacheEntry &entry)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(Magic, sizeof Magic);
    out << quint32(CacheVersion) << fileNameBytes(key.path) << qint64(key.sizeBytes) << qint64(key.modifiedMs)
        << qint32(entry.layout.sampleRate) << qint32(entry.layout.channels) << qint64(entry.layout.framesPerBucket)
        << qint64(entry.layout.firstFrame) << qint64(entry.layout.bucketCount) << qint64(entry.totalFrames);
    return bytes;
}

// Packs each peak into 6 bytes, independent of the struct's padding and the machine's byte order:
// min at 0, max at 2, rms at 4. Three peaks lengthen the array by 18 bytes, and what it already
// held stays.
void appendPeaks(QByteArray *to, const Peak *peaks, size_t count)
{
    const qsizetype at = to->size();
    to->resize(at + qsizetype(count * 6));
    uchar *p = reinterpret_cast<uchar *>(to->data()) + at;
    for (size_t i = 0; i < count; ++i, p += 6) {
        qToLittleEndian<qint16>(peaks[i].min, p);
        qToLittleEndian<qint16>(peaks[i].max, p + 2);
        qToLittleEndian<quint16>(peaks[i].rms, p + 4);
    }
}

} // namespace

// On failure the default key comes back, whose size of -1 makes valid() false, so both readCache()
// and writeCache() turn it down. stat() follows symbolic links, while the stored path keeps the
// link's own name.
FileKey fileKey(const QString &path)
{
    FileKey key;
    struct stat st {};
    if (path.isEmpty() || ::stat(fileNameBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return key;
    key.path = QFileInfo(path).absoluteFilePath();
    key.sizeBytes = st.st_size;
    // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345.
    key.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return key;
}

QString defaultCacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty result, rather than "/waveforms" at the root, turns caching off, since reads and
    // writes both refuse an empty folder.
    return base.isEmpty() ? QString() : base + QStringLiteral("/waveforms");
}

QString cacheFilePath(const QString &folder, const FileKey &key)
{
    // The hash gives 40 hex digits whatever the length or characters of the path. Size and time
    // are left out of the name, so a changed media file overwrites its old entry instead of
    // leaving it beside the new one.
    const QByteArray name = QCryptographicHash::hash(fileNameBytes(key.path), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(name) + Suffix;
}

bool readCache(const QString &folder, const FileKey &key, CacheEntry *entry, std::vector<Peak> *peaks)
{
    if (folder.isEmpty() || !key.valid())
        return false;
    const QString path = cacheFilePath(folder, key);
    const QFileInfo info(path);
    // A FIFO or device under that name would block or never end: only regular files are read.
    if (!info.isFile() || info.size() > MaxHeaderBytes + MaxPeakBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // At least 8 bytes of magic and 16 of checksum must be there before the body can be split from
    // its trailing digest.
    if (bytes.size() < qsizetype(sizeof Magic) + ChecksumBytes)
        return false;
    const QByteArray body = bytes.left(bytes.size() - ChecksumBytes);
    if (QCryptographicHash::hash(body, QCryptographicHash::Md5) != bytes.right(ChecksumBytes))
        return false;

    QDataStream in(body);
    in.setByteOrder(QDataStream::LittleEndian);
    char magic[sizeof Magic] = {};
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || !std::equal(magic, magic + sizeof magic, Magic))
        return false;
    quint32 version = 0;
    QByteArray storedPath;
    qint64 sizeBytes = 0, modifiedMs = 0, framesPerBucket = 0, firstFrame = 0, bucketCount = 0, totalFrames = 0;
    qint32 sampleRate = 0, channels = 0;
    in >> version;
    // Tested before the other fields are extracted, because another version may lay them out
    // differently.
    if (version != CacheVersion)
        return false;
    in >> storedPath >> sizeBytes >> modifiedMs >> sampleRate >> channels >> framesPerBucket >> firstFrame
        >> bucketCount >> totalFrames;
    if (in.status() != QDataStream::Ok)
        return false;
    // The name depends on the path alone, so this is where an entry made from an earlier state of
    // the media file is turned away.
    if (QString::fromUtf8(storedPath) != key.path || sizeBytes != key.sizeBytes || modifiedMs != key.modifiedMs)
        return false;
    Layout layout;
    layout.sampleRate = sampleRate;
    layout.channels = channels;
    layout.framesPerBucket = framesPerBucket;
    layout.firstFrame = firstFrame;
    layout.bucketCount = bucketCount;
    // The limits come before the multiplication below, so that the number of values is computed
    // from bounded factors only.
    if (!layout.valid() || sampleRate > 10'000'000 || channels > 255 || firstFrame < 0 || bucketCount > MaxPeakBytes)
        return false;
    const qint64 values = bucketCount * layout.lanes();
    const qint64 at = in.device()->pos();
    // The peaks must fill the rest of the body exactly. With 1000 values, 6000 bytes have to
    // follow the header; one more or less rejects the entry, and the loop below can rely on the
    // size.
    if (values * 6 > MaxPeakBytes || body.size() - at != values * 6)
        return false;

    std::vector<Peak> data(static_cast<size_t>(values));
    const uchar *p = reinterpret_cast<const uchar *>(body.constData()) + at;
    for (qint64 i = 0; i < values; ++i, p += 6) {
        data[size_t(i)].min = qFromLittleEndian<qint16>(p);
        data[size_t(i)].max = qFromLittleEndian<qint16>(p + 2);
        data[size_t(i)].rms = qFromLittleEndian<quint16>(p + 4);
    }
    file.close();
    // Marks the entry as recently used for pruning; a read-only cache still serves.
    QFile touch(path);
    if (touch.open(QIODevice::ReadWrite))
        touch.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    // The outputs are assigned only after the last check, which keeps the promise that a false
    // return changes nothing.
    entry->layout = layout;
    entry->totalFrames = totalFrames;
    *peaks = std::move(data);
    return true;
}

bool writeCache(const QString &folder, const FileKey &key, const CacheEntry &entry, const std::vector<Peak> &peaks,
                const std::function<bool()> &cancelled)
{
    if (folder.isEmpty() || !key.valid() || !entry.layout.valid()
        || qint64(peaks.size()) != entry.layout.bucketCount * entry.layout.lanes())
        return false;
    if (!QDir().mkpath(folder))
        return false;
    const QString path = cacheFilePath(folder, key);
    const QFileInfo existing(path);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink().
    if ((existing.exists() || existing.isSymLink()) && (existing.isSymLink() || !existing.isFile()))
        return false;

    // Written beside the entry and renamed over it once complete, but not flushed to disk: a cache entry lost
    // to a crash is computed again, and a torn one fails its checksum. The flush alone would cost as much as
    // decoding a few seconds of sound.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    QCryptographicHash checksum(QCryptographicHash::Md5);
    // Hashes the same bytes it writes, so the digest covers header and peaks, the part readCache()
    // takes as the body.
    auto put = [&](const QByteArray &bytes) {
        checksum.addData(bytes);
        return file.write(bytes) == bytes.size();
    };
    if (!put(header(key, entry)))
        return false;
    constexpr size_t Chunk = 64 * 1024;
    QByteArray buffer;
    // Works in pieces of 65536 peaks (393216 bytes), asking for cancellation before each. 150000
    // peaks go out as 65536, 65536 and 18928. Any early return lets QTemporaryFile delete the
    // unfinished file.
    for (size_t at = 0; at < peaks.size(); at += Chunk) {
        if (cancelled && cancelled())
            return false;
        buffer.clear();
        appendPeaks(&buffer, peaks.data() + at, std::min(Chunk, peaks.size() - at));
        if (!put(buffer))
            return false;
    }
    if (file.write(checksum.result()) != ChecksumBytes || !file.flush())
        return false;
    // rename(2) replaces an older entry in one step, where QFile::rename would refuse it.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The temporary name no longer exists after the rename, so there is nothing left to remove
    // under it.
    file.setAutoRemove(false);
    pruneCache(folder, CacheMaxTotalBytes, path);
    return true;
}

void pruneCache(const QString &folder, qint64 maxTotalBytes, const QString &keep)
{
    // The listing is sorted newest first. Temporary files end in a random part after the suffix,
    // so the pattern passes them by.
    QDir dir(folder);
    // Without QDir::System no FIFO, socket or device is listed; NoSymLinks leaves links alone.
    const QFileInfoList entries = dir.entryInfoList({QLatin1Char('*') + Suffix}, QDir::Files | QDir::NoSymLinks,
                                                    QDir::Time);
    qint64 total = 0;
    for (const QFileInfo &info : entries) {
        total += info.size();
        if (total <= maxTotalBytes || info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (info.isFile() && !info.isSymLink())
            QFile::remove(info.absoluteFilePath());
        // A removed file no longer counts, so a smaller, older one may still fit. With a limit of
        // 100 and sizes 60, 50 and 30 from newest to oldest, the 50 goes (110) and the 30 stays
        // (90). The kept file does count, even above the limit.
        total -= info.size();
    }
}

} // namespace Waveform
