// The OGM stream header parser: each field at its offset, the type cut at its first NUL, the subtype's
// padding removed, the video or audio fields only when the packet holds them, and what is not a header.

#include "core/OgmHeader.h"

#include <QTest>

namespace {
// Writes the lowest byte first, whatever the machine's own byte order: 640 in 4 bytes becomes 80
// 02 00 00. `bytes` may be at most 8, since a shift by 64 or more is undefined; 0 appends nothing.
void putLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// 0x01, type (8), subtype (4), size (4), time unit (8), samples per unit (8), default length (4), buffer
// size (4), bits per sample (2), padding (2), then 8 bytes of format fields when `format` is given.
QByteArray header(const QByteArray &type, const QByteArray &subtype, quint64 timeUnit, quint64 samplesPerUnit,
                  quint32 defaultLength, quint32 bufferSize, quint16 bits, const QByteArray &format)
{
    QByteArray out(1, '\x01');
    // Pads with NULs to exactly eight bytes and, through the last argument, cuts anything longer.
    // A different length here would shift every field behind it.
    out.append(type.leftJustified(8, '\0', true));
    out.append(subtype.leftJustified(4, '\0', true));
    // This is 48 without format fields and 56 with eight bytes of them, not the packet's length,
    // which is 45 or 53. The tests don't compare this field.
    putLe(out, quint64(48 + format.size()), 4);
    putLe(out, timeUnit, 8);
    putLe(out, samplesPerUnit, 8);
    putLe(out, defaultLength, 4);
    putLe(out, bufferSize, 4);
    putLe(out, bits, 2);
    putLe(out, 0, 2);
    out.append(format);
    return out;
}

// Packs two or three little-endian fields. Video rows use two of 4 bytes and audio rows use 2, 2
// and 4, so both come to eight bytes; the defaults leave the third field out.
QByteArray le(quint64 a, int aBytes, quint64 b, int bBytes, quint64 c = 0, int cBytes = 0)
{
    QByteArray out;
    putLe(out, a, aBytes);
    putLe(out, b, bBytes);
    putLe(out, c, cBytes);
    return out;
}
} // namespace

class TestOgmHeader : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void notAHeader_data();
    void notAHeader();
};

// The values in a row are matched to columns by position, so a column added or moved here means
// changing the rows as well.
void TestOgmHeader::fields_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("subtype");
    QTest::addColumn<qint64>("timeUnit");
    QTest::addColumn<qint64>("samplesPerUnit");
    QTest::addColumn<qint64>("defaultLength");
    QTest::addColumn<qint64>("bufferSize");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("hasFormat");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("blockAlign");
    QTest::addColumn<int>("bytesPerSecond");

    // The same eight bytes are expected in both readings, whatever the stream type. 640 and 360
    // are stored as 80 02 00 00 68 01 00 00; read as audio, the first two bytes give 640 channels,
    // the next two a block alignment of 0, and the last four 360 bytes per second.
    QTest::newRow("video 25 fps 640x360")
        << header("video", "XVID", 400000, 1, 1, 1048576, 24, le(640, 4, 360, 4)) << QByteArray("video")
        << QByteArray("XVID") << qint64(400000) << qint64(1) << qint64(1) << qint64(1048576) << 24 << true << 640 << 360
        << 640 << 0 << 360;
    // Here the video reading is the odd one: 2 channels and alignment 4 form the width 2 + 4 *
    // 65536 = 262146, and the byte rate 16000 turns up as the height.
    QTest::newRow("audio MP3 48 kHz stereo")
        << header("audio", "55", 10000000, 48000, 1152, 12288, 16, le(2, 2, 4, 2, 16000, 4)) << QByteArray("audio")
        << QByteArray("55") << qint64(10000000) << qint64(48000) << qint64(1152) << qint64(12288) << 16 << true
        << (2 | (4 << 16)) << 16000 << 2 << 4 << 16000;
    QTest::newRow("subtype padded with spaces")
        << header("audio", "1   ", 10000000, 8000, 1, 0, 8, le(1, 2, 1, 2, 8000, 4)) << QByteArray("audio")
        << QByteArray("1") << qint64(10000000) << qint64(8000) << qint64(1) << qint64(0) << 8 << true << (1 | (1 << 16))
        << 8000 << 1 << 1 << 8000;
    // Exactly 45 bytes, the shortest packet that is accepted. With no format fields, the five
    // values read from them stay 0.
    QTest::newRow("text without format fields")
        << header("text", "", 10000, 1, 1, 0, 0, {}) << QByteArray("text") << QByteArray() << qint64(10000) << qint64(1)
        << qint64(1) << qint64(0) << 0 << false << 0 << 0 << 0 << 0 << 0;
    // The type fills its field, so reading has to stop after eight bytes; looking on for a NUL
    // would pull "DX50" into the type.
    QTest::newRow("type of eight bytes without NUL")
        << header("videoxyz", "DX50", 333667, 1, 1, 0, 0, le(1920, 4, 1080, 4)) << QByteArray("videoxyz")
        << QByteArray("DX50") << qint64(333667) << qint64(1) << qint64(1) << qint64(0) << 0 << true << 1920 << 1080
        << 1920 << 0 << 1080;
    // The bytes within each 64-bit number all differ, so a wrong order or a lost half shows.
    // 0xa1a2a3a4 has its top bit set and must come out as 2,711,790,500, not as a negative number.
    QTest::newRow("64-bit fields read whole")
        << header("video", "H264", 0x0102030405060708ull, 0x1112131415161718ull, 0xa1a2a3a4u, 7, 1, {})
        << QByteArray("video") << QByteArray("H264") << qint64(0x0102030405060708ll) << qint64(0x1112131415161718ll)
        << qint64(0xa1a2a3a4ll) << qint64(7) << 1 << false << 0 << 0 << 0 << 0 << 0;
    // Dropping one byte leaves 52 of 53. The header is still accepted, but the format fields are
    // ignored as a whole, even the width, whose four bytes are complete.
    QByteArray shortFormat = header("video", "XVID", 400000, 1, 1, 0, 0, le(640, 4, 360, 4));
    shortFormat.chop(1);
    QTest::newRow("format fields cut short are left out")
        << shortFormat << QByteArray("video") << QByteArray("XVID") << qint64(400000) << qint64(1) << qint64(1)
        << qint64(0) << 0 << false << 0 << 0 << 0 << 0 << 0;
}

void TestOgmHeader::fields()
{
    QFETCH(QByteArray, packet);
    const auto h
        = parseOgmStreamHeader(reinterpret_cast<const unsigned char *>(packet.constData()), std::size_t(packet.size()));
    // Ends the test here when nothing was parsed, since the lines below dereference the result.
    QVERIFY(h);
    QTEST(h->streamType, "type");
    QTEST(h->subtype, "subtype");
    // QTEST needs the same type on both sides, hence the casts to the column's qint64.
    QTEST(qint64(h->timeUnit), "timeUnit");
    QTEST(qint64(h->samplesPerUnit), "samplesPerUnit");
    QTEST(qint64(h->defaultLength), "defaultLength");
    QTEST(qint64(h->bufferSize), "bufferSize");
    QTEST(h->bitsPerSample, "bits");
    QTEST(h->hasFormat, "hasFormat");
    QTEST(h->width, "width");
    QTEST(h->height, "height");
    QTEST(h->channels, "channels");
    QTEST(h->blockAlign, "blockAlign");
    QTEST(h->bytesPerSecond, "bytesPerSecond");
}

void TestOgmHeader::notAHeader_data()
{
    QTest::addColumn<QByteArray>("packet");
    // A packet that would parse as it stands, so the rows derived from it are rejected only for
    // the one thing they change.
    const QByteArray good = header("video", "XVID", 400000, 1, 1, 0, 0, {});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte short of the common fields") << good.left(44);
    QByteArray comment = good;
    comment[0] = '\x03';
    QTest::newRow("a comment header") << comment;
    QTest::newRow("Vorbis") << QByteArray("\x01vorbis").leftJustified(60, '\0');
}

void TestOgmHeader::notAHeader()
{
    QFETCH(QByteArray, packet);
    // The expectation is chosen from the packet's own bytes, not from a column, so another row
    // starting this way would also be expected to parse.
    const bool isVorbis = packet.startsWith("\x01vorbis");
    const auto h
        = parseOgmStreamHeader(reinterpret_cast<const unsigned char *>(packet.constData()), std::size_t(packet.size()));
    if (isVorbis) {
        // Long enough and starting with 0x01: it parses, and the type tells it apart.
        QVERIFY(h);
        QCOMPARE(h->streamType, QByteArray("vorbis"));
    } else {
        QVERIFY(!h);
    }
    // 60 bytes would be long enough, so it has to be the null pointer that is refused.
    QVERIFY(!parseOgmStreamHeader(nullptr, 60));
}

// No application object is created; the parser is handed nothing but bytes in memory.
QTEST_APPLESS_MAIN(TestOgmHeader)
#include "tst_OgmHeader.moc"
