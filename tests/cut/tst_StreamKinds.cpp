// The rows of the stream-kind table, one function at a time: which first packet starts which kind (and the
// codec it names), the OGM header fields taken into the format, the headers, packet durations (the OGM length
// field in each of its sizes, Vorbis block sizes against libvorbisenc's own granule positions), granule
// position <-> time with a base, and key frames.

#include "cut/ogg/StreamKinds.h"

#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"
#include "OggTestPackets.h"
#include "TestFormats.h"

#include <QTemporaryDir>
#include <QTest>

#include <climits>

using namespace TestFormats;
using OptTime = std::optional<qint64>;
// The optional columns hold times and granule positions alike; an empty one stands for "no
// result". Qt Test stores column values as QVariant, which needs these types declared.
Q_DECLARE_METATYPE(OptTime)
Q_DECLARE_METATYPE(StreamKind)

class TestStreamKinds : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with the slot of the same name plus _data and runs the test once for
    // each row added there, so the two names must change together.
    void recognise_data();
    void recognise();
    void ogmHeaderFields_data();
    void ogmHeaderFields();
    void ogmHeaders();
    void ogmDuration_data();
    void ogmDuration();
    void vorbisDurationsMatchTheEncoder_data();
    void vorbisDurationsMatchTheEncoder();
    void opusPackets_data();
    void opusPackets();
    void granuleAndTime_data();
    void granuleAndTime();
    void keyFrames_data();
    void keyFrames();
    void theoraGranules_data();
    void theoraGranules();
    void theoraPackets_data();
    void theoraPackets();
};

// Each row is a first packet with the kind and codec name it must give. The refused ones matter as
// much as the accepted: a codec that is known but can't be cut still gets its name, while an
// unknown packet gets an empty one.
void TestStreamKinds::recognise_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<StreamKind>("kind");
    QTest::addColumn<QString>("codec");
    OgmHeaderFields video;
    OgmHeaderFields mp3;
    mp3.type = "audio";
    // The subtype of an audio stream is its format tag in hexadecimal text: 55 is MP3, 2000 AC3, 1
    // PCM. A tag without a name of its own, such as ff, is shown as it stands.
    mp3.subtype = "55";
    mp3.timeUnit = 10000000;
    mp3.samplesPerUnit = 44100;
    OgmHeaderFields ac3 = mp3;
    ac3.subtype = "2000";
    OgmHeaderFields pcm = mp3;
    pcm.subtype = "1";
    OgmHeaderFields other = mp3;
    other.subtype = "ff";
    OgmHeaderFields text;
    text.type = "text";
    text.subtype = "";
    text.withFormat = false;
    // The next two copies each have one field set to zero. Positions are turned into times by
    // samplesPerUnit and timeUnit, so a stream lacking either can't be placed in time and must be
    // refused.
    OgmHeaderFields noUnit = video;
    noUnit.timeUnit = 0;
    OgmHeaderFields noRate = mp3;
    noRate.samplesPerUnit = 0;
    OgmHeaderFields unknownType = video;
    unknownType.type = "index";

    // The length is given because the packet holds zero bytes: without it QByteArray would stop at
    // the first one. 1 + 6 + 4 + 1 = 12.
    QTest::newRow("Vorbis") << QByteArray("\x01vorbis\0\0\0\0\x02", 12) << StreamKind::Vorbis
                            << QStringLiteral("Vorbis");
    QTest::newRow("OGM video") << ogmHeader(video) << StreamKind::OgmVideo << QStringLiteral("XVID");
    QTest::newRow("OGM MP3") << ogmHeader(mp3) << StreamKind::OgmAudio << QStringLiteral("MP3");
    QTest::newRow("OGM AC3") << ogmHeader(ac3) << StreamKind::OgmAudio << QStringLiteral("AC3");
    QTest::newRow("OGM PCM") << ogmHeader(pcm) << StreamKind::OgmAudio << QStringLiteral("PCM");
    QTest::newRow("OGM other audio") << ogmHeader(other) << StreamKind::OgmAudio << QStringLiteral("audio ff");
    QTest::newRow("OGM text") << ogmHeader(text) << StreamKind::OgmText << QStringLiteral("text");
    // The zero after "fishead" belongs to the magic, which is 8 bytes long.
    QTest::newRow("skeleton") << QByteArray("fishead\0\3\0", 10) << StreamKind::Skeleton << QStringLiteral("Skeleton");
    QTest::newRow("OGM video without time unit")
        << ogmHeader(noUnit) << StreamKind::Unsupported << QStringLiteral("OGM video");
    QTest::newRow("OGM audio without rate")
        << ogmHeader(noRate) << StreamKind::Unsupported << QStringLiteral("OGM audio");
    QTest::newRow("OGM of an unknown type") << ogmHeader(unknownType) << StreamKind::Unsupported << QString();
    // The magic and version alone, without the rest of the identification header: named, but
    // refused. A whole header, as theoraId() builds it, gives the kind Theora.
    QTest::newRow("Theora") << QByteArray("\x80theora\3\2\1", 10) << StreamKind::Unsupported
                            << QStringLiteral("Theora");
    // Version 1, 2 channels, pre-skip 0x0138 = 312, input rate 0xbb80 = 48000, gain 0, mapping
    // family 0: 19 bytes, numbers little-endian.
    QTest::newRow("Opus stereo") << QByteArray("OpusHead\1\2\x38\1\x80\xbb\0\0\0\0\0", 19) << StreamKind::Opus
                                 << QStringLiteral("Opus");
    // Family 1 adds 8 bytes to the 19: 4 streams, 2 of them coupled, and one mapping byte for each
    // of the 6 channels.
    QTest::newRow("Opus 5.1, mapping family 1")
        << QByteArray("OpusHead\1\6\x38\1\x80\xbb\0\0\0\0\1\4\2\0\4\1\2\3\5", 27) << StreamKind::Opus
        << QStringLiteral("Opus");
    QTest::newRow("Opus header cut short") << QByteArray("OpusHead\1\2") << StreamKind::Unsupported
                                           << QStringLiteral("Opus");
    // The major version is the upper four bits of the version byte: 0x10 gives 1, where the
    // accepted version 1 gives 0.
    QTest::newRow("Opus of an unknown major version")
        << QByteArray("OpusHead\x10\2\x38\1\x80\xbb\0\0\0\0\0", 19) << StreamKind::Unsupported << QStringLiteral("Opus");
    // The two stream counts are there, but the 6 mapping bytes after them are not: 21 bytes
    // instead of 27.
    QTest::newRow("Opus 5.1 without its mapping")
        << QByteArray("OpusHead\1\6\x38\1\x80\xbb\0\0\0\0\1\4\2", 21) << StreamKind::Unsupported
        << QStringLiteral("Opus");
    // The literal is split after \x7f because F is a hexadecimal digit and would be read as part
    // of the escape.
    QTest::newRow("FLAC in Ogg") << QByteArray("\x7f"
                                               "FLAC\1\0")
                                 << StreamKind::Flac << QStringLiteral("FLAC");
    // The magic of a native FLAC stream, without the 0x7f packet type that the Ogg mapping puts in
    // front.
    QTest::newRow("bare FLAC") << QByteArray("fLaC\0\0") << StreamKind::Unsupported << QStringLiteral("FLAC");
    QTest::newRow("Speex") << QByteArray("Speex   1.2") << StreamKind::Unsupported << QStringLiteral("Speex");
    // One letter short of the magic, so not even the codec's name may be given.
    QTest::newRow("Vorbis magic cut short") << QByteArray("\x01vorbi") << StreamKind::Unsupported << QString();
    QTest::newRow("empty") << QByteArray() << StreamKind::Unsupported << QString();
}

void TestStreamKinds::recognise()
{
    QFETCH(QByteArray, packet);
    QFETCH(StreamKind, kind);
    QFETCH(QString, codec);
    OggStreamFormat format;
    format.serial = 77;
    // A codec name from before must not survive, even where the new one is empty; the serial
    // number, set by the caller, must.
    format.codec = QStringLiteral("left over");
    const StreamKindRow &row = identifyStream(packetOf(packet), format);
    QCOMPARE(row.kind, kind);
    // Compares addresses: the format has to point at the very row that was returned, not at a
    // copy.
    QCOMPARE(format.row, &row);
    QCOMPARE(format.codec, codec);
    QCOMPARE(format.serial, 77);
    // A stream is cut, left out, or refused; a row that can be cut brings its strategy.
    QCOMPARE(row.canCut, kind != StreamKind::Unsupported && kind != StreamKind::Skeleton);
    QCOMPARE(row.makeCut != nullptr, row.canCut);
    QCOMPARE(row.leftOut, kind == StreamKind::Skeleton);
}

void TestStreamKinds::ogmHeaderFields_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<qint64>("timeUnit");
    QTest::addColumn<qint64>("samplesPerUnit");
    QTest::addColumn<qint64>("defaultLength");
    OgmHeaderFields video;
    // In units of 100 ns: 10000000 / 333667 gives 29.97 frames a second. The 10000 of the text
    // stream below is one millisecond.
    video.timeUnit = 333667;
    video.defaultLength = 1;
    OgmHeaderFields audio;
    audio.type = "audio";
    audio.subtype = "2000";
    audio.timeUnit = 10000000;
    audio.samplesPerUnit = 48000;
    // The samples in one AC3 frame, 32 ms at 48 kHz.
    audio.defaultLength = 1536;
    OgmHeaderFields text;
    text.type = "text";
    text.timeUnit = 10000;
    text.defaultLength = 0;
    text.withFormat = false;
    QTest::newRow("video 29.97 fps") << ogmHeader(video) << qint64(333667) << qint64(1) << qint64(1);
    QTest::newRow("audio 48 kHz") << ogmHeader(audio) << qint64(10000000) << qint64(48000) << qint64(1536);
    // A default length of 0 is kept as read. Only the packet duration turns it into 1, see
    // ogmDuration.
    QTest::newRow("text in milliseconds") << ogmHeader(text) << qint64(10000) << qint64(1) << qint64(0);
}

void TestStreamKinds::ogmHeaderFields()
{
    QFETCH(QByteArray, packet);
    OggStreamFormat format;
    identifyStream(packetOf(packet), format);
    // The fields are compared only for a stream that was accepted.
    QVERIFY(format.row->canCut);
    QTEST(qint64(format.timeUnit), "timeUnit");
    QTEST(qint64(format.samplesPerUnit), "samplesPerUnit");
    QTEST(qint64(format.defaultLength), "defaultLength");
}

void TestStreamKinds::ogmHeaders()
{
    // The stream header, then comments (0x03) and codec setup (0x05) while they come; the setup ends them.
    const auto f = ogmFormat(OgmHeaderFields{}, 1);
    const StreamKindRow &row = *f->row;
    // Split like the FLAC literal above, since the c of "comment" is a hexadecimal digit. The 8
    // bytes are the packet type and 7 letters.
    const QByteArray comment("\x03"
                             "comment",
                             8);
    const QByteArray setup("\x05"
                           "setup",
                           6);
    const QByteArray data = ogmData(true, 0, 0);
    // The last argument is the packet's index in the stream. The type byte decides from index 1
    // on.
    QVERIFY(row.isHeader(*f, packetOf(comment), 1));
    QVERIFY(row.isHeader(*f, packetOf(setup), 2));
    QVERIFY(!row.isHeader(*f, packetOf(data), 1));
    QVERIFY(row.isHeader(*f, packetOf(data), 0)); // whatever comes first is the stream header
    QVERIFY(!row.headersDone(*f, 2));             // the last header taken is a comment
    // The setup is added to the headers before headersDone is asked again, the order in which a
    // reader of the stream goes too: take the header, keep it, then ask.
    f->headers.push_back(setup);
    QVERIFY(row.headersDone(*f, 3));
}

// How a packet's length field, or the lack of one, becomes its duration. ogmData takes the
// key-frame flag, the number of length bytes and the value.
void TestStreamKinds::ogmDuration_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<qint64>("defaultLength");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("no field: the default length") << ogmData(false, 0, 0) << qint64(1152) << qint64(1152);
    // Without this last resort the positions of such a stream would stand still.
    QTest::newRow("no field, no default: 1") << ogmData(false, 0, 0) << qint64(0) << qint64(1);
    QTest::newRow("1-byte field") << ogmData(false, 1, 200) << qint64(1) << qint64(200);
    // The bytes of the value differ from each other, so that a swapped or dropped byte changes the
    // result; the longer fields below do the same.
    QTest::newRow("2-byte field") << ogmData(true, 2, 0x1234) << qint64(1) << qint64(0x1234);
    QTest::newRow("3-byte field") << ogmData(false, 3, 0x123456) << qint64(1) << qint64(0x123456);
    // The number of length bytes has three bits, two at the top of the first byte and the highest
    // in bit 1. Counts from 4 up are read wrongly if bit 1 is overlooked; 7 sets all three.
    QTest::newRow("4-byte field (bit 1)") << ogmData(false, 4, 0x12345678) << qint64(1) << qint64(0x12345678);
    QTest::newRow("7-byte field") << ogmData(false, 7, 0x01020304050607ull) << qint64(1) << qint64(0x01020304050607ll);
    // A zero that is written out counts as zero and does not fall back to the default of 5.
    QTest::newRow("field of zero") << ogmData(false, 2, 0) << qint64(5) << qint64(0);
    // Three bytes are left: the first one and two of the four length bytes. A partial value must
    // not be used, so the default applies.
    QTest::newRow("packet ends inside its field") << ogmData(false, 4, 9, {}).left(3) << qint64(7) << qint64(7);
    // The field is whole, so its value holds although no payload follows.
    QTest::newRow("field without payload") << ogmData(false, 2, 9, {}) << qint64(7) << qint64(9);
    // Not even a first byte to read: the duration is 0 here, not the default.
    QTest::newRow("empty packet") << QByteArray() << qint64(7) << qint64(0);
}

void TestStreamKinds::ogmDuration()
{
    QFETCH(QByteArray, packet);
    QFETCH(qint64, defaultLength);
    OgmHeaderFields h;
    h.type = "audio";
    h.subtype = "55";
    h.samplesPerUnit = 44100;
    h.timeUnit = 10000000;
    auto f = ogmFormat(h, 1);
    // Set after the header was read, so that each row can have its own default, 0 included.
    f->defaultLength = defaultLength;
    // Needed by the shared signature. It carries something from packet to packet for Vorbis, see
    // below.
    long state = 0;
    QTEST(qint64(f->row->packetDuration(*f, packetOf(packet), &state)), "duration");
}

void TestStreamKinds::vorbisDurationsMatchTheEncoder_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<float>("quality");
    QTest::newRow("44.1 kHz stereo") << 44100 << 2 << 0.0f;
    QTest::newRow("8 kHz mono") << 8000 << 1 << 0.5f;
    QTest::newRow("48 kHz 5 channels") << 48000 << 5 << -0.1f;
}

void TestStreamKinds::vorbisDurationsMatchTheEncoder()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(float, quality);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.ogg"));
    VorbisFixtureOptions opt;
    opt.quality = quality;
    // Short pages end often, and only a packet that ends a page has a position to compare with.
    opt.packetsPerPage = 3;
    QVERIFY(writeVorbisFixture(path, rate, channels, 1.5, opt));
    std::vector<TestStream> streams;
    QVERIFY(readTestStreams(path, &streams));
    QCOMPARE(streams.size(), std::size_t(1));
    const auto &packets = streams[0].packets;
    QVERIFY(packets.size() > 10);

    OggStreamFormat f;
    const StreamKindRow &row = identifyStream(packetOf(packets[0].data), f);
    QCOMPARE(row.kind, StreamKind::Vorbis);
    // The identification, comment and setup headers, in this order. Each is taken into the format
    // and then kept, and only after the third may the headers count as done.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(row.isHeader(f, packetOf(packets[std::size_t(i)].data), i));
        QVERIFY(row.takeHeader(f, packetOf(packets[std::size_t(i)].data)));
        f.headers.push_back(packets[std::size_t(i)].data);
        QCOMPARE(row.headersDone(f, i + 1), i == 2);
    }
    // The rate comes out of libvorbis's own reading of the headers, so this shows that takeHeader
    // passed them on.
    QCOMPARE(f.vorbis->info()->rate, long(rate));
    QVERIFY(!row.isHeader(f, packetOf(packets[3].data), 3));
    // The samples counted packet by packet reach each page's granule position (the last page's trims).
    long previous = 0;
    qint64 total = 0;
    int checked = 0;
    for (std::size_t i = 3; i < packets.size(); ++i) {
        total += row.packetDuration(f, packetOf(packets[i].data), &previous);
        // -1 marks a packet that doesn't end a page. Its samples have been added to the total all
        // the same.
        if (packets[i].granulePos < 0)
            continue;
        // The encoder's last block reaches past the end of the input, and the last position cuts
        // that off, so it may lie below the total.
        if (i + 1 == packets.size())
            QVERIFY(packets[i].granulePos <= total);
        else
            QCOMPARE(total, qint64(packets[i].granulePos));
        ++checked;
    }
    // Guards against a run in which hardly any position was compared.
    QVERIFY(checked > 3);
    // After the trim, the last position is exactly the number of samples put in.
    QCOMPARE(qint64(packets.back().granulePos), vorbisFixtureFrames(rate, 1.5));
}

// Opus: the two headers by their magic, the pre-skip as the start skip, and every data packet's duration from
// its TOC byte, also where that byte has bit 0 set (two or more frames in the packet), so that the samples
// counted reach each page's granule position.
void TestStreamKinds::opusPackets_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("frameMs");
    // libopus's numbers for the application: 2049 is audio, 2051 restricted low delay.
    QTest::addColumn<int>("application");
    QTest::newRow("stereo 20 ms") << 2 << 20.0 << 2049;
    QTest::newRow("mono 2.5 ms") << 1 << 2.5 << 2051;
    // The two low bits of the TOC byte tell how the frames are packed: 0 is one frame, 1 two of
    // equal size, 2 two of different sizes, 3 any number. So bit 0 can be set from two frames on.
    QTest::newRow("stereo 40 ms (two frames a packet)") << 2 << 40.0 << 2049;
    QTest::newRow("5.1, 60 ms (three frames a packet)") << 6 << 60.0 << 2049;
}

void TestStreamKinds::opusPackets()
{
    QFETCH(int, channels);
    QFETCH(double, frameMs);
    QFETCH(int, application);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o.opus"));
    OpusFixtureOptions opt;
    opt.frameMs = frameMs;
    opt.application = application;
    opt.packetsPerPage = 3;
    OpusFixtureInfo info;
    QVERIFY(writeOpusFixture(path, channels, 1.5, opt, &info));
    std::vector<TestStream> streams;
    QVERIFY(readTestStreams(path, &streams));
    const auto &packets = streams[0].packets;
    OggStreamFormat f;
    const StreamKindRow &row = identifyStream(packetOf(packets[0].data), f);
    QCOMPARE(row.kind, StreamKind::Opus);
    // Already known from the first packet, before any takeHeader.
    QCOMPARE(f.startSkip, qint64(info.preSkip));
    // Opus has two headers, and the second ends them.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(row.isHeader(f, packetOf(packets[std::size_t(i)].data), i));
        QVERIFY(!row.isData(packetOf(packets[std::size_t(i)].data)));
        QVERIFY(row.takeHeader(f, packetOf(packets[std::size_t(i)].data)));
        f.headers.push_back(packets[std::size_t(i)].data);
        QCOMPARE(row.headersDone(f, i + 1), i == 1);
    }
    QVERIFY(!row.isHeader(f, packetOf(packets[2].data), 2));
    qint64 total = 0;
    int oddToc = 0;
    for (std::size_t i = 2; i < packets.size(); ++i) {
        const ogg_packet p = packetOf(packets[i].data);
        // In Vorbis an odd first byte marks a header. Here it must not, or packets of several
        // frames would be lost.
        QVERIFY(row.isData(p));
        oddToc += p.packet[0] & 1;
        // No state is passed: an Opus packet tells its duration by itself, unlike a Vorbis packet.
        const qint64 d = row.packetDuration(f, p, nullptr);
        // Opus positions count 48 samples a millisecond whatever the input rate: 2.5 ms are 120,
        // 60 ms are 2880.
        QCOMPARE(d, qint64(std::lround(frameMs * 48)));
        total += d;
        // The last packet is left out because its position may be trimmed; it gets the looser
        // check after the loop.
        if (packets[i].granulePos >= 0 && i + 1 < packets.size())
            QCOMPARE(total, qint64(packets[i].granulePos));
    }
    QVERIFY(packets.back().granulePos <= total);
    // Shows that the rows do what they are for: odd TOC bytes turn up in the 40 and 60 ms rows and
    // in no other.
    QCOMPARE(oddToc > 0, frameMs > 20);
    QCOMPARE(*row.granuleToTime(f, 48000), MediaTime::Second);
    // One unit short of a second is 47999.995 samples, which must round down.
    QCOMPARE(*row.timeToGranule(f, MediaTime::Second - 1), qint64(47999));
}

void TestStreamKinds::granuleAndTime_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("rate"); // samples (or frames) per second: samplesPerUnit / timeUnit
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("granule");
    // Empty where the result doesn't fit into 64 bits.
    QTest::addColumn<OptTime>("expectedTime");
    QTest::addColumn<qint64>("timeBack"); // a time to turn into a granule position
    QTest::addColumn<OptTime>("expectedGranule");
    const qint64 s = MediaTime::Second;
    QTest::newRow("vorbis one second") << QStringLiteral("vorbis") << qint64(44100) << qint64(0) << qint64(44100)
                                       << OptTime(s) << s << OptTime(44100);
    // Sample 1 lies at 226.76 units and is floored to 226; 226 units are 0.997 of a sample and
    // floor to 0. A round trip can thus lose one sample.
    QTest::newRow("vorbis floors") << QStringLiteral("vorbis") << qint64(44100) << qint64(0) << qint64(1)
                                   << OptTime(226) << qint64(226) << OptTime(0);
    // The base is taken off before the conversion and put back after it: (528000 - 480000) / 48000
    // is one second.
    QTest::newRow("vorbis with a base") << QStringLiteral("vorbis") << qint64(48000) << qint64(480000) << qint64(528000)
                                        << OptTime(s) << s << OptTime(528000);
    // A position before the base gives a negative time, not an error.
    QTest::newRow("vorbis before the base") << QStringLiteral("vorbis") << qint64(48000) << qint64(48000) << qint64(0)
                                            << OptTime(-s) << qint64(0) << OptTime(48000);
    // To a time, the position is multiplied by 10000000 / 8000 = 1250, which can't fit. The other
    // way it is divided by 1250 and fits, although the product with the rate in between does not.
    QTest::newRow("vorbis time beyond 64 bits")
        << QStringLiteral("vorbis") << qint64(8000) << qint64(0) << qint64(INT64_MAX) << OptTime() << qint64(INT64_MAX)
        << OptTime(INT64_MAX / 1250);
    // Here the base itself overflows, both ways: -2 - INT64_MAX is below the smallest 64-bit
    // value, and INT64_MAX plus a second's 8000 samples is above the largest.
    QTest::newRow("vorbis base beyond 64 bits")
        << QStringLiteral("vorbis") << qint64(8000) << qint64(INT64_MAX) << qint64(-2) << OptTime() << s << OptTime();
    // A frame at 25 fps lasts 400000 units, so frame 50 starts at 2 s, and a time 399999 units
    // later is still within it.
    QTest::newRow("ogm video frame 50") << QStringLiteral("video") << qint64(25) << qint64(0) << qint64(50)
                                        << OptTime(2 * s) << 2 * s + 399999 << OptTime(50);
    QTest::newRow("ogm audio") << QStringLiteral("audio") << qint64(48000) << qint64(0) << qint64(24000)
                               << OptTime(s / 2) << s / 2 << OptTime(24000);
}

void TestStreamKinds::granuleAndTime()
{
    QFETCH(QString, kind);
    QFETCH(qint64, rate);
    QFETCH(qint64, base);
    QFETCH(qint64, granule);
    QFETCH(qint64, timeBack);
    std::shared_ptr<OggStreamFormat> f;
    if (kind == QLatin1String("vorbis")) {
        f = vorbisFormat(long(rate), 1);
    } else {
        OgmHeaderFields h;
        h.type = kind == QLatin1String("video") ? "video" : "audio";
        h.subtype = kind == QLatin1String("video") ? "XVID" : "55";
        // Video counts one frame per time unit, so the rate goes into the unit: 10000000 / 25 =
        // 400000. Audio keeps a unit of one second and has the rate as its samples per unit.
        h.timeUnit = kind == QLatin1String("video") ? MediaTime::Second / rate : MediaTime::Second;
        h.samplesPerUnit = kind == QLatin1String("video") ? 1 : rate;
        f = ogmFormat(h, 1);
    }
    QFETCH(OptTime, expectedTime);
    QFETCH(OptTime, expectedGranule);
    // Set by hand after the format is built, so that the same helpers serve rows with and without
    // a base.
    f->baseGranule = base;
    // Wrapping the result in OptTime gives QCOMPARE the same type on both sides.
    QCOMPARE(OptTime(streamTime(*f, granule)), expectedTime);
    QCOMPARE(OptTime(streamGranule(*f, timeBack)), expectedGranule);
}

void TestStreamKinds::keyFrames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("key");
    QTest::newRow("ogm key frame") << QStringLiteral("ogm") << ogmData(true, 0, 0) << true;
    // The length bits share the first byte with the key-frame flag and must not disturb it.
    QTest::newRow("ogm key frame with a length") << QStringLiteral("ogm") << ogmData(true, 4, 3) << true;
    QTest::newRow("ogm delta frame") << QStringLiteral("ogm") << ogmData(false, 2, 1) << false;
    // There is no flag byte to read, so the packet can't count as a key frame.
    QTest::newRow("ogm empty packet") << QStringLiteral("ogm") << QByteArray() << false;
    // A Vorbis stream has no delta packets, so the cut may treat each one as a key.
    QTest::newRow("vorbis: every packet") << QStringLiteral("vorbis") << QByteArray("\x00\x12", 2) << true;
}

void TestStreamKinds::keyFrames()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, packet);
    const auto f = kind == QLatin1String("vorbis") ? vorbisFormat(44100, 1) : ogmFormat(OgmHeaderFields{}, 1);
    QTEST(f->row->isKeyFrame(packetOf(packet)), "key");
}

namespace {
// A Theora identification header: bitstream 3.2.`revision`, 160x120, the frame rate and the key-frame shift.
QByteArray theoraId(int revision, int shift, quint32 fpsNumerator, quint32 fpsDenominator)
{
    // Nine bytes: the packet type, "theora", and the major and minor version. The revision follows
    // as the tenth.
    QByteArray h("\x80theora\x03\x02", 9);
    h.append(char(revision));
    // Appends a number high byte first, as Theora stores them: 160 in 3 bytes is 00 00 a0.
    auto be = [&](quint32 v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    // The frame size in macroblocks of 16 pixels, 120 / 16 rounded up to 8; then the picture size
    // in pixels and its offsets.
    be(10, 2), be(8, 2), be(160, 3), be(120, 3), be(0, 1), be(0, 1);
    // The frame rate as a fraction, a pixel aspect of 1:1, then colour space and bitrate left at
    // 0.
    be(fpsNumerator, 4), be(fpsDenominator, 4), be(1, 3), be(1, 3), be(0, 1), be(0, 3);
    // Six bits of quality, five of shift, two of pixel format and three unused. With a shift of 6
    // this is 49152 + 192 = 0xC0C0.
    be(quint32(48 << 10 | shift << 5), 2); // quality 48, the shift, pixel format 4:2:0
    return h;
}
} // namespace

void TestStreamKinds::theoraGranules_data()
{
    QTest::addColumn<int>("revision");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("fpsNumerator");
    QTest::addColumn<int>("fpsDenominator");
    QTest::addColumn<QString>("keys"); // frames 0, 1, ...: K a key frame, p not, 0 an empty (repeated) frame
    QTest::newRow("3.2.1, shift 6") << 1 << 6 << 25 << 1 << "KppppKpp0pKKp";
    QTest::newRow("3.2.0, shift 6") << 0 << 6 << 25 << 1 << "KppppKpp0pKKp";
    // With a shift of 0 there are no bits for an offset, so only key frames can be numbered.
    QTest::newRow("3.2.1, shift 0: every frame a key") << 1 << 0 << 30000 << 1001 << "KKKKK";
    // Two bits hold offsets up to 3, which the third frame after each key uses up.
    QTest::newRow("3.2.0, shift 2, full offsets") << 0 << 2 << 24 << 1 << "KpppKpppKp";
    // Until the first key frame comes, offsets count from frame 0: the first two frames are stored
    // as 8 and 9, the key frame 2 as 3 << 3 = 24.
    QTest::newRow("3.2.1, starts without a key frame") << 1 << 3 << 25 << 1 << "ppKpp";
}

// Frame numbers as the cut counts them, against the form a page stores (key frame << shift | offset, counted
// from 0 or 1 by the version), read back by the fixtures' own reader.
void TestStreamKinds::theoraGranules()
{
    QFETCH(int, revision);
    QFETCH(int, shift);
    QFETCH(int, fpsNumerator);
    QFETCH(int, fpsDenominator);
    QFETCH(QString, keys);
    OggStreamFormat f;
    const QByteArray id = theoraId(revision, shift, quint32(fpsNumerator), quint32(fpsDenominator));
    QCOMPARE(identifyStream(packetOf(id), f).kind, StreamKind::Theora);
    QCOMPARE(f.codec, QStringLiteral("Theora"));
    // The shift and the bias are known from identifyStream alone.
    QCOMPARE(f.keyFrameShift, shift);
    QCOMPARE(f.frameNumberBias, revision >= 1 ? 1 : 0);
    QVERIFY(f.row->takeHeader(f, packetOf(id)));
    // What toStored carries from frame to frame: the frames must be passed in order, with the same
    // variable.
    std::int64_t state = 0;
    std::int64_t lastKey = 0;
    for (int i = 0; i < keys.size(); ++i) {
        const bool key = keys.at(i) == QLatin1Char('K');
        if (key)
            lastKey = i;
        // Frame 7 of the first row is the second after key frame 5: stored as (5 + 1) << 6 | 2 =
        // 386 in 3.2.1, and as 5 << 6 | 2 = 322 in 3.2.0.
        const std::int64_t stored = f.row->toStored(f, i, key, &state);
        QCOMPARE(stored >> shift, lastKey + f.frameNumberBias);
        QCOMPARE(stored & ((1 << shift) - 1), i - lastKey);
        // Checked with a reader that is not part of the table, so that an error made alike in
        // toStored and fromStored would still show.
        QCOMPARE(theoraGranuleFrame(stored, shift, revision), qint64(i));
        QCOMPARE(OptTime(f.row->fromStored(f, stored)), OptTime(i));
        // A page stands for the end of its last frame from 3.2.1 on, for its start before.
        const qint64 frames = i + f.frameNumberBias;
        QCOMPARE(OptTime(f.row->pageTime(f, stored)),
                 OptTime(frames * MediaTime::Second * fpsDenominator / fpsNumerator));
        // The cut's own frame numbers carry no bias, so this is the frame's start in either
        // version. At 30000/1001 fps, frame 1 starts at 333666, rounded down.
        QCOMPARE(OptTime(streamTime(f, i)), OptTime(qint64(i) * MediaTime::Second * fpsDenominator / fpsNumerator));
    }
    // A page on which no packet ends has the position -1, which names no frame.
    QCOMPARE(OptTime(f.row->fromStored(f, -1)), OptTime());
}

void TestStreamKinds::theoraPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("key");
    // Bit 7 of the first byte marks a header and bit 6 a delta frame; with both clear it is a key
    // frame.
    QTest::newRow("key frame") << QByteArray("\x00\x12", 2) << true << true;
    // Bit 0, the header mark in Vorbis and OGM, means nothing of the kind here.
    QTest::newRow("key frame, bit 0 set") << QByteArray("\x01\x12", 2) << true << true;
    QTest::newRow("delta frame") << QByteArray("\x40\x12", 2) << true << false;
    QTest::newRow("delta frame, bit 0 set") << QByteArray("\x7f", 1) << true << false;
    // An empty packet is data and takes up a frame, but it can't be decoded on its own and so is
    // no key frame.
    QTest::newRow("empty: the previous frame again") << QByteArray() << true << false;
    QTest::newRow("comment header") << QByteArray("\x81theora", 7) << false << false;
    QTest::newRow("setup header") << QByteArray("\x82theora", 7) << false << false;
}

void TestStreamKinds::theoraPackets()
{
    QFETCH(QByteArray, packet);
    OggStreamFormat f;
    QCOMPARE(identifyStream(packetOf(theoraId(1, 6, 25, 1)), f).kind, StreamKind::Theora);
    QTEST(f.row->isData(packetOf(packet)), "data");
    // The key column of the header rows is not looked at: the question is put to data packets
    // only.
    if (f.row->isData(packetOf(packet)))
        QTEST(f.row->isKeyFrame(packetOf(packet)), "key");
    // One frame for any packet, whatever its content, and with no state needed.
    QCOMPARE(f.row->packetDuration(f, packetOf(packet), nullptr), std::int64_t(1));
}

// No test here needs a window, so the guiless main will do. The moc file is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStreamKinds)
#include "tst_StreamKinds.moc"
