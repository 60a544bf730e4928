// Packets and their granule positions, page by page: OGM packets (whose positions name their start) count
// back from the page's position by their length fields; Vorbis packets count on from page to page, back from
// the first page read, and keep their own positions on an end-trimmed last page; a missing page forgets what
// came before it.

#include "cut/ogg/PagePackets.h"

#include "fixtures/VorbisFixture.h"
#include "OggTestPackets.h"
#include "TestFormats.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace TestFormats;

namespace {
struct PageBytes {
    QByteArray header;
    QByteArray body;
    ogg_page page()
    {
        ogg_page p;
        p.header = reinterpret_cast<unsigned char *>(header.data());
        p.header_len = header.size();
        p.body = reinterpret_cast<unsigned char *>(body.data());
        p.body_len = body.size();
        return p;
    }
};

// The OGM packets, `perPage` a page; each page's granule position is the start of its last packet.
std::vector<PageBytes> ogmPages(const std::vector<QByteArray> &packets, const std::vector<qint64> &starts, int perPage)
{
    std::vector<PageBytes> pages;
    ogg_stream_state os;
    ogg_stream_init(&os, 3);
    // The stream header alone on the first page (libogg puts a stream's first packet alone there anyway).
    const QByteArray header = ogmHeader(OgmHeaderFields{});
    ogg_packet bos = packetOf(header);
    bos.b_o_s = 1;
    ogg_stream_packetin(&os, &bos);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ogg_packet op = packetOf(packets[i]);
        op.granulepos = starts[i];
        op.packetno = qint64(i) + 1;
        ogg_stream_packetin(&os, &op);
        if ((i + 1) % std::size_t(perPage) == 0 || i + 1 == packets.size()) {
            ogg_page page;
            while (ogg_stream_flush(&os, &page) != 0)
                pages.push_back({QByteArray(reinterpret_cast<const char *>(page.header), int(page.header_len)),
                                 QByteArray(reinterpret_cast<const char *>(page.body), int(page.body_len))});
        }
    }
    ogg_stream_clear(&os);
    return pages;
}

using Granules = std::vector<qint64>;
} // namespace

Q_DECLARE_METATYPE(Granules)

class TestPagePackets : public QObject {
    Q_OBJECT

private slots:
    void ogmCountsBack_data();
    void ogmCountsBack();
    void holeForgetsThePast();
    void vorbis_data();
    void vorbis();
};

void TestPagePackets::ogmCountsBack_data()
{
    QTest::addColumn<Granules>("lengths"); // 0: no length field (the default length, 1)
    QTest::addColumn<int>("lengthBytes");
    QTest::addColumn<int>("perPage");
    QTest::newRow("frames, default length, 4 a page") << Granules(12, 0) << 0 << 4;
    QTest::newRow("audio, 2-byte lengths, 3 a page") << Granules{1152, 1152, 576, 1152, 100, 2000, 7} << 2 << 3;
    QTest::newRow("subtitles, 4-byte lengths, 1 a page") << Granules{1500, 2500, 400} << 4 << 1;
}

void TestPagePackets::ogmCountsBack()
{
    QFETCH(Granules, lengths);
    QFETCH(int, lengthBytes);
    QFETCH(int, perPage);
    const auto f = ogmFormat(OgmHeaderFields{}, 3);
    std::vector<QByteArray> packets;
    Granules starts;
    qint64 at = 1000;
    for (qint64 length : lengths) {
        packets.push_back(ogmData(false, lengthBytes, std::uint64_t(length)));
        starts.push_back(at);
        at += length ? length : 1;
    }
    auto pages = ogmPages(packets, starts, perPage);
    PagePackets reader(*f);
    Granules got;
    for (auto &bytes : pages) {
        ogg_page page = bytes.page();
        reader.pageIn(&page);
        QVERIFY(!reader.hole());
        QVERIFY(reader.assignGranules(ogg_page_granulepos(&page), ogg_page_eos(&page), false));
        for (const CutPacket &p : reader.packets())
            got.push_back(p.granule);
    }
    QCOMPARE(got, starts);
}

void TestPagePackets::holeForgetsThePast()
{
    const auto f = ogmFormat(OgmHeaderFields{}, 3);
    std::vector<QByteArray> packets;
    Granules starts;
    for (int i = 0; i < 9; ++i) {
        packets.push_back(ogmData(i == 0, 0, 0));
        starts.push_back(i);
    }
    auto pages = ogmPages(packets, starts, 3);
    QCOMPARE(pages.size(), std::size_t(4));
    PagePackets reader(*f);
    ogg_page header = pages[0].page();
    reader.pageIn(&header);
    QVERIFY(reader.packets().empty());
    ogg_page first = pages[1].page();
    reader.pageIn(&first);
    QCOMPARE(reader.packets().size(), std::size_t(3));
    QVERIFY(!reader.hole());
    ogg_page third = pages[3].page();
    reader.pageIn(&third);
    QVERIFY(reader.hole());
    QCOMPARE(reader.packets().size(), std::size_t(3));
    QVERIFY(reader.assignGranules(ogg_page_granulepos(&third), false, false));
    QCOMPARE(reader.packets().front().granule, qint64(6));
    // The next page without a gap clears the flag.
    ogg_page fourth = pages[3].page();
    fourth.header[18] = 4; // the page number, as if the stream went on
    ogg_page_checksum_set(&fourth);
    reader.pageIn(&fourth);
    QVERIFY(!reader.hole());
}

void TestPagePackets::vorbis_data()
{
    QTest::addColumn<qint64>("granuleOffset");
    QTest::addColumn<int>("firstPage"); // the page reading starts at (0: the first audio page)
    QTest::newRow("from the start") << qint64(0) << 0;
    QTest::newRow("from a later page") << qint64(0) << 5;
    QTest::newRow("a capture that joined a live stream") << qint64(1000003) << 0;
}

void TestPagePackets::vorbis()
{
    // The positions counted must be those libvorbisenc gave the packets ending pages, and each packet's
    // position minus its duration the one before it.
    QFETCH(qint64, granuleOffset);
    QFETCH(int, firstPage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.ogg"));
    VorbisFixtureOptions opt;
    opt.packetsPerPage = 4;
    opt.granuleOffset = granuleOffset;
    QVERIFY(writeVorbisFixture(path, 44100, 2, 1.3, opt));
    std::vector<TestStream> streams;
    QVERIFY(readTestStreams(path, &streams));
    OggStreamFormat f;
    const auto &packets = streams[0].packets;
    identifyStream(packetOf(packets[0].data), f);
    f.serial = streams[0].serial;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(f.row->takeHeader(f, packetOf(packets[std::size_t(i)].data)));
        f.headers.push_back(packets[std::size_t(i)].data);
    }
    std::vector<OggPageInfo> infos;
    QVERIFY(readOggPages(path, &infos));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    OggSync sync;
    char *buffer = ogg_sync_buffer(sync.get(), long(bytes.size()));
    memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(sync.get(), long(bytes.size()));
    PagePackets reader(f);
    ogg_page page;
    int audioPage = -1;
    bool sawLast = false;
    std::optional<qint64> previous;
    std::size_t pageIndex = 0;
    while (ogg_sync_pageout(sync.get(), &page) == 1) {
        const OggPageInfo &info = infos[pageIndex++];
        if (info.granulePos <= 0 && audioPage < 0)
            continue; // headers
        if (++audioPage < firstPage)
            continue;
        reader.pageIn(&page);
        if (reader.packets().empty())
            continue;
        const bool last = ogg_page_eos(&page);
        QVERIFY(reader.assignGranules(ogg_page_granulepos(&page), last, false));
        for (const CutPacket &p : reader.packets()) {
            if (previous && !(last && p.granule == ogg_page_granulepos(&page)))
                QCOMPARE(p.granule - p.duration, *previous);
            previous = p.granule;
        }
        // A page's position is its last packet's; the last page's may cut its packets short (the end trim).
        QCOMPARE(reader.packets().back().granule, qint64(ogg_page_granulepos(&page)));
        sawLast |= last;
    }
    QVERIFY(sawLast);
}

QTEST_GUILESS_MAIN(TestPagePackets)
#include "tst_PagePackets.moc"
