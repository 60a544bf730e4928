// The cut of Ogg Theora files, alone and with Vorbis, Opus or FLAC sound, through the real cut graph: the excerpt
// starts on the last key frame at or before the selection's start and ends with the last frame starting before its
// end, its granule positions count the excerpt's own key frames under the source's convention, the sound starts at
// the key frame's time to the sample, a Skeleton is left out, and the outside tools accept the file.
//
// The Opus sound of the fixture is libopus's automatic mode at 48 kbit/s mono, which after the cut's pre-roll
// decodes (16 bits, as `opusdec --no-dither`) identically to the source's own decode of the range.

#include "CutTestSupport.h"
#include "SampleRange.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/OggPackets.h"
#include "fixtures/OpusFixture.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

Q_DECLARE_METATYPE(TheoraSound)

namespace {
REFERENCE_TIME ms(qint64 v)
{
    return v * MediaTime::Millisecond;
}

constexpr int Fps = 25;
constexpr double Seconds = 10.0;

std::vector<QByteArray> dataOf(const std::vector<OggPacketInfo> &packets, int headers)
{
    std::vector<QByteArray> out;
    for (std::size_t i = std::size_t(headers); i < packets.size(); ++i)
        out.push_back(packets[i].data);
    return out;
}

// The frame that starts at or before `t` (frames of 1/Fps s from 0).
qint64 frameAt(REFERENCE_TIME t)
{
    return qint64(t * Fps / MediaTime::Second);
}

// The number of frames that start before `t`.
qint64 framesBefore(REFERENCE_TIME t)
{
    return qint64((t * Fps + MediaTime::Second - 1) / MediaTime::Second);
}

// The pages of stream `serial` of `path` as a file of their own at `out`: libFLAC's Ogg decoder (and so
// `flac -t`) reads only the first stream of a file, here the pictures.
bool streamAlone(const QString &path, int serial, const QString &out)
{
    std::vector<OggPageInfo> pages;
    if (!readOggPages(path, &pages))
        return false;
    const QByteArray bytes = readWholeFile(path);
    QByteArray alone;
    for (const OggPageInfo &page : pages)
        if (page.serialNumber == serial)
            alone += bytes.mid(page.offsetBytes, page.sizeBytes);
    return !alone.isEmpty() && writeWholeFile(out, alone);
}

// Packet `index` of stream `serial`; empty when the stream has fewer.
QByteArray streamPacket(const std::vector<OggPacketInfo> &packets, int serial, std::size_t index)
{
    const std::vector<OggPacketInfo> stream = oggStreamPackets(packets, serial);
    return index < stream.size() ? stream[index].data : QByteArray();
}
} // namespace

class TestCutTheora : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void excerpt_data();
    void excerpt();
    void excerptOfExcerpt_data();
    void excerptOfExcerpt();
    void twoPictureStreams();

private:
    struct Source {
        QString path;
        TheoraFixtureInfo info;
    };
    const Source *source(TheoraSound sound, bool fromZero, int keyInterval, bool skeleton, int channels = 1);
    // Checks the excerpt of [start, end) of `input`, which must start on frame `keyFrame` of the input.
    void check(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
               qint64 keyFrame);
    // The sound of the excerpt, from `keyTime` to `end` of the input's.
    void checkOpus(const QString &input, const QString &output, REFERENCE_TIME keyTime, REFERENCE_TIME end,
                   int serial);
    void checkFlac(const QString &input, const QString &output, REFERENCE_TIME keyTime, REFERENCE_TIME end,
                   int serial);

    QTemporaryDir m_dir;
    std::map<QString, Source> m_sources;
};

void TestCutTheora::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Each fixture is written once, on first use.
const TestCutTheora::Source *TestCutTheora::source(TheoraSound sound, bool fromZero, int keyInterval, bool skeleton,
                                                   int channels)
{
    const QString name = QStringLiteral("s%1-z%2-k%3-sk%4-c%5.ogv")
                             .arg(int(sound))
                             .arg(fromZero)
                             .arg(keyInterval)
                             .arg(skeleton)
                             .arg(channels);
    auto it = m_sources.find(name);
    if (it != m_sources.end())
        return &it->second;
    TheoraFixtureOptions opt;
    opt.fps = Fps;
    opt.sound = sound;
    opt.frameNumbersFromZero = fromZero;
    opt.keyInterval = keyInterval;
    opt.skeleton = skeleton;
    opt.soundChannels = channels;
    opt.soundRate = channels == 2 ? 48000 : 44100;
    Source s;
    s.path = m_dir.filePath(name);
    QString error;
    if (!writeTheoraFixture(s.path, Seconds, opt, &s.info, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return &m_sources.emplace(name, s).first->second;
}

void TestCutTheora::check(const QString &input, const QString &output, REFERENCE_TIME start, REFERENCE_TIME end,
                          qint64 keyFrame)
{
    const CutOutcome outcome = runCut(input, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.finalPosition, end);

    TheoraStreamInfo a, b;
    QString error;
    QVERIFY2(readTheoraStream(input, &a, &error), qPrintable(error));
    QVERIFY2(readTheoraStream(output, &b, &error), qPrintable(error));
    // The expected key frame is one, and the last at or before the start.
    QVERIFY(std::binary_search(a.keyFrames.begin(), a.keyFrames.end(), keyFrame));
    QVERIFY(keyFrame <= frameAt(start));
    QVERIFY(std::none_of(a.keyFrames.begin(), a.keyFrames.end(),
                         [&](qint64 k) { return k > keyFrame && k <= frameAt(start); }));
    const qint64 last = std::min(a.frames, framesBefore(end)) - 1;

    // The excerpt's frames are the source's [keyFrame, last], numbered from 0 under the source's convention.
    QCOMPARE(b.serialNumber, a.serialNumber);
    QCOMPARE(b.versionRevision, a.versionRevision);
    QCOMPARE(b.keyFrameGranuleShift, a.keyFrameGranuleShift);
    QCOMPARE(b.firstFrameNumber, 0);
    QVERIFY2(b.granuleProblem.isEmpty(), qPrintable(b.granuleProblem));
    QCOMPARE(b.frames, last - keyFrame + 1);
    std::vector<qint64> keys;
    for (qint64 k : a.keyFrames)
        if (k >= keyFrame && k <= last)
            keys.push_back(k - keyFrame);
    QCOMPARE(b.keyFrames, keys);

    std::vector<OggPacketInfo> in, out;
    QVERIFY(readOggPackets(input, &in, &error));
    QVERIFY(readOggPackets(output, &out, &error));
    const std::vector<OggPacketInfo> theoraIn = oggStreamPackets(in, a.serialNumber);
    const std::vector<OggPacketInfo> theoraOut = oggStreamPackets(out, a.serialNumber);
    const std::vector<QByteArray> inData = dataOf(theoraIn, 3);
    QCOMPARE(dataOf(theoraOut, 3),
             std::vector<QByteArray>(inData.begin() + keyFrame, inData.begin() + last + 1));
    for (int h = 0; h < 3; ++h)
        QCOMPARE(theoraOut[std::size_t(h)].data, theoraIn[std::size_t(h)].data);
    QVERIFY(theoraOut.back().eos);

    // Every stream but a Skeleton is kept, in order, with its headers; the sound is the source's from the key
    // frame's time to the end, to the sample.
    std::vector<int> serialsIn, serialsOut;
    bool vorbis = false;
    int opusSerial = -1, flacSerial = -1;
    for (const OggPacketInfo &p : in)
        if (p.bos && !p.data.startsWith("fishead")) {
            serialsIn.push_back(p.serialNumber);
            vorbis |= p.data.startsWith("\x01vorbis");
            if (p.data.startsWith("OpusHead"))
                opusSerial = p.serialNumber;
            if (p.data.startsWith("\x7f" "FLAC"))
                flacSerial = p.serialNumber;
        }
    for (const OggPacketInfo &p : out)
        if (p.bos)
            serialsOut.push_back(p.serialNumber);
    QCOMPARE(serialsOut, serialsIn);
    if (vorbis) {
        int rate = 0, channels = 0;
        const std::vector<float> whole = decodeWithVorbisfile(input, &rate, &channels, &error);
        QVERIFY2(!whole.empty(), qPrintable(error));
        const std::vector<float> excerpt = decodeWithVorbisfile(output, nullptr, nullptr, &error);
        QVERIFY2(!excerpt.empty(), qPrintable(error));
        const REFERENCE_TIME keyTime = keyFrame * MediaTime::Second / Fps;
        const qint64 s0 = sampleAt(keyTime, rate);
        const qint64 s1 = std::min<qint64>(sampleAt(end, rate), qint64(whole.size()) / channels);
        QCOMPARE(qint64(excerpt.size()), (s1 - s0) * channels);
        QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * channels));
    }
    const REFERENCE_TIME keyTime = keyFrame * MediaTime::Second / Fps;
    if (opusSerial != -1) {
        checkOpus(input, output, keyTime, end, opusSerial);
        if (QTest::currentTestFailed())
            return;
    }
    if (flacSerial != -1) {
        checkFlac(input, output, keyTime, end, flacSerial);
        if (QTest::currentTestFailed())
            return;
    }

    const QString problems = oggzValidateProblems(output) + ogginfoProblems(output) + ffprobeProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Exactly floor(end * 48000) - floor(keyTime * 48000) samples of the source's output (or up to its end), lined
// up with the source's decode and identical to it; the headers kept but for OpusHead's pre-skip.
void TestCutTheora::checkOpus(const QString &input, const QString &output, REFERENCE_TIME keyTime,
                              REFERENCE_TIME end, int serial)
{
    QString error;
    int channels = 0;
    const std::vector<qint16> whole = decodeWithOpusfile16(input, &channels, &error);
    QVERIFY2(!whole.empty(), qPrintable(error));
    int outChannels = 0;
    const std::vector<qint16> excerpt = decodeWithOpusfile16(output, &outChannels, &error);
    QVERIFY2(!excerpt.empty(), qPrintable(error));
    QCOMPARE(outChannels, channels);
    const qint64 frames = qint64(whole.size()) / channels;
    QCOMPARE(opusfilePcmTotal(input), frames);
    const qint64 s0 = sampleAt(keyTime, 48000);
    const qint64 s1 = std::min(sampleAt(end, 48000), frames);
    QCOMPARE(opusfilePcmTotal(output), s1 - s0);
    QCOMPARE(qint64(excerpt.size()) / channels, s1 - s0);
    const std::vector<qint16> range(whole.begin() + s0 * channels, whole.begin() + s1 * channels);
    QVERIFY2(excerpt == range,
             qPrintable(QStringLiteral("%1 dB in the first 20 ms, %2 dB over the excerpt")
                            .arg(snrDb(range, excerpt, channels, 0, std::min<qint64>(960, s1 - s0)))
                            .arg(snrDb(range, excerpt, channels, 0, s1 - s0))));
    // The samples line up: a sample earlier or later the source's decode differs (a tone's decode is not
    // constant from sample to sample).
    for (const qint64 shift : {-2, -1, 1, 2})
        if (s0 + shift >= 0 && s1 + shift <= frames && s1 - s0 > 960) {
            const std::vector<qint16> shifted(whole.begin() + (s0 + shift) * channels,
                                              whole.begin() + (s1 + shift) * channels);
            QVERIFY2(shifted != excerpt, qPrintable(QString::number(shift)));
        }

    std::vector<OggPacketInfo> in, out;
    QVERIFY(readOggPackets(input, &in, &error));
    QVERIFY(readOggPackets(output, &out, &error));
    const QByteArray headIn = streamPacket(in, serial, 0), headOut = streamPacket(out, serial, 0);
    QCOMPARE(streamPacket(out, serial, 1), streamPacket(in, serial, 1));
    QCOMPARE(headOut.size(), headIn.size());
    QCOMPARE(headOut.left(10), headIn.left(10));
    QCOMPARE(headOut.mid(12), headIn.mid(12));

    const QString problems = opusinfoProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The source's samples from floor(keyTime * rate) to floor(end * rate), bit for bit, with the excerpt's own
// STREAMINFO total and MD5 (libFLAC checks the MD5 as it decodes), judged on the FLAC stream alone.
void TestCutTheora::checkFlac(const QString &input, const QString &output, REFERENCE_TIME keyTime,
                              REFERENCE_TIME end, int serial)
{
    const QString inAlone = output + QStringLiteral(".in.oga");
    const QString outAlone = output + QStringLiteral(".out.oga");
    QVERIFY(streamAlone(input, serial, inAlone));
    QVERIFY(streamAlone(output, serial, outAlone));
    FlacDecoded whole, excerpt;
    QString error;
    QVERIFY2(decodeWithLibFlac(inAlone, &whole, &error), qPrintable(error));
    QVERIFY2(decodeWithLibFlac(outAlone, &excerpt, &error), qPrintable(error));
    QCOMPARE(excerpt.sampleRate, whole.sampleRate);
    QCOMPARE(excerpt.channels, whole.channels);
    QCOMPARE(excerpt.bitsPerSample, whole.bitsPerSample);
    const int channels = whole.channels;
    const qint64 s0 = sampleAt(keyTime, whole.sampleRate);
    const qint64 s1 = std::min(sampleAt(end, whole.sampleRate), qint64(whole.samples.size()) / channels);
    QCOMPARE(qint64(excerpt.samples.size()) / channels, s1 - s0);
    QCOMPARE(excerpt.totalSamples, s1 - s0);
    QVERIFY(excerpt.md5 != QByteArray(16, '\0') || s1 == s0);
    QVERIFY(std::equal(excerpt.samples.begin(), excerpt.samples.end(), whole.samples.begin() + s0 * channels));
    const QString problems = flacTestProblems(outAlone);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCutTheora::excerpt_data()
{
    QTest::addColumn<TheoraSound>("sound");
    QTest::addColumn<bool>("fromZero"); // bitstream 3.2.0: frames counted from 0 (else 3.2.1, from 1)
    QTest::addColumn<int>("keyInterval");
    QTest::addColumn<bool>("skeleton");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<qint64>("keyFrame"); // the first frame of the excerpt, in the source

    const TheoraSound none = TheoraSound::None;
    const TheoraSound vorbis = TheoraSound::Vorbis;
    const TheoraSound opus = TheoraSound::Opus;
    const TheoraSound flac = TheoraSound::Flac;
    // 25 fps: frame n starts at 40n ms. 3217 ms is in frame 80; with a key frame every 12 that is 72.
    QTest::newRow("3.2.1, odd milliseconds") << none << false << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("3.2.0, odd milliseconds") << none << true << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("3.2.1, every frame a key frame") << none << false << 1 << false << 1 << 3217LL << 6503LL << 80LL;
    QTest::newRow("3.2.0, every frame a key frame") << none << true << 1 << false << 1 << 3217LL << 6503LL << 80LL;
    // 100 frames apart need a granule shift of 7: offsets up to 99.
    QTest::newRow("3.2.1, key frames 100 apart") << none << false << 100 << false << 1 << 7777LL << 9111LL << 100LL;
    QTest::newRow("3.2.0, key frames 100 apart") << none << true << 100 << false << 1 << 3999LL << 4001LL << 0LL;
    QTest::newRow("the very start") << none << false << 12 << false << 1 << 0LL << 1000LL << 0LL;
    QTest::newRow("to the file's end") << none << false << 12 << false << 1 << 8123LL << 10000LL << 192LL;
    QTest::newRow("shorter than a frame") << none << false << 12 << false << 1 << 5001LL << 5021LL << 120LL;
    QTest::newRow("on a key frame") << none << false << 12 << false << 1 << 4800LL << 5600LL << 120LL;
    QTest::newRow("just before a key frame") << none << true << 12 << false << 1 << 4799LL << 5600LL << 108LL;

    QTest::newRow("Vorbis, 3.2.1, odd milliseconds") << vorbis << false << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("Vorbis, 3.2.0, odd milliseconds") << vorbis << true << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("Vorbis stereo 48 kHz, key frames 100 apart")
        << vorbis << false << 100 << false << 2 << 6163LL << 8519LL << 100LL;
    QTest::newRow("Vorbis, the very start") << vorbis << false << 12 << false << 1 << 0LL << 777LL << 0LL;
    QTest::newRow("Vorbis, to the file's end") << vorbis << true << 12 << false << 1 << 8123LL << 10000LL << 192LL;
    QTest::newRow("Vorbis, shorter than a frame") << vorbis << false << 12 << false << 1 << 5001LL << 5021LL << 120LL;
    QTest::newRow("Vorbis, every frame a key frame") << vorbis << false << 1 << false << 1 << 2345LL << 2371LL << 58LL;
    QTest::newRow("Vorbis and Skeleton, 3.2.1") << vorbis << false << 12 << true << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("Vorbis and Skeleton, 3.2.0") << vorbis << true << 12 << true << 1 << 9001LL << 10000LL << 216LL;
    QTest::newRow("Skeleton, no sound") << none << false << 12 << true << 1 << 1234LL << 2345LL << 24LL;

    // Opus: one second of pre-roll before the key frame's time, the pre-skip rewritten so that the sound starts
    // there.
    QTest::newRow("Opus, 3.2.1, odd milliseconds") << opus << false << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("Opus, 3.2.0, odd milliseconds") << opus << true << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("Opus stereo, key frames 100 apart") << opus << false << 100 << false << 2 << 6163LL << 8519LL
                                                       << 100LL;
    QTest::newRow("Opus, pre-roll from the stream's start") << opus << false << 12 << false << 1 << 555LL << 1777LL
                                                            << 12LL;
    QTest::newRow("Opus, the very start") << opus << false << 12 << false << 1 << 0LL << 777LL << 0LL;
    QTest::newRow("Opus, to the file's end") << opus << true << 12 << false << 1 << 8123LL << 10000LL << 192LL;
    QTest::newRow("Opus, shorter than a frame") << opus << false << 12 << false << 1 << 5001LL << 5021LL << 120LL;
    QTest::newRow("Opus, every frame a key frame") << opus << false << 1 << false << 1 << 2345LL << 2371LL << 58LL;
    QTest::newRow("Opus and Skeleton") << opus << false << 12 << true << 1 << 4321LL << 7654LL << 108LL;
    // FLAC: the frames around the key frame's time and the end decoded and encoded again.
    QTest::newRow("FLAC, 3.2.1, odd milliseconds") << flac << false << 12 << false << 1 << 3217LL << 6503LL << 72LL;
    QTest::newRow("FLAC stereo 48 kHz, 3.2.0") << flac << true << 12 << false << 2 << 6163LL << 8519LL << 144LL;
    QTest::newRow("FLAC, the very start") << flac << false << 12 << false << 1 << 0LL << 777LL << 0LL;
    QTest::newRow("FLAC, to the file's end") << flac << false << 12 << false << 1 << 8123LL << 10000LL << 192LL;
    QTest::newRow("FLAC, shorter than a frame") << flac << false << 12 << false << 1 << 5001LL << 5021LL << 120LL;
}

void TestCutTheora::excerpt()
{
    QFETCH(TheoraSound, sound);
    QFETCH(bool, fromZero);
    QFETCH(int, keyInterval);
    QFETCH(bool, skeleton);
    QFETCH(int, channels);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(qint64, keyFrame);
    const Source *s = source(sound, fromZero, keyInterval, skeleton, channels);
    QVERIFY(s);
    const QString output = m_dir.filePath(QStringLiteral("%1.ogv").arg(QString::fromLatin1(QTest::currentDataTag()))
                                              .replace(QLatin1Char(' '), QLatin1Char('_')));
    check(s->path, output, ms(startMs), ms(endMs), keyFrame);
}

// An excerpt is an input like any other: cut again, it starts on its own key frames.
void TestCutTheora::excerptOfExcerpt_data()
{
    QTest::addColumn<TheoraSound>("sound");
    QTest::addColumn<bool>("fromZero");
    QTest::addColumn<qint64>("firstStartMs");
    QTest::addColumn<qint64>("firstEndMs");
    QTest::addColumn<qint64>("firstKey");
    QTest::addColumn<qint64>("secondStartMs"); // in the first excerpt's time
    QTest::addColumn<qint64>("secondEndMs");
    QTest::addColumn<qint64>("secondKey");     // in the first excerpt's frames (its key frames: 0, 12, 24, ...)

    QTest::newRow("Theora 3.2.1") << TheoraSound::None << false << 2111LL << 7999LL << 48LL << 1333LL << 2222LL
                                  << 24LL;
    QTest::newRow("Theora 3.2.0 and Vorbis") << TheoraSound::Vorbis << true << 2111LL << 7999LL << 48LL << 1333LL
                                             << 2222LL << 24LL;
    QTest::newRow("Vorbis, the rest of the first") << TheoraSound::Vorbis << false << 5555LL << 9000LL << 132LL
                                                   << 2001LL << 3720LL << 48LL;
    QTest::newRow("Opus") << TheoraSound::Opus << false << 2111LL << 7999LL << 48LL << 1333LL << 2222LL << 24LL;
    QTest::newRow("FLAC") << TheoraSound::Flac << true << 2111LL << 7999LL << 48LL << 1333LL << 4000LL << 24LL;
}

void TestCutTheora::excerptOfExcerpt()
{
    QFETCH(TheoraSound, sound);
    QFETCH(bool, fromZero);
    QFETCH(qint64, firstStartMs);
    QFETCH(qint64, firstEndMs);
    QFETCH(qint64, firstKey);
    QFETCH(qint64, secondStartMs);
    QFETCH(qint64, secondEndMs);
    QFETCH(qint64, secondKey);
    const Source *s = source(sound, fromZero, 12, false);
    QVERIFY(s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString first = m_dir.filePath(tag + QStringLiteral("-1.ogv"));
    const QString second = m_dir.filePath(tag + QStringLiteral("-2.ogv"));
    check(s->path, first, ms(firstStartMs), ms(firstEndMs), firstKey);
    if (QTest::currentTestFailed())
        return;
    check(first, second, ms(secondStartMs), ms(secondEndMs), secondKey);
}

// Two Theora streams with key frames 12 and 20 frames apart: the excerpt starts at the earlier of their last key
// frames at or before the start (frame 72 of the first, at 2.88 s), and each stream still starts on its own key
// frame (frame 80 of the second, 8 frames into the excerpt).
void TestCutTheora::twoPictureStreams()
{
    const Source *a = source(TheoraSound::None, false, 12, false);
    QVERIFY(a);
    const QString b = m_dir.filePath(QStringLiteral("keys-20.ogv"));
    TheoraFixtureOptions opt;
    opt.keyInterval = 20;
    opt.serialOffset = 0x7500;
    QString error;
    QVERIFY2(writeTheoraFixture(b, Seconds, opt, nullptr, &error), qPrintable(error));
    const QString both = m_dir.filePath(QStringLiteral("two-pictures.ogv"));
    const ToolResult mux = runTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-i"), a->path, QStringLiteral("-i"), b, QStringLiteral("-map"),
                                    QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:v"),
                                    QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-serial_offset"),
                                    QStringLiteral("900"), both});
    QVERIFY2(mux.available && mux.exitCode == 0, qPrintable(mux.output));
    const QString output = m_dir.filePath(QStringLiteral("two-pictures-excerpt.ogv"));
    const CutOutcome outcome = runCut(both, output, ms(3217), ms(6503));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));

    std::vector<OggPacketInfo> in, out;
    QVERIFY(readOggPackets(both, &in, &error));
    QVERIFY(readOggPackets(output, &out, &error));
    std::vector<int> serials;
    for (const OggPacketInfo &p : in)
        if (p.bos)
            serials.push_back(p.serialNumber);
    QCOMPARE(serials.size(), std::size_t(2));
    TheoraStreamInfo shapes[2];
    QVERIFY(readTheoraStream(a->path, &shapes[0]));
    QVERIFY(readTheoraStream(b, &shapes[1]));
    const qint64 firstFrame[2] = {72, 80};
    const qint64 outputFrame[2] = {0, 8};
    const qint64 last = framesBefore(ms(6503)) - 1;
    for (int s = 0; s < 2; ++s) {
        const std::vector<OggPacketInfo> x = oggStreamPackets(in, serials[std::size_t(s)]);
        const std::vector<OggPacketInfo> y = oggStreamPackets(out, serials[std::size_t(s)]);
        const std::vector<QByteArray> inData = dataOf(x, 3);
        QCOMPARE(dataOf(y, 3), std::vector<QByteArray>(inData.begin() + firstFrame[s], inData.begin() + last + 1));
        for (std::size_t i = 3; i < y.size(); ++i)
            if (y[i].lastOnPage)
                QCOMPARE(theoraGranuleFrame(y[i].pageGranulePos, shapes[s].keyFrameGranuleShift,
                                            shapes[s].versionRevision),
                         outputFrame[s] + qint64(i - 3));
    }
    const QString problems = oggzValidateProblems(output) + ogginfoProblems(output) + ffprobeProblems(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestCutTheora)
#include "tst_cut_theora.moc"
