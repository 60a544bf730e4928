// The page reader over a file in memory: pages and their offsets, bytes skipped (garbage, a page with a bad
// checksum) counted with where the first of them lay, resynchronisation after them, the limit, seeking into
// the middle of a page, and read failures, for chunk sizes from a few bytes to the whole file.

#include "cut/filters/OggPageReader.h"

#include "TestFormats.h"

#include <QTest>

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
        seen.push_back({offset, bytes, reader.skippedBytes(), reader.firstSkipOffset()});
    }
}
} // namespace

// A long read goes on on the reading thread, block by block, with pages that run across the blocks' edges:
// it sees exactly what the caller's own reading sees, page for page, with the same counts, damage and end.
void TestOggPageReader::readAhead_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("limitPage"); // -1: no limit
    for (const char *damage : {"none", "garbage between", "bad checksum", "garbage at end", "read failure", "cut short"})
        QTest::addRow("%s", damage) << QString::fromLatin1(damage) << -1;
    QTest::addRow("limit") << QStringLiteral("none") << 200;
}

void TestOggPageReader::readAhead()
{
    QFETCH(QString, damage);
    QFETCH(int, limitPage);
    // About 12 MB of pages of about 50 kB: read-ahead starts after 4 MB and reads 1 MB blocks.
    const Built built = buildPages(240, 50001);
    QByteArray file = built.bytes;
    const qint64 at = built.offsets[150];
    std::int64_t failAt = -1;
    if (damage == QLatin1String("garbage between"))
        file.insert(int(at), QByteArray(70000, 'x'));
    else if (damage == QLatin1String("bad checksum"))
        file[int(at + 4000)] = char(file[int(at + 4000)] ^ 0x55);
    else if (damage == QLatin1String("garbage at end"))
        file.append(QByteArray(5000, 'x'));
    else if (damage == QLatin1String("read failure"))
        failAt = at + 30000;
    else if (damage == QLatin1String("cut short"))
        file.chop(20000);
    const qint64 limit = limitPage >= 0 ? built.offsets[std::size_t(limitPage)] : -1;

    OggPageReader plain(std::make_shared<MemoryFile>(file, failAt), file.size(), 16 * 1024);
    plain.seek(0);
    OggPageReader::Result plainEnd;
    const std::vector<Seen> expected = readSeen(plain, limit, &plainEnd);

    std::stop_source stop;
    OggPageReader ahead(std::make_shared<MemoryFile>(file, failAt), file.size(), 16 * 1024);
    ahead.enableReadAhead(stop.get_token());
    ahead.seek(0);
    OggPageReader::Result aheadEnd;
    const std::vector<Seen> seen = readSeen(ahead, limit, &aheadEnd);

    QVERIFY(expected.size() > 100);
    QCOMPARE(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        QVERIFY2(seen[i] == expected[i], qPrintable(QStringLiteral("page %1 at %2").arg(i).arg(expected[i].offset)));
    QCOMPARE(int(aheadEnd), int(plainEnd));
    QCOMPARE(qint64(ahead.skippedBytes()), qint64(plain.skippedBytes()));
    QCOMPARE(qint64(ahead.firstSkipOffset()), qint64(plain.firstSkipOffset()));
    QVERIFY(ahead.error() == plain.error());
    if (limit < 0)
        QCOMPARE(qint64(ahead.bytesRead()), qint64(plain.bytesRead()));
    // After a seek back the reader starts over on the caller's thread, and again reads ahead later on (a read
    // failure comes where the reads fall, which the seek moves).
    if (failAt >= 0)
        return;
    ahead.seek(built.offsets[10]);
    OggPageReader::Result againEnd;
    const std::vector<Seen> again = readSeen(ahead, limit, &againEnd);
    QCOMPARE(again.size(), expected.size() - 10);
    QVERIFY(again.back() == expected.back());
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

QTEST_APPLESS_MAIN(TestOggPageReader)
#include "tst_OggPageReader.moc"
