// The sealer: the pages it sends are the ones libogg seals, in the order they were added, whichever thread sealed
// them; a failure of the send ends it and reaches the framing side; a stop ends it while either side waits.

#include "cut/filters/OggPageSealer.h"
#include "cut/ogg/OggHandles.h"
#include "cut/ogg/OggPageFramer.h"

#include <QByteArray>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {
QByteArray bytesOf(const ogg_page &page)
{
    return QByteArray(reinterpret_cast<const char *>(page.header), int(page.header_len))
        + QByteArray(reinterpret_cast<const char *>(page.body), int(page.body_len));
}

// The pages of a stream of `packets` random packets, framed (unsealed) and as libogg seals them.
struct Framed {
    std::vector<QByteArray> unsealed;
    QByteArray sealed;
};

Framed framed(int packets, int maxBytes)
{
    Framed f;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(0, maxBytes);
    OggStream libogg{77};
    OggPageFramer framer(77);
    for (int i = 0; i < packets; ++i) {
        QByteArray data(size(random), Qt::Uninitialized);
        for (char &c : data)
            c = char(random());
        ogg_packet op{};
        op.packet = reinterpret_cast<unsigned char *>(data.data());
        op.bytes = data.size();
        op.granulepos = i;
        op.e_o_s = i + 1 == packets;
        ogg_stream_packetin(libogg.get(), &op);
        framer.packetIn(op.packet, std::size_t(op.bytes), i, op.e_o_s);
        ogg_page page;
        while (ogg_stream_pageout(libogg.get(), &page))
            f.sealed += bytesOf(page);
        while (framer.pageOut(&page))
            f.unsealed.push_back(bytesOf(page));
    }
    return f;
}

void add(OggPageSealer &sealer, const QByteArray &page, HResult *hr)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(page.constData());
    const std::size_t header = 27 + bytes[26];
    *hr = sealer.add(bytes, header, bytes + header, std::size_t(page.size()) - header);
}
} // namespace

class TestOggPageSealer : public QObject {
    Q_OBJECT

private slots:
    void sealedInOrder_data();
    void sealedInOrder();
    void sendFails();
    void stopWhileWaiting();
};

void TestOggPageSealer::sealedInOrder_data()
{
    QTest::addColumn<int>("blockBytes");
    QTest::addColumn<int>("sendDelayUs"); // a slow send: the framing side seals blocks itself
    QTest::newRow("a page a block") << 1 << 0;
    QTest::newRow("small blocks, slow send") << 20000 << 300;
    QTest::newRow("default blocks") << int(OggPageSealer::DefaultBlockBytes) << 0;
    QTest::newRow("default blocks, slow send") << int(OggPageSealer::DefaultBlockBytes) << 2000;
}

void TestOggPageSealer::sealedInOrder()
{
    QFETCH(int, blockBytes);
    QFETCH(int, sendDelayUs);
    const Framed pages = framed(1500, 9000);
    QByteArray sent;
    std::stop_source stop;
    OggPageSealer sealer(
        [&](const unsigned char *data, std::size_t size) {
            std::this_thread::sleep_for(std::chrono::microseconds(sendDelayUs));
            sent.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return HResult(S_OK);
        },
        stop.get_token(), std::size_t(blockBytes));
    HResult hr = S_OK;
    for (const QByteArray &page : pages.unsealed) {
        add(sealer, page, &hr);
        QVERIFY(hr.succeeded());
    }
    QVERIFY(sealer.finish().succeeded());
    QVERIFY(pages.unsealed.size() > 100);
    QCOMPARE(sent.size(), pages.sealed.size());
    QVERIFY(sent == pages.sealed);
    if (sendDelayUs > 0)
        QVERIFY(sealer.blocksSealedHere() > 0);
}

// The send fails at the third block: nothing after it is sent, an add soon returns the failure, and finish does.
void TestOggPageSealer::sendFails()
{
    const Framed pages = framed(1500, 9000);
    std::atomic<int> calls{0};
    std::stop_source stop;
    OggPageSealer sealer(
        [&](const unsigned char *, std::size_t) { return HResult(++calls == 3 ? E_FAIL : S_OK); }, stop.get_token(),
        20000);
    HResult hr = S_OK;
    std::size_t added = 0;
    while (added < pages.unsealed.size() && hr.succeeded())
        add(sealer, pages.unsealed[added++], &hr);
    QVERIFY(hr == E_FAIL);
    QVERIFY(added < pages.unsealed.size());
    QVERIFY(sealer.finish() == E_FAIL);
    QCOMPARE(calls.load(), 3);
}

// The send waits until the graph stops (a writer held up): the framing side, waiting for room, and the
// sealing thread both end at the stop.
void TestOggPageSealer::stopWhileWaiting()
{
    const Framed pages = framed(1500, 9000);
    std::stop_source stop;
    const std::stop_token token = stop.get_token();
    std::atomic<bool> sending{false};
    OggPageSealer sealer(
        [&](const unsigned char *, std::size_t) {
            sending = true;
            while (!token.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return HResult(E_ABORT);
        },
        token, 20000);
    std::thread stopper([&] {
        while (!sending)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    HResult hr = S_OK;
    std::size_t added = 0;
    while (added < pages.unsealed.size() && hr.succeeded())
        add(sealer, pages.unsealed[added++], &hr);
    stopper.join();
    QVERIFY(hr == E_ABORT);
    QVERIFY(added < pages.unsealed.size());
    QVERIFY(sealer.finish() == E_ABORT);
}

QTEST_GUILESS_MAIN(TestOggPageSealer)
#include "tst_OggPageSealer.moc"
