// The overview's cache file: what it keys on, that a damaged or foreign file is never used, that only regular
// files are replaced, and that the folder stays bounded.

#include "core/WaveformCache.h"

#include <QDateTime>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Waveform;

namespace {

// Opening for writing creates or truncates, so shorter data leaves no tail of the old content
// behind. Empty data succeeds too, since 0 bytes written equals size 0, and the "empty" damage row
// depends on that.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An empty result can mean an empty file or one that could not be opened; callers compare with the
// content they expect, so both count as a failure there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Sample {
    CacheEntry entry;
    std::vector<Peak> peaks;
};

// Builds a layout and peaks that agree with each other. Three peaks are made per bucket, so the
// default 500 buckets give 1500.
Sample sample(qint64 buckets = 500)
{
    Sample s;
    s.entry.layout.sampleRate = 44100;
    s.entry.layout.channels = 2;
    s.entry.layout.framesPerBucket = 111;
    s.entry.layout.bucketCount = buckets;
    // The last bucket is left partly filled: 500 * 111 - 7 = 55493 frames, which still need 500
    // buckets of 111 when rounded up.
    s.entry.totalFrames = buckets * 111 - 7;
    // The moduli keep every value inside its 16-bit type: min goes down to -29999, max up to
    // 31999, rms up to 19999. The different periods make swapped fields or shifted peaks show up
    // in the comparison.
    for (qint64 i = 0; i < buckets * 3; ++i)
        s.peaks.push_back(Peak{qint16(-(i % 30000)), qint16(i % 32000), quint16(i % 20000)});
    return s;
}

} // namespace

// Qt Test calls init() before each test function, and again before each row of the _data() tables,
// so no row sees the files of another. All paths lie below m_dir.
class TestWaveformCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip();
    void keyMismatch_data();
    void keyMismatch();
    void damagedOrForeign_data();
    void damagedOrForeign();
    void onlyRegularFilesReplaced_data();
    void onlyRegularFilesReplaced();
    void noTemporaryFileLeft();
    void pruneKeepsRecentAndForeign();
    void defaultFolderFollowsXdg();

private:
    QString media() const { return m_dir->filePath(QStringLiteral("media.ogg")); }
    // init() does not create this folder. Tests that start with writeCache() therefore also rely
    // on it to make the missing directories; those that place something there first call mkpath()
    // themselves.
    QString folder() const { return m_dir->filePath(QStringLiteral("cache/waveforms")); }
    // Owns the temporary tree. Replacing the pointer in init() deletes the previous directory with
    // its content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWaveformCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The size of 1000 bytes is part of the key: roundTrip() checks it, and keyMismatch() writes
    // 1001 bytes to get a different one.
    QVERIFY(writeFile(media(), QByteArray(1000, 'x')));
}

void TestWaveformCache::roundTrip()
{
    const FileKey key = fileKey(media());
    QVERIFY(key.valid());
    QCOMPARE(key.sizeBytes, qint64(1000));
    const Sample s = sample();
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
    QVERIFY(QFileInfo(cacheFilePath(folder(), key)).isFile());
    CacheEntry entry;
    std::vector<Peak> peaks;
    QVERIFY(readCache(folder(), key, &entry, &peaks));
    QCOMPARE(entry.totalFrames, s.entry.totalFrames);
    QCOMPARE(entry.layout.sampleRate, 44100);
    QCOMPARE(entry.layout.channels, 2);
    QCOMPARE(entry.layout.framesPerBucket, qint64(111));
    QCOMPARE(entry.layout.bucketCount, qint64(500));
    // The sizes must match before the loop, which indexes both vectors by the size of the one read
    // back.
    QCOMPARE(peaks.size(), s.peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        QCOMPARE(peaks[i].min, s.peaks[i].min);
        QCOMPARE(peaks[i].max, s.peaks[i].max);
        QCOMPARE(peaks[i].rms, s.peaks[i].rms);
    }
}

void TestWaveformCache::keyMismatch_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("size") << QStringLiteral("size");
    QTest::newRow("modification time") << QStringLiteral("mtime");
    QTest::newRow("another file under the same name's hash") << QStringLiteral("path");
}

void TestWaveformCache::keyMismatch()
{
    QFETCH(QString, change);
    const FileKey key = fileKey(media());
    const Sample s = sample();
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
    // Starts as a copy, so the path case below differs from the stored key in the path alone.
    FileKey other = key;
    if (change == QLatin1String("size")) {
        QVERIFY(writeFile(media(), QByteArray(1001, 'x')));
        other = fileKey(media());
    } else if (change == QLatin1String("mtime")) {
        QFile f(media());
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One hour back is far beyond any timestamp granularity, while the size stays at 1000, so
        // only the time can tell the keys apart.
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        other = fileKey(media());
    } else {
        // The entry of one file copied to the name another file's entry would have.
        other.path = m_dir->filePath(QStringLiteral("other.ogg"));
        // QFile::copy() refuses an existing destination, so this also proves that the two paths
        // get different cache names. The copy is intact and sits where the reader looks, so only
        // the path recorded for the entry can give it away.
        QVERIFY(QFile::copy(cacheFilePath(folder(), key), cacheFilePath(folder(), other)));
    }
    QVERIFY(!(other == key));
    CacheEntry entry;
    std::vector<Peak> peaks;
    QVERIFY(!readCache(folder(), other, &entry, &peaks));
    // A refused read must leave no peaks in the caller's vector, so a caller can't draw half of a
    // wrong entry.
    QVERIFY(peaks.empty());
}

void TestWaveformCache::damagedOrForeign_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a byte of the peaks changed") << QStringLiteral("flip-peaks");
    QTest::newRow("a byte of the header changed") << QStringLiteral("flip-header");
    QTest::newRow("truncated") << QStringLiteral("truncate");
    QTest::newRow("empty") << QStringLiteral("empty");
    QTest::newRow("a text file") << QStringLiteral("text");
    QTest::newRow("another version") << QStringLiteral("version");
    QTest::newRow("huge") << QStringLiteral("huge");
}

void TestWaveformCache::damagedOrForeign()
{
    QFETCH(QString, damage);
    const FileKey key = fileKey(media());
    const Sample s = sample();
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
    const QString path = cacheFilePath(folder(), key);
    QByteArray bytes = readFile(path);
    if (damage == QLatin1String("flip-peaks")) {
        // The file ends in a 16-byte MD5, so 100 bytes from the end is 84 bytes before the
        // checksum, inside the 1500 peaks. One flipped bit there leaves the header and the file
        // size as they were.
        bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x01);
    } else if (damage == QLatin1String("flip-header")) {
        // Offset 20 lies behind the magic and the start of the version word at offset 8, so
        // neither of those is what changes.
        bytes[20] = char(bytes[20] ^ 0x40);
    } else if (damage == QLatin1String("truncate")) {
        // Seven bytes is less than the checksum's 16, so the last 16 bytes of the file are now a
        // mix of peaks and checksum.
        bytes.chop(7);
    } else if (damage == QLatin1String("empty")) {
        bytes.clear();
    } else if (damage == QLatin1String("text")) {
        bytes = "not a cache file\n";
    } else if (damage == QLatin1String("version")) {
        // The version word sits after the 8-byte magic; the checksum is made valid again, so only the
        // version tells the file apart.
        bytes[8] = char(CacheVersion + 1);
        // The old checksum has to go before hashing, because the digest covers everything in front
        // of it.
        bytes.chop(16);
        bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    } else {
        // 41943040 bytes, against a few kilobytes for the 500-bucket sample.
        bytes = QByteArray(40 * 1024 * 1024, '\0');
    }
    QVERIFY(writeFile(path, bytes));
    CacheEntry entry;
    std::vector<Peak> peaks;
    QVERIFY(!readCache(folder(), key, &entry, &peaks));
    QVERIFY(peaks.empty());
    // The next write replaces it with a good one.
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
    QVERIFY(readCache(folder(), key, &entry, &peaks));
}

void TestWaveformCache::onlyRegularFilesReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << QStringLiteral("dir");
    QTest::newRow("symlink") << QStringLiteral("symlink");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("character device") << QStringLiteral("device");
}

void TestWaveformCache::onlyRegularFilesReplaced()
{
    QFETCH(QString, kind);
    const FileKey key = fileKey(media());
    // The obstacle must be in place before the first write, so the folder is made here and not by
    // writeCache().
    QVERIFY(QDir().mkpath(folder()));
    const QString path = cacheFilePath(folder(), key);
    const QString target = m_dir->filePath(QStringLiteral("target"));
    // mkfifo() and mknod() take the name as bytes in the file system's encoding, not as a QString.
    const QByteArray nameBytes = QFile::encodeName(path);
    if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("symlink")) {
        QVERIFY(writeFile(target, "keep me"));
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(nameBytes.constData(), 0600), 0);
    } else {
        // Like /dev/null, but inside the temporary folder.
        QCOMPARE(::mknod(nameBytes.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    const Sample s = sample();
    QVERIFY(!writeCache(folder(), key, s.entry, s.peaks));
    CacheEntry entry;
    std::vector<Peak> peaks;
    // Neither blocks on a FIFO nor reads a device.
    QVERIFY(!readCache(folder(), key, &entry, &peaks) || kind == QLatin1String("symlink"));
    // isSymLink() looks at the link itself while isDir(), isFile() and exists() follow it, hence a
    // separate check for each kind.
    const QFileInfo info(path);
    if (kind == QLatin1String("dir"))
        QVERIFY(info.isDir());
    else if (kind == QLatin1String("symlink"))
        QVERIFY(info.isSymLink() && readFile(target) == "keep me");
    else
        QVERIFY(info.exists() && !info.isFile());
    // One entry means the refused write left nothing beside the obstacle. QDir::System is needed
    // for FIFOs and devices to be listed at all.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 1);
}

void TestWaveformCache::noTemporaryFileLeft()
{
    const FileKey key = fileKey(media());
    const Sample s = sample();
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
    QVERIFY(writeCache(folder(), key, s.entry, s.peaks)); // replaces
    // QDir::Hidden is included so that a leftover with a leading dot would be found as well.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(cacheFilePath(folder(), key)).fileName()});
    // A cancelled write leaves nothing and keeps the old entry.
    const Sample bigger = sample(1'000'000);
    // The callback answers yes whenever it is asked, which cancels the write. The bucket count
    // read back below, 500 and not 1'000'000, tells the old entry from the new one.
    QVERIFY(!writeCache(folder(), key, bigger.entry, bigger.peaks, [] { return true; }));
    CacheEntry entry;
    std::vector<Peak> peaks;
    QVERIFY(readCache(folder(), key, &entry, &peaks));
    QCOMPARE(entry.layout.bucketCount, qint64(500));
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

void TestWaveformCache::pruneKeepsRecentAndForeign()
{
    QVERIFY(QDir().mkpath(folder()));
    const Sample s = sample(10'000); // about 180 kB each
    QStringList entries;
    for (int i = 0; i < 6; ++i) {
        const QString name = m_dir->filePath(QStringLiteral("m%1.ogg").arg(i));
        QVERIFY(writeFile(name, QByteArray(10 + i, 'x')));
        const FileKey key = fileKey(name);
        QVERIFY(writeCache(folder(), key, s.entry, s.peaks));
        const QString path = cacheFilePath(folder(), key);
        // Entry 0 is the oldest, entry 5 the newest.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The six writes happen almost at once, so their ages are set by hand: 1000 seconds for
        // entry 0, then 100 less for each, down to 500 for entry 5.
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-1000 + 100 * i), QFileDevice::FileModificationTime));
        entries << path;
    }
    const QString foreign = folder() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(foreign, "mine"));
    const QString outside = m_dir->filePath(QStringLiteral("outside.qvw"));
    QVERIFY(writeFile(outside, QByteArray(100'000, 'y')));
    const QString link = folder() + QStringLiteral("/link.qvw");
    QVERIFY(QFile::link(outside, link));

    const qint64 each = QFileInfo(entries[0]).size();
    // Room for three and a half entries: three fit and a fourth does not, so 3, 4 and 5 stay. The
    // spare half is about 90 kB, less than the 100'000 bytes behind the link, so counting the
    // link's target would exceed the limit.
    pruneCache(folder(), 3 * each + each / 2);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(QFileInfo::exists(entries[i]), i >= 3);
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo(link).isSymLink());
    // Pruning must neither follow the link nor shorten or delete what it points to.
    QCOMPARE(readFile(outside).size(), 100'000);
}

void TestWaveformCache::defaultFolderFollowsXdg()
{
    // The variable stays set for the rest of the process; this slot is declared last, so in the
    // normal order no other test runs with it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("xdg"))));
    QVERIFY(defaultCacheFolder().startsWith(m_dir->filePath(QStringLiteral("xdg"))));
    QVERIFY(defaultCacheFolder().endsWith(QStringLiteral("/waveforms")));
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestWaveformCache)
#include "tst_WaveformCache.moc"
