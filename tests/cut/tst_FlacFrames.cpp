// FLAC frames as the cut handles them: a frame given a new sample number (every width of the coded number)
// is accepted by libFLAC's own decoder with that number; damaged frames are refused, never given fresh
// checksums; re-encoded samples decode to themselves; the excerpt's headers drop the seek table only.

#include "cut/ogg/FlacFrames.h"

#include <QTest>

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace {
// The defaults make a packet that parses, so a test changes only the field it is about.
// makeFirstPacket does no range checks.
struct FirstPacketFields {
    int minBlock = 4096, maxBlock = 4096, rate = 44100, channels = 2, bits = 16;
    quint64 total = 100000;
    int count = 1;
    bool last = false;
};

// Lays out 51 bytes: the 7-byte mapping header, the count at 7, "fLaC" at 9, the STREAMINFO block
// header at 13 and its 34-byte body from 17. The tests below index the packet by these offsets.
QByteArray makeFirstPacket(const FirstPacketFields &f)
{
    // The literal is split after \x7F because the F of FLAC would otherwise be read as another hex
    // digit. The length is explicit because the last byte is zero.
    QByteArray p("\x7F" "FLAC\x01\x00", 7);
    p.append(char(f.count >> 8)).append(char(f.count & 0xFF));
    p.append("fLaC");
    // Type 0 is STREAMINFO and the top bit marks the last metadata block; the three bytes after it
    // hold the length, 34.
    p.append(char(f.last ? 0x80 : 0x00)).append('\0').append('\0').append(char(34));
    // Starting from zeros leaves the smallest and largest frame size (bytes 4 to 9) at 0, which
    // FLAC reads as unknown.
    QByteArray si(34, '\0');
    si[0] = char(f.minBlock >> 8);
    si[1] = char(f.minBlock & 0xFF);
    si[2] = char(f.maxBlock >> 8);
    si[3] = char(f.maxBlock & 0xFF);
    // 20 bits of rate, 3 of channels less one, 5 of bits less one and 36 of total make 64, so
    // stereo is stored as 1 and 16 bits as 15. Nothing is masked: a value too wide for its field
    // would spill into the one above.
    const quint64 packed = (quint64(f.rate) << 44) | (quint64(f.channels - 1) << 41) | (quint64(f.bits - 1) << 36) | f.total;
    for (int i = 0; i < 8; ++i)
        si[10 + i] = char((packed >> (56 - 8 * i)) & 0xFF);
    // A recognisable, non-zero MD5: 0x11, 0x22 and so on to 0xFF, then 0x110 cut to 0x10. If it
    // leaked into an excerpt's headers, the test would see it.
    for (int i = 0; i < 16; ++i)
        si[18 + i] = char(0x11 * (i + 1));
    return p + si;
}

// Only for packets that parse, since the result is dereferenced without a check.
FlacStreamInfo infoOf(const QByteArray &first)
{
    return *parseOggFlacFirstPacket(reinterpret_cast<const unsigned char *>(first.constData()), std::size_t(first.size()));
}

// Interleaved samples, each channel at its own frequency so that swapped channels show. The peak
// is 0.6 of full scale plus at most 12, about 19672 of 32767 at 16 bits, so nothing overflows; the
// modulo term keeps the signal from being a pure sine.
std::vector<std::int32_t> tone(int frames, int channels, int bits)
{
    std::vector<std::int32_t> s;
    const double full = double((1 << (bits - 1)) - 1);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(std::int32_t(std::lround(0.6 * full * std::sin(0.03 * i * (c + 1)) + (i * 7919 + c) % 13)));
    return s;
}

// libFLAC's decoder over a native stream of STREAMINFO and one frame: what it says of the frame.
struct Decoded {
    // Stays false unless the decoder started, reported no error and delivered a block.
    bool ok = false;
    std::uint64_t sampleNumber = 0;
    unsigned blockSize = 0;
    std::vector<std::int32_t> samples;
};

Decoded decodeNative(const QByteArray &first, const QByteArray &frame)
{
    // The callbacks capture nothing, so that they convert to C function pointers; they reach this
    // state through the client pointer.
    struct State {
        QByteArray input;
        qsizetype at = 0;
        Decoded out;
        bool error = false;
        int channels = 0;
    } state;
    // Turns the Ogg packet into a native stream: 38 bytes from offset 13 are the STREAMINFO block
    // header and body, without the Ogg mapping fields.
    state.input = QByteArray("fLaC") + first.mid(13, 38) + frame;
    // STREAMINFO must carry the last-block flag here, or the decoder would read the frame as
    // another metadata block.
    state.input[4] = char(0x80);
    state.channels = infoOf(first).channels;
    FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
    auto read = [](const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client) {
        auto *s = static_cast<State *>(client);
        // Never more than the decoder's buffer holds or the input has left; 0 means the end of the
        // stream.
        const qsizetype n = std::min<qsizetype>(qsizetype(*bytes), s->input.size() - s->at);
        std::memcpy(buffer, s->input.constData() + s->at, std::size_t(n));
        s->at += n;
        *bytes = std::size_t(n);
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    };
    auto write = [](const FLAC__StreamDecoder *, const FLAC__Frame *f, const FLAC__int32 *const buffer[], void *client) {
        auto *s = static_cast<State *>(client);
        // libFLAC hands this callback a sample number even for frames that store a frame number,
        // so the test also checks variableBlockSize in the parsed header.
        s->out.sampleNumber = f->header.number.sample_number;
        s->out.blockSize = f->header.blocksize;
        // libFLAC gives one array per channel; they are interleaved again to compare directly with
        // what tone() made.
        for (unsigned i = 0; i < f->header.blocksize; ++i)
            for (int c = 0; c < s->channels; ++c)
                s->out.samples.push_back(buffer[c][i]);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // libFLAC reports lost sync or a bad checksum here and carries on, so the return value of the
    // processing call alone would not show damage.
    auto error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client) {
        static_cast<State *>(client)->error = true;
    };
    // The null callbacks are seek, tell, length and end of file, which plain forward decoding does
    // not need, and then metadata.
    if (FLAC__stream_decoder_init_stream(d, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &state)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        const bool processed = FLAC__stream_decoder_process_until_end_of_stream(d);
        FLAC__stream_decoder_finish(d);
        // The block size test catches input in which no frame was found. The made-up MD5 does not
        // matter, as libFLAC leaves MD5 checking off by default.
        state.out.ok = processed && !state.error && state.out.blockSize > 0;
    }
    FLAC__stream_decoder_delete(d);
    return state.out;
}
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// slot it is named after, which then runs once per row.
class TestFlacFrames : public QObject {
    Q_OBJECT

private slots:
    void checksums();
    void renumbered_data();
    void renumbered();
    void damagedFrameRefused_data();
    void damagedFrameRefused();
    void firstPacket_data();
    void firstPacket();
    void excerptHeaders_data();
    void excerptHeaders();
};

// The check values of the two CRCs over "123456789": 0xF4 (CRC-8, poly 0x07) and 0xFEE8 (CRC-16, 0x8005).
void TestFlacFrames::checksums()
{
    const auto *digits = reinterpret_cast<const unsigned char *>("123456789");
    QCOMPARE(int(flacCrc8(digits, 9)), 0xF4);
    // This value holds for the high bit first and a zero start; the bit-reflected form of the same
    // polynomial would give 0xBB3D.
    QCOMPARE(int(flacCrc16(digits, 9)), 0xFEE8);
}

// Sample numbers of every width of the coded number (1 to 7 bytes), blocks of each size code (table values,
// 8-bit and 16-bit sizes), 16 and 24 bits: libFLAC decodes the frame with exactly that number and the samples.
void TestFlacFrames::renumbered_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("number");
    // The LL suffix matters: the streamed type has to match the qint64 column.
    QTest::newRow("0, 4096 samples") << 16 << 2 << 4096 << 0LL;
    QTest::newRow("127, one byte") << 16 << 1 << 1152 << 127LL;
    QTest::newRow("128, two bytes") << 24 << 2 << 576 << 128LL;
    // The number passed is 2048, the first to need three bytes, since two carry 11 bits (up to
    // 2047). 200 samples is not a table size, so it is stored as 199 in 8 bits.
    QTest::newRow("2047 and 2048") << 16 << 2 << 200 << 2048LL;
    QTest::newRow("65536, four bytes") << 24 << 1 << 4608 << 65536LL;
    QTest::newRow("2^21, five bytes, 10 samples") << 16 << 2 << 10 << (1LL << 21);
    QTest::newRow("2^26, six bytes, 1 sample") << 16 << 6 << 1 << (1LL << 26);
    QTest::newRow("2^31, seven bytes") << 24 << 2 << 3000 << (1LL << 31);
    // Seven bytes carry 36 bits, six in each of the six bytes after the lead byte, so this is the
    // top of the range.
    QTest::newRow("2^36 - 1, the largest") << 16 << 1 << 16 << ((1LL << 36) - 1);
}

void TestFlacFrames::renumbered()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(qint64, number);
    FirstPacketFields fields;
    fields.bits = bits;
    fields.channels = channels;
    fields.minBlock = 16;
    // STREAMINFO does not allow block limits under 16, so the rows with 10 and 1 samples still
    // declare 16; infoOf needs a packet that parses.
    fields.maxBlock = std::max(16, frames);
    const QByteArray first = makeFirstPacket(fields);
    const FlacStreamInfo info = infoOf(first);
    const std::vector<std::int32_t> samples = tone(frames, channels, bits);
    const auto encoded = encodeFlacFrame(info, samples.data(), frames, std::uint64_t(number));
    QVERIFY(encoded);
    const auto *data = reinterpret_cast<const unsigned char *>(encoded->constData());
    const auto header = parseFlacFrameHeader(data, std::size_t(encoded->size()));
    QVERIFY(header);
    // With this flag the coded number counts samples; without it, it would count frames.
    QVERIFY(header->variableBlockSize);
    QCOMPARE(qint64(header->number), number);
    QCOMPARE(header->blockSize, frames);
    QVERIFY(flacFrameIntact(data, std::size_t(encoded->size())));

    const Decoded decoded = decodeNative(first, *encoded);
    QVERIFY(decoded.ok);
    QCOMPARE(qint64(decoded.sampleNumber), number);
    QCOMPARE(int(decoded.blockSize), frames);
    QCOMPARE(decoded.samples, samples);

    // Numbered again (shorter or longer coded number), the frame still decodes, and our decoder agrees.
    const auto again = renumberFlacFrame(data, std::size_t(encoded->size()), 300);
    // 300 is coded in two bytes (0xC4 0xAC), so the header grows for the rows 0 and 127 and
    // shrinks for those from 2048 up. Both checksums must follow the change for libFLAC to accept
    // the frame.
    QVERIFY(again);
    const Decoded second = decodeNative(first, *again);
    QVERIFY(second.ok);
    QCOMPARE(second.sampleNumber, std::uint64_t(300));
    QCOMPARE(second.samples, samples);
    const auto ours = decodeFlacFrame(first, reinterpret_cast<const unsigned char *>(again->constData()),
                                      std::size_t(again->size()));
    QVERIFY(ours);
    QCOMPARE(*ours, samples);
}

// A frame whose header or body no longer matches its checksum is refused: renumbering must not bless it.
void TestFlacFrames::damagedFrameRefused_data()
{
    QTest::addColumn<int>("where"); // byte index; negative from the end
    // The fixed part of the header is four bytes, so index 4 is the coded number. The flip turns 5
    // into 4, still a valid number, so only the checksums give it away.
    QTest::newRow("in the coded number") << 4;
    // -1000 is a marker, not an offset: the test replaces it with the position found by parsing
    // the header.
    QTest::newRow("in the CRC-8") << -1000;
    QTest::newRow("in the body") << 40;
    QTest::newRow("in the CRC-16") << -1;
}

void TestFlacFrames::damagedFrameRefused()
{
    QFETCH(int, where);
    const QByteArray first = makeFirstPacket({});
    const std::vector<std::int32_t> samples = tone(1024, 2, 16);
    auto frame = encodeFlacFrame(infoOf(first), samples.data(), 1024, 5);
    QVERIFY(frame);
    const auto header = parseFlacFrameHeader(reinterpret_cast<const unsigned char *>(frame->constData()),
                                             std::size_t(frame->size()));
    QVERIFY(header);
    // The CRC-8 is the last byte of the header, hence headerBytes - 1; -1 gives the frame's last
    // byte, part of the CRC-16; 40 is used as it is, past the longest possible header.
    const qsizetype at = where == -1000 ? qsizetype(header->headerBytes) - 1 : where < 0 ? frame->size() + where : where;
    (*frame)[at] = char((*frame)[at] ^ 0x01);
    // Taken after the flip, because writing through the non-const operator may move the array's
    // data.
    const auto *data = reinterpret_cast<const unsigned char *>(frame->constData());
    QVERIFY(!flacFrameIntact(data, std::size_t(frame->size())));
    // Renumbering writes new checksums, so it has to check the old ones first; otherwise the
    // damage would become undetectable.
    QVERIFY(!renumberFlacFrame(data, std::size_t(frame->size()), 0));
    QVERIFY(!decodeFlacFrame(first, data, std::size_t(frame->size())));
}

void TestFlacFrames::firstPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("valid");
    FirstPacketFields ok;
    QTest::newRow("libFLAC's") << makeFirstPacket(ok) << true;
    QByteArray version2 = makeFirstPacket(ok);
    // Byte 5 is the mapping's major version, which is 1 in a good packet.
    version2[5] = 2;
    QTest::newRow("mapping version 2") << version2 << false;
    // One byte short of the full 51, so only the end of the MD5 is missing.
    QTest::newRow("cut short") << makeFirstPacket(ok).left(50) << false;
    FirstPacketFields noRate = ok;
    noRate.rate = 0;
    QTest::newRow("rate 0") << makeFirstPacket(noRate) << false;
    FirstPacketFields tiny = ok;
    tiny.maxBlock = 8;
    tiny.minBlock = 8;
    QTest::newRow("blocks under 16 samples") << makeFirstPacket(tiny) << false;
    QByteArray notInfo = makeFirstPacket(ok);
    // Offset 13 is the type byte of the first block; 4 is VORBIS_COMMENT.
    notInfo[13] = 4;
    QTest::newRow("first block not STREAMINFO") << notInfo << false;
}

void TestFlacFrames::firstPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, valid);
    const auto info = parseOggFlacFirstPacket(reinterpret_cast<const unsigned char *>(packet.constData()),
                                              std::size_t(packet.size()));
    QCOMPARE(info.has_value(), valid);
    // A refused packet has no fields to read.
    if (valid) {
        QCOMPARE(info->sampleRate, 44100);
        QCOMPARE(info->channels, 2);
        QCOMPARE(info->bitsPerSample, 16);
        QCOMPARE(info->totalSamples, 100000);
        QCOMPARE(info->headerPackets, 1);
    }
}

// Blocks: type, whether it is the input's last; the SEEKTABLE goes, the others keep their bytes, the last
// kept block carries the flag, and the first packet counts what is left (0 stays "unknown").
void TestFlacFrames::excerptHeaders_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<int>("count");
    QTest::newRow("comment, seek table last") << QList<int>{4, 3} << 2;
    QTest::newRow("comment, seek table, padding") << QList<int>{4, 3, 1} << 3;
    // With nothing kept, STREAMINFO is itself the last block and must gain the flag.
    QTest::newRow("seek table alone") << QList<int>{3} << 1;
    QTest::newRow("comment, picture, application") << QList<int>{4, 6, 2} << 3;
    QTest::newRow("count unknown") << QList<int>{4, 3, 6} << 0;
    // Two blocks follow but the input claims one; the result must count the blocks really kept,
    // not subtract from the claim.
    QTest::newRow("count short by one (libFLAC's added comment)") << QList<int>{4, 3} << 1;
}

void TestFlacFrames::excerptHeaders()
{
    QFETCH(QList<int>, types);
    QFETCH(int, count);
    FirstPacketFields fields;
    fields.count = count;
    std::vector<QByteArray> headers{makeFirstPacket(fields)};
    for (int i = 0; i < types.size(); ++i) {
        // Each body has its own length and letter (10 of 'a', 13 of 'b', 16 of 'c'), so blocks
        // that were swapped or cut would not compare equal.
        const QByteArray body(10 + 3 * i, char('a' + i));
        QByteArray block;
        block.append(char(types[i] | (i + 1 == types.size() ? 0x80 : 0)));
        block.append('\0').append('\0').append(char(body.size()));
        headers.push_back(block + body);
    }
    // Every value differs from what makeFirstPacket wrote, so a field left over from the input
    // fails the comparison.
    FlacExcerptFacts facts;
    facts.minBlockSize = 192;
    facts.maxBlockSize = 4608;
    facts.minFrameSize = 14;
    facts.maxFrameSize = 70000;
    facts.totalSamples = 123456789;
    facts.md5 = QByteArray("0123456789abcdef");
    const auto out = flacExcerptHeaders(headers, facts);
    QVERIFY(out);
    std::vector<QByteArray> kept;
    for (std::size_t i = 1; i < headers.size(); ++i)
        if (types[int(i) - 1] != 3)
            kept.push_back(headers[i]);
    QCOMPARE(out->size(), kept.size() + 1);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const QByteArray &block = (*out)[i + 1];
        // The first byte is compared in two parts, type and flag, because the flag may move to
        // another block when the seek table goes.
        QCOMPARE(block.mid(1), kept[i].mid(1));
        QCOMPARE(block.at(0) & 0x7F, kept[i].at(0) & 0x7F);
        QCOMPARE((block.at(0) & 0x80) != 0, i + 1 == kept.size());
    }
    const QByteArray &first = out->front();
    QCOMPARE((first.at(13) & 0x80) != 0, kept.empty());
    const auto info = parseOggFlacFirstPacket(reinterpret_cast<const unsigned char *>(first.constData()),
                                              std::size_t(first.size()));
    QVERIFY(info);
    QCOMPARE(info->headerPackets, count == 0 ? 0 : int(kept.size()));
    QCOMPARE(info->minBlockSize, 192);
    QCOMPARE(info->maxBlockSize, 4608);
    QCOMPARE(info->totalSamples, 123456789);
    QCOMPARE(info->sampleRate, 44100);
    QCOMPARE(info->channels, 2);
    QCOMPARE(info->bitsPerSample, 16);
    // STREAMINFO starts at 17; its frame size limits are three bytes each, big-endian, at 4 and 7.
    // 14 is 00 00 0e, and 70000 is 01 11 70, which needs the third byte.
    QCOMPARE(first.mid(17 + 4, 3), QByteArray("\x00\x00\x0e", 3));
    QCOMPARE(first.mid(17 + 7, 3), QByteArray("\x01\x11\x70", 3));
    QCOMPARE(first.mid(17 + 18, 16), facts.md5);
    // Unknown MD5: zero, never the input's.
    facts.md5.clear();
    QCOMPARE(flacExcerptHeaders(headers, facts)->front().mid(17 + 18, 16), QByteArray(16, '\0'));
    // Limits STREAMINFO cannot hold are refused.
    facts.minBlockSize = 8;
    // The same facts were accepted with a minimum of 192, so the refusal comes from the 8, below
    // the 16 that STREAMINFO allows.
    QVERIFY(!flacExcerptHeaders(headers, facts));
}

QTEST_GUILESS_MAIN(TestFlacFrames)
#include "tst_FlacFrames.moc"
