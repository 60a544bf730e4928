// Reading an input's facts outside the graph: a stream that ends long before the file has its last page found
// (offset and granule position, as a reading of every page finds them) without reading the file back to it,
// and a search for a page of that stream looks only where it has pages.

#include "GroupFiles.h"
#include "cut/OggFileScan.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ogg/ogg.h>

#include <cstring>

class TestOggFileScan : public QObject {
    Q_OBJECT

private slots:
    void streamEndingEarly_data();
    void streamEndingEarly();

private:
    QTemporaryDir m_dir;
};

void TestOggFileScan::streamEndingEarly_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("shortRate");
    QTest::newRow("240 s, both streams at 44.1 kHz") << 240.0 << 44100;
    QTest::newRow("240 s, the short stream at 22.05 kHz") << 240.0 << 22050;
}

void TestOggFileScan::streamEndingEarly()
{
    QFETCH(double, seconds);
    QFETCH(int, shortRate);
    const QString input = m_dir.filePath(QStringLiteral("early-%1-%2.ogg").arg(seconds).arg(shortRate));
    QVERIFY(writeStreamEndingEarly(input, seconds, shortRate));

    // The short stream's last timed page, read page by page.
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    std::memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_page page;
    std::int64_t at = 0;
    std::int64_t lastOffset = -1;
    std::int64_t lastGranule = -1;
    long n;
    while ((n = ogg_sync_pageseek(&sync, &page)) != 0) {
        if (n > 0 && ogg_page_serialno(&page) == 2222 && ogg_page_granulepos(&page) >= 0) {
            lastOffset = at;
            lastGranule = ogg_page_granulepos(&page);
        }
        at += n > 0 ? n : -n;
    }
    ogg_sync_clear(&sync);
    QVERIFY(lastOffset > 0 && lastOffset < bytes.size() / 4);

    OggFilePages pages;
    QString error;
    QVERIFY(pages.open(input, &error));
    std::optional<ScannedFile> scanned = scanOggFile(pages, &error);
    QVERIFY2(scanned, qPrintable(error));
    const ScannedStream *shorter = scanned->bySerial(2222);
    QVERIFY(shorter);
    QCOMPARE(shorter->lastPageOffset, lastOffset);
    QCOMPARE(shorter->lastGranule, std::optional<std::int64_t>(lastGranule));
    // The end of the file, and a few probes of some seconds of the long stream each.
    QVERIFY2(pages.bytesRead() < bytes.size() / 2,
             qPrintable(QStringLiteral("%1 of %2 bytes read").arg(pages.bytesRead()).arg(bytes.size())));

    const std::int64_t before = pages.bytesRead();
    const std::int64_t found = pageAtOrBefore(pages, *scanned, 2222, lastGranule);
    QVERIFY(found <= lastOffset && found > lastOffset - 256 * 1024);
    QVERIFY2(pages.bytesRead() - before < bytes.size() / 4,
             qPrintable(QStringLiteral("%1 of %2 bytes read").arg(pages.bytesRead() - before).arg(bytes.size())));
}

QTEST_GUILESS_MAIN(TestOggFileScan)
#include "tst_OggFileScan.moc"
