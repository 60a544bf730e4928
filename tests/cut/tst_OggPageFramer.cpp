// The page framer against libogg itself: the same packets, and the same calls for pages, give the same pages
// byte for byte once the framer's are sealed, and none where libogg gives none.

#include "cut/ogg/OggHandles.h"
#include "cut/ogg/OggPageFramer.h"

#include <QByteArray>
#include <QTest>

#include <random>
#include <vector>

namespace {
enum class Call { PageOut, Flush };

QByteArray bytesOf(const ogg_page &page)
{
    return QByteArray(reinterpret_cast<const char *>(page.header), int(page.header_len))
        + QByteArray(reinterpret_cast<const char *>(page.body), int(page.body_len));
}

// Both sides' pages for one call (pageout until none, or flush until none): equal, or a message.
QString comparePages(OggStream &libogg, OggPageFramer &framer, Call call, int *pages)
{
    for (;;) {
        ogg_page expected;
        ogg_page got;
        const bool has = call == Call::Flush ? ogg_stream_flush(libogg.get(), &expected) != 0
                                             : ogg_stream_pageout(libogg.get(), &expected) != 0;
        const bool gotOne = call == Call::Flush ? framer.flush(&got) : framer.pageOut(&got);
        if (has != gotOne)
            return QStringLiteral("page %1: %2").arg(*pages).arg(has ? QStringLiteral("libogg gives one, the framer none")
                                                                    : QStringLiteral("the framer gives one, libogg none"));
        if (!has)
            return {};
        if (QByteArray(reinterpret_cast<const char *>(got.header + 22), 4) != QByteArray(4, '\0'))
            return QStringLiteral("page %1 is sealed already").arg(*pages);
        ogg_page_checksum_set(&got);
        if (bytesOf(got) != bytesOf(expected))
            return QStringLiteral("page %1 differs").arg(*pages);
        ++*pages;
    }
}
} // namespace

class TestOggPageFramer : public QObject {
    Q_OBJECT

private slots:
    void sameAsLibogg_data();
    void sameAsLibogg();
};

void TestOggPageFramer::sameAsLibogg_data()
{
    QTest::addColumn<int>("minBytes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("flushEvery"); // a flush after every n-th packet (0: never), else pageout
    QTest::addColumn<int>("packets");
    QTest::newRow("tiny packets, many a page") << 0 << 40 << 0 << 3000;
    QTest::newRow("audio-sized packets") << 100 << 900 << 0 << 2000;
    QTest::newRow("pictures spanning pages") << 3000 << 30000 << 0 << 400;
    QTest::newRow("packets larger than a page") << 60000 << 200000 << 0 << 40;
    QTest::newRow("sizes around 255 and 4096") << 250 << 260 << 0 << 2000;
    QTest::newRow("mixed, flushed now and then") << 0 << 20000 << 7 << 1500;
    QTest::newRow("every packet flushed") << 0 << 5000 << 1 << 500;
}

void TestOggPageFramer::sameAsLibogg()
{
    QFETCH(int, minBytes);
    QFETCH(int, maxBytes);
    QFETCH(int, flushEvery);
    QFETCH(int, packets);
    std::mt19937 random(20261225u + unsigned(minBytes) * 31u + unsigned(maxBytes));
    std::uniform_int_distribution<int> size(minBytes, maxBytes);
    const std::uint32_t serial = 0xC0FFEE01u;
    OggStream libogg{int(serial)};
    OggPageFramer framer(serial);
    std::int64_t granule = 0;
    int pages = 0;
    // Exact multiples of 255 (a 0-byte last segment), and sizes that fill the 255-entry table exactly.
    const std::vector<int> edges{0, 255, 510, 255 * 255, 255 * 254, 255 * 254 - 1, 4096, 4097};
    for (int i = 0; i < packets; ++i) {
        const int bytes = i % 97 == 13 ? edges[std::size_t(i / 97) % edges.size()] : size(random);
        QByteArray data(bytes, Qt::Uninitialized);
        for (char &c : data)
            c = char(random());
        const bool last = i + 1 == packets;
        granule += bytes / 3 + 1;
        // A packet that ends no page keeps the granule of none (-1) now and then, as a continued picture does.
        const std::int64_t pos = i % 11 == 5 ? -1 : granule;
        ogg_packet op{};
        op.packet = reinterpret_cast<unsigned char *>(data.data());
        op.bytes = bytes;
        op.granulepos = pos;
        op.e_o_s = last;
        op.packetno = i;
        QCOMPARE(ogg_stream_packetin(libogg.get(), &op), 0);
        framer.packetIn(reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(bytes), pos, last);
        const Call call = flushEvery > 0 && i % flushEvery == 0 ? Call::Flush : Call::PageOut;
        const QString difference = comparePages(libogg, framer, call, &pages);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("after packet %1: %2").arg(i).arg(difference)));
    }
    const QString difference = comparePages(libogg, framer, Call::Flush, &pages);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(pages > 10);
}

QTEST_GUILESS_MAIN(TestOggPageFramer)
#include "tst_OggPageFramer.moc"
