// The page reader over a file in memory: pages and their offsets, bytes skipped (garbage, a page with a bad
// checksum) counted with where the first of them lay, resynchronisation after them, the limit, seeking into
// the middle of a page, and read failures, for chunk sizes from a few bytes to the whole file.

#include "cut/filters/OggPageReader.h"

#include "TestFormats.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace TestFormats;

namespace {
struct Built {
    QByteArray bytes;
    std::vector<qint64> offsets; // where each page starts
};

// `pages` pages of one stream, one packet of `size` bytes each.
Built buildPages(int pages, int size)
{
    Built out;
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    for (int i = 0; i < pages; ++i) {
        QByteArray data(size, char('a' + i % 26));
        ogg_packet op = packetOf(data);
        op.b_o_s = i == 0;
        op.e_o_s = i == pages - 1;
        op.granulepos = (i + 1) * 100;
        op.packetno = i;
        ogg_stream_packetin(&os, &op);
        ogg_page page;
        while (ogg_stream_flush(&os, &page) != 0) {
            out.offsets.push_back(out.bytes.size());
            out.bytes.append(reinterpret_cast<const char *>(page.header), int(page.header_len));
            out.bytes.append(reinterpret_cast<const char *>(page.body), int(page.body_len));
        }
    }
    ogg_stream_clear(&os);
    return out;
}

struct Read {
    std::vector<qint64> offsets;
    std::vector<qint64> granules;
    OggPageReader::Result end = OggPageReader::Result::Page;
};

Read readAll(OggPageReader &reader, qint64 limit = -1)
{
    Read r;
    ogg_page page;
    std::int64_t offset = 0;
    for (;;) {
        const auto result = reader.next(&page, &offset, limit);
        if (result != OggPageReader::Result::Page) {
            r.end = result;
            return r;
        }
        r.offsets.push_back(offset);
        r.granules.push_back(ogg_page_granulepos(&page));
    }
}
} // namespace

using Offsets = std::vector<qint64>;
Q_DECLARE_METATYPE(Offsets)

class TestOggPageReader : public QObject {
    Q_OBJECT

private slots:
    void skips_data();
    void skips();
    void limit_data();
    void limit();
    void seekIntoAPage_data();
    void seekIntoAPage();
    void readFailure();
    void readAhead_data();
    void readAhead();
    void readAheadStops();
    void readAheadStopsWhileWaiting();
};

void TestOggPageReader::skips_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QString>("damage");
    for (int chunk : {7, 100, 1 << 20}) {
        for (const char *damage : {"none", "garbage before", "garbage between", "bad checksum", "garbage at end"})
            QTest::addRow("%s, chunk %d", damage, chunk) << chunk << QString::fromLatin1(damage);
    }
}

void TestOggPageReader::skips()
{
    QFETCH(int, chunk);
    QFETCH(QString, damage);
    const Built built = buildPages(5, 300);
    QByteArray file = built.bytes;
    Offsets expected = built.offsets;
    qint64 skipped = 0;
    qint64 firstSkip = -1;
    const QByteArray garbage(123, 'x');
    if (damage == QLatin1String("garbage before")) {
        file.prepend(garbage);
        for (auto &o : expected)
            o += garbage.size();
        skipped = garbage.size();
        firstSkip = 0;
    } else if (damage == QLatin1String("garbage between")) {
        const qint64 at = built.offsets[2];
        file.insert(int(at), garbage);
        for (std::size_t i = 2; i < expected.size(); ++i)
            expected[i] += garbage.size();
        skipped = garbage.size();
        firstSkip = at;
    } else if (damage == QLatin1String("bad checksum")) {
        // A byte of the third page's body changed: the page is skipped whole, the next one found.
        const qint64 at = built.offsets[2];
        file[int(at + 40)] = char(file[int(at + 40)] ^ 0x55);
        skipped = built.offsets[3] - at;
        firstSkip = at;
        expected.erase(expected.begin() + 2);
    } else if (damage == QLatin1String("garbage at end")) {
        file.append(garbage);
        skipped = garbage.size();
        firstSkip = built.bytes.size();
    }
    OggPageReader reader(std::make_shared<MemoryFile>(file), file.size(), chunk);
    reader.seek(0);
    const Read r = readAll(reader);
    QCOMPARE(int(r.end), int(OggPageReader::Result::End));
    QCOMPARE(r.offsets, expected);
    if (damage == QLatin1String("garbage at end")) {
        // At the end of the file, fewer bytes than a page header could still start a page: whether they are
        // counted depends on how the reads fell.
        QVERIFY(reader.skippedBytes() <= skipped && reader.skippedBytes() > skipped - 27);
    } else {
        QCOMPARE(qint64(reader.skippedBytes()), skipped);
    }
    QCOMPARE(qint64(reader.firstSkipOffset()), firstSkip);
    QCOMPARE(qint64(reader.bytesRead()), qint64(file.size()));
    // A seek starts the count afresh.
    reader.seek(expected.back());
    const Read tail = readAll(reader);
    QCOMPARE(tail.offsets, Offsets{expected.back()});
    QCOMPARE(reader.skippedBytes() > 0, damage == QLatin1String("garbage at end"));
}

void TestOggPageReader::limit_data()
{
    QTest::addColumn<int>("limitPage"); // the limit lies at this page's start, plus `into`
    QTest::addColumn<int>("into");
    QTest::addColumn<int>("pages"); // pages read before the end
    QTest::newRow("at the first page") << 0 << 0 << 0;
    QTest::newRow("at a page's start") << 2 << 0 << 2;
    QTest::newRow("inside a page") << 2 << 10 << 3;
    QTest::newRow("at the last page") << 4 << 0 << 4;
}

void TestOggPageReader::limit()
{
    QFETCH(int, limitPage);
    QFETCH(int, into);
    QFETCH(int, pages);
    const Built built = buildPages(5, 300);
    for (int chunk : {7, 1 << 20}) {
        OggPageReader reader(std::make_shared<MemoryFile>(built.bytes), built.bytes.size(), chunk);
        reader.seek(0);
        const Read r = readAll(reader, built.offsets[std::size_t(limitPage)] + into);
        QCOMPARE(int(r.end), int(OggPageReader::Result::End));
        QCOMPARE(int(r.offsets.size()), pages);
        // Without a limit the same reader goes on to the end.
        reader.seek(0);
        QCOMPARE(readAll(reader).offsets, built.offsets);
    }
}

void TestOggPageReader::seekIntoAPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("into");
    QTest::newRow("a page's start") << 1 << 0;
    QTest::newRow("its second byte") << 1 << 1;
    QTest::newRow("inside its body") << 3 << 200;
    QTest::newRow("before the file") << 0 << -50;
}

void TestOggPageReader::seekIntoAPage()
{
    QFETCH(int, page);
    QFETCH(int, into);
    const Built built = buildPages(5, 300);
    OggPageReader reader(std::make_shared<MemoryFile>(built.bytes), built.bytes.size(), 64);
    const qint64 target = built.offsets[std::size_t(page)] + into;
    reader.seek(target);
    const Read r = readAll(reader);
    const std::size_t first = into > 0 ? std::size_t(page) + 1 : std::size_t(page);
    QCOMPARE(r.offsets, Offsets(built.offsets.begin() + long(first), built.offsets.end()));
    // libogg gives a stream's first page granule position 0.
    QCOMPARE(r.granules.front(), first == 0 ? 0 : qint64(first + 1) * 100);
    QCOMPARE(qint64(reader.skippedBytes()), into > 0 ? built.offsets[first] - target : 0);
    QCOMPARE(qint64(reader.firstSkipOffset()), into > 0 ? target : -1);
}

void TestOggPageReader::readFailure()
{
    const Built built = buildPages(5, 300);
    OggPageReader reader(std::make_shared<MemoryFile>(built.bytes, built.offsets[3]), built.bytes.size(), 100);
    reader.seek(0);
    const Read r = readAll(reader);
    QCOMPARE(int(r.end), int(OggPageReader::Result::Error));
    QVERIFY(reader.error() == E_FAIL);
    QVERIFY(r.offsets.size() < 4);
    QVERIFY(!r.offsets.empty());
}

namespace {
// Every page with what the reader told along with it.
struct Seen {
    qint64 offset;
    QByteArray bytes;
    qint64 skipped;
    qint64 firstSkip;
    qint64 bytesRead;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> readSeen(OggPageReader &reader, qint64 limit, OggPageReader::Result *end)
{
    std::vector<Seen> seen;
    ogg_page page;
    std::int64_t offset = 0;
    for (;;) {
        *end = reader.next(&page, &offset, limit);
        if (*end != OggPageReader::Result::Page)
            return seen;
        QByteArray bytes(reinterpret_cast<const char *>(page.header), int(page.header_len));
        bytes.append(reinterpret_cast<const char *>(page.body), int(page.body_len));
        seen.push_back({offset, bytes, reader.skippedBytes(), reader.firstSkipOffset(), reader.bytesRead()});
    }
}

// Small long reads, so that a small file spans many read-ahead blocks: 1 kB reads, then 8 kB blocks from 16 kB on,
// their edges at 16 kB + k * 8 kB.
constexpr int SmallChunk = 1024;
const OggLongReads SmallLongReads{16 * 1024, 8 * 1024};
qint64 blockEdge(int k)
{
    return SmallLongReads.after + k * SmallLongReads.blockBytes;
}

// The page of `built` that holds the byte at `offset`.
std::size_t pageHolding(const Built &built, qint64 offset)
{
    return std::size_t(std::upper_bound(built.offsets.begin(), built.offsets.end(), offset) - built.offsets.begin()
                       - 1);
}

// Writes the header of a valid page at `at`, inside the body of page `holder`, whose body is the file's bytes up to
// about `end` (beyond the holder's end too): a page stored inside a packet, valid by its checksum. The holder's
// checksum is set again, so that it stays valid too.
void plantPage(QByteArray &file, const Built &built, std::size_t holder, qint64 at, qint64 end)
{
    long body = long(end - at) - 28;
    while (27 + body / 255 + 1 + body > end - at)
        --body;
    const int segments = int(body / 255) + 1;
    QByteArray header("OggS", 4);
    header.append(QByteArray(1 + 1 + 8, '\0')); // version, flags, granule position
    header.append("\x01\x02\x03\x04", 4);       // serial number
    header.append(QByteArray(4 + 4, '\0'));     // sequence number, checksum
    header.append(char(segments));
    for (int i = 0; i < segments; ++i)
        header.append(char(i + 1 < segments ? 255 : body % 255));
    QVERIFY(at + header.size() <= built.offsets[holder + 1]);
    file.replace(int(at), int(header.size()), header);
    auto *data = reinterpret_cast<unsigned char *>(file.data());
    ogg_page planted{data + at, long(header.size()), data + at + header.size(), body};
    ogg_page_checksum_set(&planted);
    const qint64 start = built.offsets[holder];
    const long holderHeader = 27 + data[start + 26];
    ogg_page outer{data + start, holderHeader, data + start + holderHeader,
                   long(built.offsets[holder + 1] - start) - holderHeader};
    ogg_page_checksum_set(&outer);
}
} // namespace

// A long read goes on on the reading threads, block by block, with pages that run across the blocks' edges:
// it sees exactly what the caller's own reading sees, page for page, with the same counts, damage and end.
// The small rows put the damage at or across a block's edge well into the read-ahead, where each block is
// framed alone first and then joined to the one before.
void TestOggPageReader::readAhead_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("limitPage"); // -1: no limit
    for (const char *damage :
         {"none", "garbage between", "bad checksum", "garbage at end", "read failure", "cut short"})
        QTest::addRow("%s", damage) << false << QString::fromLatin1(damage) << -1;
    QTest::addRow("limit") << false << QStringLiteral("none") << 200;
    for (const char *damage :
         {"none", "garbage across an edge", "bad checksum across an edge", "false page after an edge",
          "false page across an edge", "false page hiding the next page", "false page filling the block",
          "read failure", "input changed", "ends at an edge", "ends just after an edge",
          "garbage to just after an edge", "garbage to after an edge", "limit at an edge",
          "limit at the page across an edge", "limit after an edge"})
        QTest::addRow("small: %s", damage) << true << QString::fromLatin1(damage) << -1;
}

void TestOggPageReader::readAhead()
{
    QFETCH(bool, small);
    QFETCH(QString, damage);
    QFETCH(int, limitPage);
    // Large: about 12 MB of pages of about 50 kB; read-ahead starts after 4 MB and reads 1 MB blocks.
    // Small: 50 pages of 1433 bytes over 8 kB blocks; the damage lies at the edge of the fifth.
    const Built built = small ? buildPages(50, 1400) : buildPages(240, 50001);
    const qint64 at = small ? blockEdge(4) : built.offsets[150];
    const std::size_t across = pageHolding(built, at); // small: the page running across the edge
    const qint64 next = built.offsets[across + 1];
    const auto is = [&](const char *name) {
        return damage == QLatin1String(name);
    };
    QByteArray file = built.bytes;
    QByteArray stored; // what the file holds, when it is shorter than it was
    std::int64_t failAt = -1;
    qint64 limit = limitPage >= 0 ? built.offsets[std::size_t(limitPage)] : -1;
    if (is("garbage between"))
        file.insert(int(at), QByteArray(70000, 'x'));
    else if (is("bad checksum"))
        file[int(at + 4000)] = char(file[int(at + 4000)] ^ 0x55);
    else if (is("garbage at end"))
        file.append(QByteArray(5000, 'x'));
    else if (is("read failure"))
        failAt = small ? at + 100 : at + 30000;
    else if (is("cut short"))
        file.chop(20000);
    else if (is("garbage across an edge"))
        file.insert(int(built.offsets[across]), QByteArray(3000, 'x'));
    else if (is("bad checksum across an edge"))
        file[int(at + 10)] = char(file[int(at + 10)] ^ 0x55);
    else if (is("false page after an edge"))
        plantPage(file, built, across, at + 50, at + 400);
    else if (is("false page across an edge"))
        plantPage(file, built, across, at - 100, at + 100);
    else if (is("false page hiding the next page"))
        plantPage(file, built, across, at + 50, next + 100);
    else if (is("false page filling the block"))
        plantPage(file, built, across, at + 50, blockEdge(5) - 10);
    else if (is("input changed"))
        stored = file.left(int(at + 100));
    else if (is("ends at an edge"))
        file.truncate(int(at));
    else if (is("ends just after an edge"))
        file.truncate(int(at + 10));
    else if (is("garbage to just after an edge") || is("garbage to after an edge"))
        file = file.left(int(built.offsets[across]))
                   .append(
                       QByteArray(int(at - built.offsets[across]) + (is("garbage to after an edge") ? 40 : 10), 'x'));
    else if (is("limit at an edge"))
        limit = at;
    else if (is("limit at the page across an edge"))
        limit = built.offsets[across];
    else if (is("limit after an edge"))
        limit = next + 1;
    if (QTest::currentTestFailed())
        return;
    if (stored.isNull())
        stored = file;

    const int chunk = small ? SmallChunk : 16 * 1024;
    const OggLongReads longReads = small ? SmallLongReads : OggLongReads{};
    OggPageReader plain(std::make_shared<MemoryFile>(stored, failAt), file.size(), chunk, longReads);
    plain.seek(0);
    OggPageReader::Result plainEnd;
    const std::vector<Seen> expected = readSeen(plain, limit, &plainEnd);

    std::stop_source stop;
    OggPageReader ahead(std::make_shared<MemoryFile>(stored, failAt), file.size(), chunk, longReads);
    ahead.enableReadAhead(stop.get_token());
    ahead.seek(0);
    OggPageReader::Result aheadEnd;
    const std::vector<Seen> seen = readSeen(ahead, limit, &aheadEnd);

    QVERIFY(expected.size() > (small ? 10 : 100));
    QCOMPARE(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        QVERIFY2(seen[i] == expected[i], qPrintable(QStringLiteral("page %1 at %2").arg(i).arg(expected[i].offset)));
    QCOMPARE(int(aheadEnd), int(plainEnd));
    QCOMPARE(qint64(ahead.skippedBytes()), qint64(plain.skippedBytes()));
    QCOMPARE(qint64(ahead.firstSkipOffset()), qint64(plain.firstSkipOffset()));
    QVERIFY(ahead.error() == plain.error());
    QCOMPARE(ahead.errorMessage(), plain.errorMessage());
    if (limit < 0)
        QCOMPARE(qint64(ahead.bytesRead()), qint64(plain.bytesRead()));
    // After a seek back the reader starts over on the caller's thread, and again reads ahead later on (a read
    // failure comes where the reads fall, which the seek moves).
    if (failAt >= 0 || stored.size() < file.size())
        return;
    ahead.seek(built.offsets[10]);
    OggPageReader::Result againEnd;
    const std::vector<Seen> again = readSeen(ahead, limit, &againEnd);
    QCOMPARE(again.size(), expected.size() - 10);
    QCOMPARE(again.back().offset, expected.back().offset);
    QCOMPARE(again.back().bytes, expected.back().bytes);
    QCOMPARE(again.back().skipped, expected.back().skipped);
}

// A stop ends a read-ahead as the end of the file does, also while the reading thread waits for room.
void TestOggPageReader::readAheadStops()
{
    const Built built = buildPages(240, 50001);
    std::stop_source stop;
    OggPageReader reader(std::make_shared<MemoryFile>(built.bytes), built.bytes.size(), 16 * 1024);
    reader.enableReadAhead(stop.get_token());
    reader.seek(0);
    ogg_page page;
    std::int64_t offset = 0;
    int pages = 0;
    while (reader.next(&page, &offset) == OggPageReader::Result::Page && offset < 6 * 1024 * 1024)
        ++pages;
    QVERIFY(pages > 80);
    stop.request_stop();
    int after = 0;
    while (reader.next(&page, &offset) == OggPageReader::Result::Page)
        ++after;
    // What was handed over before the stop may still come, never the rest of the file.
    QVERIFY(pages + after < 200);
}

namespace {
// A file in memory that counts its reads.
class CountedFile final : public IAsyncReader {
public:
    explicit CountedFile(QByteArray bytes)
        : m_file(std::move(bytes))
    {
    }
    HResult SyncRead(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read) override
    {
        ++reads;
        return m_file.SyncRead(position, length, buffer, read);
    }
    HResult Length(std::int64_t *total, std::int64_t *available) override { return m_file.Length(total, available); }
    std::atomic<int> reads{0};

private:
    MemoryFile m_file;
};
} // namespace

// A stop while the caller takes nothing: one reading thread waits for room to hand a block over, the other for
// its turn with the block it read. Both wake, the caller's next page is the end, and the reader ends.
void TestOggPageReader::readAheadStopsWhileWaiting()
{
    const Built built = buildPages(100, 3000);
    auto file = std::make_shared<CountedFile>(built.bytes);
    std::stop_source stop;
    auto reader = std::make_unique<OggPageReader>(file, built.bytes.size(), SmallChunk, SmallLongReads);
    reader->enableReadAhead(stop.get_token());
    reader->seek(0);
    ogg_page page;
    std::int64_t offset = 0;
    while (reader->next(&page, &offset) == OggPageReader::Result::Page && offset < blockEdge(1))
        ;
    // The caller holds a block, two wait in the queue, and each thread one more: then the reads stop.
    int idle = 0;
    for (int reads = -1; idle < 5; ++idle) {
        if (file->reads != reads)
            idle = 0;
        reads = file->reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QVERIFY(file->reads < 16 + 12);
    stop.request_stop();
    int after = 0;
    while (reader->next(&page, &offset) == OggPageReader::Result::Page)
        ++after;
    QVERIFY(offset < blockEdge(3));
    reader.reset();
    QVERIFY(file->reads < 16 + 12);
}

QTEST_APPLESS_MAIN(TestOggPageReader)
#include "tst_OggPageReader.moc"
