// Reading an excerpt back: a right excerpt passes (Vorbis, Opus, FLAC, Ogg Media, Theora), and damage done after the
// cut, through CutJob's seam, is caught and named (also sound changed under right checksums, which only decoding
// finds); Opus excerpts agree with their source's decode within the measured tolerance; the comment override gives tracks their tags; the levels of the decoded
// sound show where it is loud.

#include "GroupFiles.h"
#include "core/Texts.h"
#include "cut/CutJob.h"
#include "cut/OggInput.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/ShapedVorbis.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ogg/ogg.h>

#include <functional>
#include <optional>

namespace {
constexpr REFERENCE_TIME S = MediaTime::Second;
const int Serial = VorbisFixtureOptions().serialNumber;

struct Cut {
    bool complete = false;
    QString failure;
    VerifyResult verified;
};

Cut cutAndVerify(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
                 std::function<void(const QString &)> damage = {}, const CommentOverride &comments = {})
{
    Cut result;
    CutJob job(input, output, start, end);
    job.setCommentOverride(comments);
    job.setAfterComplete(std::move(damage));
    if (!job.build() || !job.run(nullptr)) {
        result.failure = job.failureMessage();
        return result;
    }
    for (int i = 0; i < 3000; ++i) {
        const CutJob::Event event = job.takeEvent(10);
        if (event == CutJob::Event::Failed) {
            result.failure = job.failureMessage();
            return result;
        }
        if (event == CutJob::Event::Complete) {
            result.complete = true;
            result.verified = job.verify();
            return result;
        }
    }
    result.failure = QStringLiteral("timed out");
    return result;
}

// The pages of a file as (offset, length).
QList<QPair<qsizetype, qsizetype>> pagesOf(const QByteArray &bytes)
{
    QList<QPair<qsizetype, qsizetype>> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_page page;
    qsizetype offset = 0;
    long r;
    while ((r = ogg_sync_pageseek(&sync, &page)) != 0) {
        if (r > 0)
            pages.append({offset, qsizetype(r)});
        offset += r > 0 ? r : -r;
    }
    ogg_sync_clear(&sync);
    return pages;
}

// Rewrites a file with `change` applied to the page at `index` (negative: from the end), its checksum set
// again when `reseal`.
void changePage(const QString &path, int index, bool reseal, const std::function<void(QByteArray &, qsizetype headerLength)> &change)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto pages = pagesOf(bytes);
    QVERIFY(pages.size() > 3);
    const auto [offset, length] = pages[index < 0 ? pages.size() + index : index];
    QByteArray page = bytes.mid(offset, length);
    const qsizetype headerLength = 27 + quint8(page[26]);
    change(page, headerLength);
    if (reseal) {
        ogg_page p;
        p.header = reinterpret_cast<unsigned char *>(page.data());
        p.header_len = long(headerLength);
        p.body = reinterpret_cast<unsigned char *>(page.data() + headerLength);
        p.body_len = long(page.size() - headerLength);
        ogg_page_checksum_set(&p);
    }
    bytes.replace(offset, length, page);
    file.resize(0);
    file.seek(0);
    file.write(bytes);
}
// The packets of an Ogg page as (offset in the page, length), from its lacing values; a packet continued from
// the page before is left out, one continued on the next is cut short at the page's end.
QList<QPair<qsizetype, qsizetype>> packetsOf(const QByteArray &page)
{
    QList<QPair<qsizetype, qsizetype>> packets;
    const int segments = quint8(page[26]);
    qsizetype at = 27 + segments;
    qsizetype length = 0;
    bool continued = (quint8(page[5]) & 0x01) != 0;
    for (int i = 0; i < segments; ++i) {
        const int lacing = quint8(page[27 + i]);
        length += lacing;
        if (lacing < 255 || i == segments - 1) {
            if (!continued)
                packets.append({at, length});
            continued = false;
            at += length;
            length = 0;
        }
    }
    return packets;
}

qint64 pageGranuleOf(const QByteArray &page)
{
    quint64 granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = granule << 8 | quint8(page[6 + i]);
    return qint64(granule);
}

// A FLAC frame header as far as the damage below needs it: its first sample (an excerpt's frames are numbered
// with the variable strategy), its block size and its length through the CRC-8. Nothing for anything else.
struct FrameHead {
    qint64 firstSample = 0;
    qint64 blockSize = 0;
    qsizetype bytes = 0;
};
std::optional<FrameHead> flacFrameHead(const QByteArray &page, qsizetype at, qsizetype size)
{
    const auto byte = [&](qsizetype i) { return i < size ? quint8(page[at + i]) : 0; };
    if (size < 10 || byte(0) != 0xFF || byte(1) != 0xF9)
        return std::nullopt;
    // The sample number, UTF-8 coded in up to 7 bytes.
    const int lead = byte(4);
    int extra = 0;
    while (extra < 6 && (lead & (0x80 >> extra)) && (lead & (0x40 >> extra)))
        ++extra;
    quint64 number = extra == 0 ? quint64(lead) : quint64(lead & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k)
        number = number << 6 | quint64(byte(4 + k) & 0x3F);
    qsizetype i = 5 + extra;
    const int sizeCode = byte(2) >> 4;
    const int rateCode = byte(2) & 0x0F;
    static const int sizes[] = {0, 192, 576, 1152, 2304, 4608, 0, 0, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
    qint64 block = sizes[sizeCode];
    if (sizeCode == 6)
        block = byte(i++) + 1;
    else if (sizeCode == 7)
        block = (byte(i) << 8 | byte(i + 1)) + 1, i += 2;
    if (rateCode == 12)
        i += 1;
    else if (rateCode == 13 || rateCode == 14)
        i += 2;
    return FrameHead{qint64(number), block, i + 1};
}

// FLAC's CRC-16 (x^16 + x^15 + x^2 + 1, MSB first) of a frame without its last two bytes.
quint16 flacFrameCrc(const char *data, qsizetype size)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint16(quint8(data[i]) << 8);
        for (int b = 0; b < 8; ++b)
            crc = quint16(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// Changes one byte of the audio packet of `path` that decodes to the sample `target` (the stream's granule
// numbering; `frameSamples` a packet; Opus: the one packet size of the fixture) and seals its page again, so
// that only decoding shows it: Opus's second byte (the first of the coded frame), FLAC's first warm-up sample
// (the frame's checksums set again). False when there is no such packet.
bool damageAudioPacket(const QString &path, bool flac, qint64 target, qint64 frameSamples)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    for (const auto &[offset, length] : pagesOf(bytes)) {
        QByteArray page = bytes.mid(offset, length);
        const qint64 granule = pageGranuleOf(page);
        const auto packets = packetsOf(page);
        if (granule < 0 || packets.isEmpty() || (quint8(page[5]) & 0x02) != 0)
            continue;
        // The page's last packet ends at its granule position; each packet before it one packet earlier.
        for (qsizetype k = 0; k < packets.size(); ++k) {
            const auto [at, size] = packets[k];
            if (flac) {
                const std::optional<FrameHead> head = flacFrameHead(page, at, size);
                if (!head || target < head->firstSample || target >= head->firstSample + head->blockSize)
                    continue;
                page[at + head->bytes + 1] = char(page[at + head->bytes + 1] ^ 0x01);
                const quint16 crc = flacFrameCrc(page.constData() + at, size - 2);
                page[at + size - 2] = char(crc >> 8);
                page[at + size - 1] = char(crc & 0xFF);
            } else {
                const qint64 end = granule - (packets.size() - 1 - k) * frameSamples;
                if (size < 3 || target < end - frameSamples || target >= end)
                    continue;
                page[at + size / 2] = char(page[at + size / 2] ^ 0x5a);
            }
            ogg_page p;
            p.header = reinterpret_cast<unsigned char *>(page.data());
            p.header_len = 27 + quint8(page[26]);
            p.body = reinterpret_cast<unsigned char *>(page.data()) + p.header_len;
            p.body_len = long(page.size()) - p.header_len;
            ogg_page_checksum_set(&p);
            bytes.replace(offset, length, page);
            file.resize(0);
            file.seek(0);
            return file.write(bytes) == bytes.size();
        }
    }
    return false;
}

} // namespace

class TestCutVerify : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rightExcerptsPass_data();
    void rightExcerptsPass();
    void audioExcerptsPass_data();
    void audioExcerptsPass();
    void damagedSoundIsNamed_data();
    void damagedSoundIsNamed();
    void opusPreSkipChanged_data();
    void opusPreSkipChanged();
    void theoraExcerpts_data();
    void theoraExcerpts();
    void damageIsNamed_data();
    void damageIsNamed();
    void damageFarIntoALongExcerpt_data();
    void damageFarIntoALongExcerpt();
    void commentOverride();
    void levels();
    void unusualInputs_data();
    void unusualInputs();
    void streamEndingEarly_data();
    void streamEndingEarly();

private:
    QString audioInput(const QString &name);
    QString earlyEndInput();

    QTemporaryDir m_dir;
    QString m_input; // 20 s, 44.1 kHz stereo, with tags
};

// The Opus and FLAC inputs of the tests, 6 s each, written on first use.
QString TestCutVerify::audioInput(const QString &name)
{
    const QString path = m_dir.filePath(name);
    if (QFile::exists(path))
        return path;
    QString error;
    bool written = false;
    const auto opus = [&](int channels, int bitrate) {
        OpusFixtureOptions options;
        options.bitrate = bitrate;
        return writeOpusFixture(path, channels, 6.0, options, nullptr, &error);
    };
    if (name == QLatin1String("opus-mono-24k.opus")) {
        written = opus(1, 24000);
    } else if (name == QLatin1String("opus-stereo-96k.opus")) {
        written = opus(2, 96000);
    } else if (name == QLatin1String("opus-5.1-256k.opus")) {
        written = opus(6, 256000);
    } else if (name == QLatin1String("flac-stereo.oga")) {
        written = writeOggFlacFixture(path, 44100, 2, 6.0, {}, nullptr, &error);
    } else if (name == QLatin1String("flac-mono-24bit-variable.oga")) {
        FlacFixtureOptions options;
        options.bitsPerSample = 24;
        options.variableBlockSizes = {1152, 4096, 576, 2304};
        written = writeOggFlacFixture(path, 48000, 1, 6.0, options, nullptr, &error);
    } else if (name == QLatin1String("flac-5.1-small-blocks.oga")) {
        FlacFixtureOptions options;
        options.blockSize = 192;
        written = writeOggFlacFixture(path, 96000, 6, 6.0, options, nullptr, &error);
    }
    if (!written)
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
    return written ? path : QString();
}

// Opus and FLAC excerpts at the file's start, in its middle and to beyond its end, and of 20 ms, pass: their
// length to the sample, and their first and last 100 ms decoded against the source's (FLAC bit for bit, also
// where the cut encoded a boundary frame again; Opus from 80 ms before, within the tolerance).
void TestCutVerify::audioExcerptsPass_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    const QStringList inputs{QStringLiteral("opus-mono-24k.opus"), QStringLiteral("opus-stereo-96k.opus"),
                             QStringLiteral("opus-5.1-256k.opus"), QStringLiteral("flac-stereo.oga"),
                             QStringLiteral("flac-mono-24bit-variable.oga"), QStringLiteral("flac-5.1-small-blocks.oga")};
    for (const QString &input : inputs) {
        QTest::addRow("%s, start", qPrintable(input)) << input << qint64(0) << qint64(S + 2345);
        QTest::addRow("%s, middle", qPrintable(input)) << input << qint64(2 * S + 1234) << qint64(4 * S + 98765);
        QTest::addRow("%s, to beyond the end", qPrintable(input)) << input << qint64(5 * S - 7777) << qint64(40 * S);
        QTest::addRow("%s, 20 ms", qPrintable(input)) << input << qint64(3 * S + 4321) << qint64(3 * S + 204321);
    }
}

void TestCutVerify::audioExcerptsPass()
{
    QFETCH(QString, input);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    const QString source = audioInput(input);
    QVERIFY(!source.isEmpty());
    const Cut cut = cutAndVerify(source, m_dir.filePath(QStringLiteral("audio-excerpt.oga")), start, end);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
}

// One byte changed inside an audio packet of the compared samples, with every checksum set again (the page's
// and, for FLAC, the frame's), is found only by decoding: the message names the stream and the end.
void TestCutVerify::damagedSoundIsNamed_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("serial");
    const int opus = OpusFixtureOptions().serialNumber;
    const int flac = FlacFixtureOptions().serialNumber;
    for (const bool atEnd : {false, true}) {
        const char *where = atEnd ? "last" : "first";
        QTest::addRow("opus mono, %s 100 ms", where) << QStringLiteral("opus-mono-24k.opus") << atEnd << opus;
        QTest::addRow("opus 5.1, %s 100 ms", where) << QStringLiteral("opus-5.1-256k.opus") << atEnd << opus;
        QTest::addRow("flac stereo, %s 100 ms", where) << QStringLiteral("flac-stereo.oga") << atEnd << flac;
        QTest::addRow("flac variable, %s 100 ms", where) << QStringLiteral("flac-mono-24bit-variable.oga") << atEnd << flac;
    }
}

void TestCutVerify::damagedSoundIsNamed()
{
    QFETCH(QString, input);
    QFETCH(bool, atEnd);
    QFETCH(int, serial);
    const QString source = audioInput(input);
    QVERIFY(!source.isEmpty());
    const bool flac = input.startsWith(QLatin1String("flac"));
    const QString output = m_dir.filePath(QStringLiteral("damaged-sound.oga"));
    const REFERENCE_TIME start = 2 * S + 1234;
    const REFERENCE_TIME end = 4 * S + 98765;
    const auto damage = [&](const QString &path) {
        // In the excerpt's own numbering: FLAC counts from 0, Opus from its first packet, the pre-skip before 0.
        const qint64 rate = input == QLatin1String("flac-stereo.oga") ? 44100 : 48000;
        const qint64 length = end * rate / S - start * rate / S;
        qint64 zero = 0;
        if (!flac) {
            OpusHeadFields head;
            QVERIFY(readOpusHeaders(path, &head));
            zero = head.preSkip;
        }
        // Inside the compared samples: 50 ms from the start; the last packet (FLAC: the last frame, whose first
        // sample is changed).
        const qint64 target = zero + (atEnd ? length - 1 : rate / 20);
        QVERIFY2(damageAudioPacket(path, flac, target, 960), qPrintable(path));
    };
    const Cut cut = cutAndVerify(source, output, start, end, damage);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QCOMPARE(cut.verified.mismatch,
             Texts::aboutFile(output, Texts::verifyFailed(Texts::verifySamples(serial, atEnd ? Texts::verifyEnd()
                                                                                          : Texts::verifyStart()))));
    QVERIFY(QFile::exists(output));
}

void TestCutVerify::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_input = m_dir.filePath(QStringLiteral("input.ogg"));
    VorbisFixtureOptions options;
    options.title = QStringLiteral("Whole");
    options.extraComments = {QStringLiteral("ARTIST=Someone")};
    QString error;
    QVERIFY2(writeVorbisFixture(m_input, 44100, 2, 20.0, options, &error), qPrintable(error));
}

void TestCutVerify::rightExcerptsPass_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::newRow("vorbis, middle") << QString() << qint64(3 * S + 1234) << qint64(11 * S + 98765);
    QTest::newRow("vorbis, from 0") << QString() << qint64(0) << qint64(S / 50);
    QTest::newRow("vorbis, to beyond the end") << QString() << qint64(17 * S) << qint64(40 * S);
    QTest::newRow("vorbis, inside one packet") << QString() << qint64(10 * S + 3'000) << qint64(10 * S + 6'000);
    QTest::newRow("vorbis, the last millisecond") << QString() << qint64(20 * S - S / 1000) << qint64(40 * S);
    QTest::newRow("ogm with video, vorbis and text") << QStringLiteral("xvid-vorbis-text.ogm") << qint64(3300 * 10'000) << qint64(6100 * 10'000);
    QTest::newRow("ogm pcm audio") << QStringLiteral("pcm-audio-only.ogm") << qint64(S / 2) << qint64(S);
    // Beside the 20 s stream, one of 5 s: in the range, ended inside it, and ended before it (the excerpt
    // keeps that stream's headers and no sound).
    QTest::newRow("two streams, both in the range") << QStringLiteral("two streams") << qint64(2 * S) << qint64(4 * S);
    QTest::newRow("two streams, the short one ends inside") << QStringLiteral("two streams") << qint64(4 * S) << qint64(9 * S);
    QTest::newRow("two streams, the short one ended before") << QStringLiteral("two streams") << qint64(12 * S) << qint64(15 * S);
}

void TestCutVerify::rightExcerptsPass()
{
    QFETCH(QString, input);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QString source = input.isEmpty() ? m_input : qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/") + input;
    if (input == QLatin1String("two streams")) {
        source = m_dir.filePath(QStringLiteral("two-streams.ogg"));
        if (!QFile::exists(source)) {
            VorbisFixtureOptions shortOpt;
            shortOpt.serialNumber = 2222;
            shortOpt.seed = 5;
            const QString shortStream = m_dir.filePath(QStringLiteral("short-stream.ogg"));
            QVERIFY(writeVorbisFixture(shortStream, 22050, 1, 5.0, shortOpt));
            QVERIFY(groupFiles(m_input, shortStream, source));
        }
    }
    const QString output = m_dir.filePath(QStringLiteral("right.ogg"));
    const Cut cut = cutAndVerify(source, output, start, end);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
}

// Theora pages store key frame and offset: the file's facts and the excerpt's times are read as the cut counts
// frames, so that a Theora file's duration is its last frame's start and a right excerpt passes, while a last
// page that claims frames beyond the range is caught.
// An Opus excerpt whose OpusHead pre-skip was changed by 1 ms (its page sealed again) starts 1 ms off: its
// length in the range's samples says so.
void TestCutVerify::opusPreSkipChanged_data()
{
    QTest::addColumn<int>("delta");
    QTest::newRow("1 ms shorter") << -48;
    QTest::newRow("1 ms longer") << 48;
}

void TestCutVerify::opusPreSkipChanged()
{
    QFETCH(int, delta);
    const QString source = audioInput(QStringLiteral("opus-stereo-96k.opus"));
    QVERIFY(!source.isEmpty());
    const REFERENCE_TIME start = 2 * S + 1234;
    const REFERENCE_TIME end = 4 * S + 98765;
    const auto damage = [delta](const QString &path) {
        changePage(path, 0, true, [delta](QByteArray &bytes, qsizetype headerLength) {
            const int preSkip = quint8(bytes[headerLength + 10]) | quint8(bytes[headerLength + 11]) << 8;
            bytes[headerLength + 10] = char((preSkip + delta) & 0xFF);
            bytes[headerLength + 11] = char((preSkip + delta) >> 8);
        });
    };
    const QString output = m_dir.filePath(QStringLiteral("pre-skip.opus"));
    const Cut cut = cutAndVerify(source, output, start, end, damage);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    const qint64 exact = end * 48000 / S - start * 48000 / S;
    QCOMPARE(cut.verified.mismatch,
             Texts::aboutFile(output, Texts::verifyFailed(Texts::verifyDuration(OpusFixtureOptions().serialNumber,
                                                                                Texts::cutSamples(exact - delta),
                                                                                Texts::cutSamples(exact)))));
}

void TestCutVerify::theoraExcerpts_data()
{
    QTest::addColumn<TheoraSound>("sound");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("lateLastPage");
    QTest::newRow("theora alone") << TheoraSound::None << qint64(1217 * 10'000) << qint64(3503 * 10'000) << false;
    QTest::newRow("theora alone, from 0") << TheoraSound::None << qint64(0) << qint64(S) << false;
    QTest::newRow("theora and vorbis") << TheoraSound::Vorbis << qint64(1217 * 10'000) << qint64(3503 * 10'000) << false;
    QTest::newRow("theora and opus") << TheoraSound::Opus << qint64(1217 * 10'000) << qint64(3503 * 10'000) << false;
    QTest::newRow("theora and flac") << TheoraSound::Flac << qint64(1217 * 10'000) << qint64(3503 * 10'000) << false;
    QTest::newRow("theora, last page 100 frames late") << TheoraSound::None << qint64(S) << qint64(2 * S) << true;
}

void TestCutVerify::theoraExcerpts()
{
    QFETCH(TheoraSound, sound);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(bool, lateLastPage);
    const QString source = m_dir.filePath(QStringLiteral("theora-%1.ogv").arg(int(sound)));
    TheoraFixtureInfo fixture;
    QString error;
    QVERIFY2(writeTheoraFixture(source, 4.0, {.sound = sound}, &fixture, &error), qPrintable(error));
    const std::optional<OggInputInfo> info = readOggInput(source, &error);
    QVERIFY2(info, qPrintable(error));
    const REFERENCE_TIME lastFrame = (fixture.frames - 1) * S / TheoraFixtureOptions().fps;
    if (sound == TheoraSound::None)
        QCOMPARE(info->duration, lastFrame);
    else
        QVERIFY2(info->duration >= lastFrame && info->duration <= 4 * S, qPrintable(FormatMediaTime(info->duration)));

    const QString output = m_dir.filePath(QStringLiteral("theora-excerpt.ogv"));
    TheoraStreamInfo theora;
    QVERIFY2(readTheoraStream(source, &theora, &error), qPrintable(error));
    const auto damage = [&](const QString &path) {
        if (!lateLastPage)
            return;
        // The last page's key frame 100 frames later, its checksum set again.
        changePage(path, -1, true, [&](QByteArray &bytes, qsizetype) {
            quint64 granule = 0;
            for (int i = 7; i >= 0; --i)
                granule = granule << 8 | quint8(bytes[6 + i]);
            granule += quint64(100) << theora.keyFrameGranuleShift;
            for (int i = 0; i < 8; ++i)
                bytes[6 + i] = char(granule >> (8 * i) & 0xff);
        });
    };
    const Cut cut = cutAndVerify(source, output, start, end, damage);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    if (!lateLastPage) {
        QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
        return;
    }
    QVERIFY(!cut.verified.ok());
    QVERIFY2(cut.verified.mismatch.contains(FormatMediaTime(end)), qPrintable(cut.verified.mismatch));
}

void TestCutVerify::damageIsNamed_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("reseal");
    QTest::addColumn<int>("byte"); // from the page's body start; -1: the header's flags; -2: the page is dropped
    QTest::addColumn<QString>("mismatch");
    QTest::newRow("a flipped byte in a data page") << 5 << false << 10 << QString();
    QTest::newRow("sound changed under a right checksum, at the end") << -1 << true << 20 << Texts::verifySamples(Serial, Texts::verifyEnd());
    QTest::newRow("sound changed under a right checksum, at the start") << 3 << true << 20 << Texts::verifySamples(Serial, Texts::verifyStart());
    QTest::newRow("end-of-stream flag cleared") << -1 << true << -1 << Texts::verifyNoEnd(Serial);
    QTest::newRow("a page missing") << 4 << false << -2 << Texts::verifyPageGap(Serial);
}

void TestCutVerify::damageIsNamed()
{
    QFETCH(int, page);
    QFETCH(bool, reseal);
    QFETCH(int, byte);
    QFETCH(QString, mismatch);
    const QString output = m_dir.filePath(QStringLiteral("damaged.ogg"));
    qint64 damagedAt = -1;
    const auto damage = [&](const QString &path) {
        if (byte == -2) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const auto pages = pagesOf(bytes);
            bytes.remove(pages[page].first, pages[page].second);
            file.resize(0);
            file.seek(0);
            file.write(bytes);
            return;
        }
        QFile probe(path);
        QVERIFY(probe.open(QIODevice::ReadOnly));
        damagedAt = pagesOf(probe.readAll())[page < 0 ? 0 : page].first;
        changePage(path, page, reseal, [byte](QByteArray &bytes, qsizetype headerLength) {
            if (byte == -1)
                bytes[5] = char(bytes[5] & ~0x04);
            else
                bytes[headerLength + byte] = char(bytes[headerLength + byte] ^ 0x5a);
        });
    };
    const Cut cut = cutAndVerify(m_input, output, 2 * S, 9 * S, damage);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY(!cut.verified.ok());
    const QString expected = mismatch.isEmpty() ? Texts::verifyBadPage(damagedAt) : mismatch;
    QCOMPARE(cut.verified.mismatch, Texts::aboutFile(output, Texts::verifyFailed(expected)));
    QVERIFY(QFile::exists(output)); // the file is kept
}

// A long excerpt's pages are read ahead in blocks after its first MB: damage far into it is found as early on.
void TestCutVerify::damageFarIntoALongExcerpt_data()
{
    QTest::addColumn<qint64>("at"); // the damaged page is the first that starts at or after this offset
    QTest::addColumn<bool>("drop"); // the page removed; else a byte of its body flipped
    QTest::newRow("a flipped byte 6 MB in") << qint64(6) * 1024 * 1024 << false;
    QTest::newRow("a flipped byte in the last page") << qint64(-1) << false;
    QTest::newRow("a page missing 7 MB in") << qint64(7) * 1024 * 1024 << true;
}

void TestCutVerify::damageFarIntoALongExcerpt()
{
    QFETCH(qint64, at);
    QFETCH(bool, drop);
    // Noise does not compress: about 10 MB of FLAC.
    const QString input = m_dir.filePath(QStringLiteral("long-noise.oga"));
    if (!QFile::exists(input)) {
        FlacFixtureOptions options;
        options.signal = FixtureSignal::Noise;
        QString error;
        QVERIFY2(writeOggFlacFixture(input, 44100, 2, 60.0, options, nullptr, &error), qPrintable(error));
    }
    const QString output = m_dir.filePath(QStringLiteral("long-damaged.oga"));
    qint64 damagedAt = -1;
    const auto damage = [&](const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 8 * 1024 * 1024);
        const auto pages = pagesOf(bytes);
        qsizetype index = pages.size() - 1;
        for (qsizetype i = 0; at >= 0 && i < pages.size(); ++i)
            if (pages[i].first >= at) {
                index = i;
                break;
            }
        const auto [offset, length] = pages[index];
        damagedAt = offset;
        if (drop)
            bytes.remove(offset, length);
        else
            bytes[offset + length - 5] = char(bytes[offset + length - 5] ^ 0x5a);
        file.resize(0);
        file.seek(0);
        file.write(bytes);
    };
    const Cut cut = cutAndVerify(input, output, 2 * S, 58 * S, damage);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(!cut.verified.ok());
    const QString expected = drop ? Texts::verifyPageGap(0x664C6163) : Texts::verifyBadPage(damagedAt);
    QCOMPARE(cut.verified.mismatch, Texts::aboutFile(output, Texts::verifyFailed(expected)));
}

void TestCutVerify::commentOverride()
{
    const QString output = m_dir.filePath(QStringLiteral("tagged.ogg"));
    CommentOverride comments;
    comments.set = {QStringLiteral("TITLE=Track"), QStringLiteral("TRACKNUMBER=3")};
    comments.remove = {QStringLiteral("artist")};
    const Cut cut = cutAndVerify(m_input, output, 1 * S, 4 * S, {}, comments);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
    QString vendor;
    QString sourceVendor;
    vorbisfileComments(m_input, &sourceVendor);
    QCOMPARE(vorbisfileComments(output, &vendor), QStringList({QStringLiteral("TITLE=Track"), QStringLiteral("TRACKNUMBER=3")}));
    QCOMPARE(vendor, sourceVendor);
    QString error;
    const std::optional<OggInputInfo> info = readOggInput(output, &error);
    QVERIFY2(info, qPrintable(error));
    QCOMPARE(info->streams.at(0).comments, vorbisfileComments(output));
    QCOMPARE(info->duration, 3 * S);
}

void TestCutVerify::levels()
{
    const QString shaped = m_dir.filePath(QStringLiteral("burst.ogg"));
    QString error;
    QVERIFY2(writeShapedVorbis(shaped, 48000, 1, 3.0, Shape::burst(48000, 1.0, 2.0, 0.5), 0.4f, &error), qPrintable(error));
    const auto levels = readVorbisLevels(shaped, 100 * MediaTime::Millisecond, &error);
    QVERIFY2(levels, qPrintable(error));
    QCOMPARE(int(levels->size()), 30);
    for (int i = 0; i < 30; ++i) {
        const bool loud = i >= 10 && i < 20;
        QVERIFY2(loud ? levels->at(i) > 0.3f : levels->at(i) < 0.01f, qPrintable(QString::number(i)));
    }
    const QString ogm = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/pcm-audio-only.ogm");
    QVERIFY(!readVorbisLevels(ogm, S, &error));
    QCOMPARE(error, Texts::silenceNeedsVorbis());
}

// Inputs the cut takes are read as it reads them: an ID3v2 tag before the Ogg data, a comment header of
// 20 MB, a first audio packet over several pages and a capture joined inside a packet. The facts are those
// of the file, and an excerpt from the start passes its verification.
void TestCutVerify::unusualInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("an ID3v2 tag before the Ogg data") << "id3";
    QTest::newRow("a 20 MB comment header") << "huge-comment";
    QTest::newRow("the first packet over several pages") << "first-packet-over-pages";
    QTest::newRow("a capture joined inside a packet") << "joined-mid-packet";
}

void TestCutVerify::unusualInputs()
{
    QFETCH(QString, kind);
#ifdef __SANITIZE_ADDRESS__
    // libogg grows a packet's buffer a page at a time: without the C library's cheap reallocation that is
    // minutes for 20 MB. The normal build runs this row.
    if (kind == QLatin1String("huge-comment"))
        QSKIP("a 20 MB header is too slow under AddressSanitizer");
#endif
    const QString input = m_dir.filePath(kind + QStringLiteral(".ogg"));
    VorbisFixtureOptions opt;
    opt.title = QStringLiteral("Unusual");
    int rate = 44100, channels = 2;
    if (kind == QLatin1String("huge-comment"))
        opt.extraComments = {QStringLiteral("COVERART=") + QString(20 * 1024 * 1024, QLatin1Char('A'))};
    if (kind == QLatin1String("first-packet-over-pages") || kind == QLatin1String("joined-mid-packet")) {
        opt.quality = 1.0f;
        opt.pageFillBytes = 300;
    }
    if (kind == QLatin1String("first-packet-over-pages"))
        rate = 96000, channels = 6;
    if (kind == QLatin1String("joined-mid-packet"))
        opt.granuleOffset = 1000000;
    const QString plain = m_dir.filePath(kind + QStringLiteral("-plain.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(plain, rate, channels, 2.0, opt, &error), qPrintable(error));
    QFile in(plain);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    in.close();
    if (kind == QLatin1String("joined-mid-packet")) {
        QVERIFY2(writeDamagedOgg(plain, kind, input, &error), qPrintable(error));
    } else {
        if (kind == QLatin1String("id3")) {
            // ID3v2.4 with a syncsafe size of 310 bytes of frames and padding.
            const QByteArray frames = QByteArray("TIT2\0\0\0\x06\0\0\x03Title", 16) + QByteArray(294, '\0');
            bytes = QByteArray("ID3\x04\0\0\0\0\x02\x36", 10) + frames + bytes;
        }
        QFile out(input);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    }
    const std::optional<OggInputInfo> info = readOggInput(input, &error);
    QVERIFY2(info, qPrintable(error));
    QCOMPARE(int(info->streams.size()), 1);
    QVERIFY(info->streams.front().comments.contains(QStringLiteral("TITLE=Unusual")));
    if (kind != QLatin1String("joined-mid-packet")) {
        const std::optional<OggInputInfo> reference = readOggInput(plain, &error);
        QVERIFY2(reference, qPrintable(error));
        QCOMPARE(info->duration, reference->duration);
    }
    const Cut cut = cutAndVerify(input, m_dir.filePath(kind + QStringLiteral("-excerpt.ogg")), 0, S);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
}

// A long stream with a second one that ends after 10 s of a 120 s file, written on first use.
QString TestCutVerify::earlyEndInput()
{
    const QString grouped = m_dir.filePath(QStringLiteral("early-end.ogg"));
    return QFile::exists(grouped) || writeStreamEndingEarly(grouped, 120.0, 44100) ? grouped : QString();
}

// A second stream that ends long before the file: excerpts before, across and after its end read back as right.
void TestCutVerify::streamEndingEarly_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("from the start, beyond its end") << 0.0 << 30.0;
    QTest::newRow("across its end") << 5.0 << 15.0;
    QTest::newRow("within it") << 2.0 << 6.5;
    QTest::newRow("long after its end") << 100.0 << 110.0;
}

void TestCutVerify::streamEndingEarly()
{
    QFETCH(double, from);
    QFETCH(double, to);
    const QString input = earlyEndInput();
    QVERIFY(!input.isEmpty());
    const Cut cut = cutAndVerify(input, m_dir.filePath(QStringLiteral("early-end-excerpt.ogg")), REFERENCE_TIME(from * S),
                                 REFERENCE_TIME(to * S));
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
}

QTEST_GUILESS_MAIN(TestCutVerify)
#include "tst_CutVerify.moc"
