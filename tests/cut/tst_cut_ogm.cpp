// The cut of Ogg Media files (made by ogmmerge) through the real cut graph: the excerpt starts at the last
// key frame at or before the selection's start, every stream starts at that time and is kept with its
// serial and headers, each ends where it should, and the independent tools accept and play it.

#include "CutTestSupport.h"
#include "fixtures/ExternalChecks.h"
#include "fixtures/VorbisFixture.h"
#include "OggTestPackets.h"

#include <QDir>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <optional>

namespace {
REFERENCE_TIME ms(qint64 v)
{
    return v * MediaTime::Millisecond;
}

std::int64_t readLe64(const QByteArray &p, int at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p.at(at + i));
    return std::int64_t(v);
}

// OGM stream header: time_unit and samples_per_unit.
void ogmTiming(const TestStream &s, std::int64_t *timeUnit, std::int64_t *samplesPerUnit)
{
    const QByteArray &h = s.packets.front().data;
    *timeUnit = readLe64(h, 17);
    *samplesPerUnit = readLe64(h, 25);
}

int headerCount(const TestStream &s)
{
    if (s.kind() == "vorbis")
        return 3;
    int n = 0;
    while (n < int(s.packets.size()) && !s.packets[n].data.isEmpty() && (s.packets[n].data.at(0) & 1))
        ++n;
    return n;
}

std::vector<QByteArray> bytesOf(const std::vector<const TestPacket *> &packets, std::size_t from, std::size_t to)
{
    std::vector<QByteArray> out;
    for (std::size_t i = from; i < to && i < packets.size(); ++i)
        out.push_back(packets[i]->data);
    return out;
}

bool playsInGStreamer(const QString &file)
{
    const ToolResult r = runTool(QStringLiteral("gst-launch-1.0"),
                                 {QStringLiteral("-q"), QStringLiteral("playbin"),
                                  QStringLiteral("uri=") + QUrl::fromLocalFile(file).toString(),
                                  // Video and audio only: with a subtitle stream playbin runs in real time.
                                  QStringLiteral("flags=3"),
                                  QStringLiteral("video-sink=fakesink"), QStringLiteral("audio-sink=fakesink")});
    return r.available && r.exitCode == 0;
}
} // namespace

class TestCutOgm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void excerpt_data();
    void excerpt();
    void generated_data();
    void generated();

private:
    QString make(const QString &name);
    QTemporaryDir m_dir;
    std::map<QString, QString> m_made;
    QString m_samples;
};

void TestCutOgm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_samples = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm");
    QVERIFY2(QFile::exists(m_samples + QStringLiteral("/xvid-vorbis-text.ogm")), qPrintable(m_samples));
}

void TestCutOgm::excerpt_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<qint64>("expectedStartMs"); // the key frame's time; the selection's start without video

    QTest::newRow("vorbis+text, from 3.3 s: key frame at 2 s") << "xvid-vorbis-text.ogm" << 3300LL << 6100LL << 2000LL;
    QTest::newRow("vorbis+text, the whole file") << "xvid-vorbis-text.ogm" << 0LL << 8000LL << 0LL;
    QTest::newRow("vorbis+text, start on a key frame") << "xvid-vorbis-text.ogm" << 4000LL << 5017LL << 4000LL;
    QTest::newRow("vorbis+text, just before a key frame") << "xvid-vorbis-text.ogm" << 1999LL << 2503LL << 0LL;
    QTest::newRow("vorbis+text, to the end") << "xvid-vorbis-text.ogm" << 7501LL << 8000LL << 6000LL;
    QTest::newRow("vorbis+text, the first 30 ms: the cue is stored after them") << "xvid-vorbis-text.ogm" << 0LL << 30LL << 0LL;
    QTest::newRow("vorbis+text, no cue in range") << "xvid-vorbis-text.ogm" << 4750LL << 4950LL << 4000LL;
    QTest::newRow("mp3, from 3.3 s") << "xvid-mp3.ogm" << 3300LL << 6100LL << 2000LL;
    QTest::newRow("mp3, the end") << "xvid-mp3.ogm" << 6543LL << 7999LL << 6000LL;
    QTest::newRow("ac3, middle") << "xvid-ac3.ogm" << 2500LL << 3517LL << 2000LL;
    QTest::newRow("pcm, no video: the selection's start") << "pcm-audio-only.ogm" << 3300LL << 6100LL << 3300LL;
    QTest::newRow("pcm, the whole file") << "pcm-audio-only.ogm" << 0LL << 8000LL << 0LL;
}

void TestCutOgm::excerpt()
{
    QFETCH(QString, sample);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(qint64, expectedStartMs);
    const QString input = m_samples + QLatin1Char('/') + sample;
    const QString output = m_dir.filePath(QStringLiteral("%1-%2-%3.ogm").arg(sample).arg(startMs).arg(endMs));
    const CutOutcome outcome = runCut(input, output, ms(startMs), ms(endMs));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(outcome.finalPosition, ms(endMs));

    std::vector<TestStream> in, out;
    QVERIFY(readTestStreams(input, &in));
    QVERIFY(readTestStreams(output, &out));
    // Every stream is kept, in order, with its serial and its headers; each ends with an EOS page.
    QCOMPARE(out.size(), in.size());
    const REFERENCE_TIME t = ms(expectedStartMs);
    const REFERENCE_TIME end = ms(endMs);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const TestStream &a = in[i];
        const TestStream &b = out[i];
        QCOMPARE(b.serial, a.serial);
        QCOMPARE(b.kind(), a.kind());
        QVERIFY(b.eos);
        const int headers = headerCount(a);
        QCOMPARE(headerCount(b), headers);
        for (int h = 0; h < headers; ++h)
            QCOMPARE(b.packets[h].data, a.packets[h].data);

        const auto inData = a.dataPackets();
        const auto outData = b.dataPackets();
        const QByteArray kind = a.kind();
        if (kind == "vorbis")
            continue; // sample-exact check below
        std::int64_t timeUnit = 0, spu = 0;
        ogmTiming(a, &timeUnit, &spu);
        auto timeOf = [&](std::int64_t units) { return REFERENCE_TIME(units * timeUnit / spu); };
        if (kind == "video") {
            // One frame per packet, frame k starting at k frame durations.
            std::size_t first = 0;
            while (first < inData.size() && timeOf(std::int64_t(first)) < t)
                ++first;
            std::size_t last = first;
            while (last < inData.size() && timeOf(std::int64_t(last)) < end)
                ++last;
            QCOMPARE(timeOf(std::int64_t(first)), t);
            QVERIFY2(!outData.empty() && (outData.front()->data.at(0) & 0x08), "the excerpt does not start on a key frame");
            QCOMPARE(bytesOf(outData, 0, outData.size()), bytesOf(inData, first, last));
            QCOMPARE(outData.back()->granulePos, std::int64_t(last - 1 - first));
        } else if (kind == "audio") {
            // Whole packets, from the one holding the start time to the last one starting before the end.
            std::int64_t at = 0;
            std::size_t first = inData.size(), last = inData.size();
            for (std::size_t k = 0; k < inData.size(); ++k) {
                const std::int64_t d = ogmPacketDuration(inData[k]->data);
                if (first == inData.size() && timeOf(at + d) > t)
                    first = k;
                if (timeOf(at) >= end) {
                    last = k;
                    break;
                }
                at += d;
            }
            QCOMPARE(bytesOf(outData, 0, outData.size()), bytesOf(inData, first, last));
        } else if (kind == "text") {
            // The cues that start in [t, end), each on its own page in these samples, rebased to t.
            std::vector<QByteArray> expected;
            std::vector<std::int64_t> granules;
            for (const TestPacket *p : inData) {
                const REFERENCE_TIME start = timeOf(p->granulePos);
                if (p->granulePos >= 0 && start >= t && start < end) {
                    expected.push_back(p->data);
                    granules.push_back(p->granulePos - t * spu / timeUnit);
                }
            }
            if (expected.empty()) {
                // A stream with nothing in range is still there, ended by one empty packet.
                QCOMPARE(outData.size(), std::size_t(1));
                QCOMPARE(outData.front()->data.size(), 1);
            } else {
                QCOMPARE(bytesOf(outData, 0, outData.size()), expected);
                for (std::size_t k = 0; k < outData.size(); ++k)
                    QCOMPARE(outData[k]->granulePos, granules[k]);
            }
        }
    }

    // Vorbis, where there is one, is exact from the common start time.
    const bool hasVorbis = std::any_of(in.begin(), in.end(), [](const TestStream &s) { return s.kind() == "vorbis"; });
    if (hasVorbis) {
        int rate = 0, channels = 0;
        const std::vector<float> whole = decodeWithVorbisfile(input, &rate, &channels);
        const std::vector<float> excerpt = decodeWithVorbisfile(output);
        QVERIFY(!whole.empty() && !excerpt.empty());
        const qint64 s0 = qint64(t * rate / MediaTime::Second);
        const qint64 s1 = std::min<qint64>(qint64(end * rate / MediaTime::Second), qint64(whole.size()) / channels);
        QCOMPARE(qint64(excerpt.size()), (s1 - s0) * channels);
        QVERIFY(std::equal(excerpt.begin(), excerpt.end(), whole.begin() + s0 * channels));
    }

    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const ToolResult ogm = runTool(QStringLiteral("ogminfo"), {QStringLiteral("-v"), output});
    if (ogm.available) {
        QCOMPARE(ogm.exitCode, 0);
        QVERIFY2(!ogm.output.contains(QLatin1String("error"), Qt::CaseInsensitive)
                     && !ogm.output.contains(QLatin1String("warn"), Qt::CaseInsensitive),
                 qPrintable(ogm.output));
    }
    // Whatever GStreamer plays of the input, it plays of the excerpt.
    if (playsInGStreamer(input))
        QVERIFY2(playsInGStreamer(output), "GStreamer does not play the excerpt");
}

// Ogg Media files made at test time with ffmpeg and ogmmerge: two video streams with key frames at different
// times; 1280x720 XviD whose key frames fill pages of their own (pages on which no packet ends).
QString TestCutOgm::make(const QString &name)
{
    if (m_made.count(name))
        return m_made[name];
    const QString ogm = m_dir.filePath(name + QStringLiteral(".ogm"));
    auto ffmpeg = [&](const QString &source, const QStringList &codec, const QString &out) {
        QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
        a << codec << m_dir.filePath(out);
        const ToolResult r = runTool(QStringLiteral("ffmpeg"), a);
        return r.available && r.exitCode == 0;
    };
    auto xvid = [](int gop, int quality) {
        return QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("XVID"),
                           QStringLiteral("-q:v"), QString::number(quality), QStringLiteral("-g"), QString::number(gop),
                           QStringLiteral("-bf"), QStringLiteral("0")};
    };
    auto merge = [&](const QStringList &inputs) {
        QStringList a{QStringLiteral("-q"), QStringLiteral("-o"), ogm};
        for (const QString &i : inputs)
            a << m_dir.filePath(i);
        const ToolResult r = runTool(QStringLiteral("ogmmerge"), a);
        return r.available && r.exitCode == 0;
    };
    bool ok = false;
    if (name == QLatin1String("two-videos"))
        ok = ffmpeg(QStringLiteral("testsrc=s=160x120:r=25:d=4"), xvid(50, 8), QStringLiteral("v1.avi"))
            && ffmpeg(QStringLiteral("testsrc2=s=160x120:r=25:d=4"), xvid(37, 8), QStringLiteral("v2.avi"))
            && ffmpeg(QStringLiteral("sine=r=22050:d=4"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, QStringLiteral("a.mp3"))
            && merge({QStringLiteral("v1.avi"), QStringLiteral("v2.avi"), QStringLiteral("a.mp3")});
    else if (name == QLatin1String("hd"))
        ok = ffmpeg(QStringLiteral("testsrc2=s=1280x720:r=25:d=3,noise=alls=20:allf=t"), xvid(25, 12), QStringLiteral("hd.avi"))
            && ffmpeg(QStringLiteral("sine=r=22050:d=3"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, QStringLiteral("hd.wav"))
            && runTool(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-o"), m_dir.filePath(QStringLiteral("hd.ogg")),
                                                  m_dir.filePath(QStringLiteral("hd.wav"))}).exitCode == 0
            && merge({QStringLiteral("hd.avi"), QStringLiteral("hd.ogg")});
    if (!ok)
        return {};
    m_made[name] = ogm;
    return ogm;
}

void TestCutOgm::generated_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::newRow("two videos: key frames at 2 s and at 2.96 s") << "two-videos" << 3300LL << 3900LL;
    QTest::newRow("two videos: key frames at 0 s and at 1.48 s") << "two-videos" << 1700LL << 2500LL;
    QTest::newRow("720p, key frames over whole pages: middle") << "hd" << 1500LL << 2500LL;
    QTest::newRow("720p, key frames over whole pages: from a key frame") << "hd" << 1000LL << 2900LL;
}

void TestCutOgm::generated()
{
    QFETCH(QString, input);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ogmmerge")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("oggenc")).isEmpty())
        QSKIP("ffmpeg, ogmmerge or oggenc is not installed");
    const QString file = make(input);
    QVERIFY(!file.isEmpty());
    const QString output = m_dir.filePath(QStringLiteral("%1-%2-%3-out.ogm").arg(input).arg(startMs).arg(endMs));
    const CutOutcome outcome = runCut(file, output, ms(startMs), ms(endMs));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));

    std::vector<TestStream> in, out;
    QVERIFY(readTestStreams(file, &in));
    QVERIFY(readTestStreams(output, &out));
    QCOMPARE(out.size(), in.size());
    // Each picture stream starts on its last key frame at or before the start; the earliest of them is the
    // excerpt's time 0, and the others keep their places from there.
    std::map<int, std::pair<std::int64_t, std::int64_t>> timing; // serial -> time unit, samples per unit
    std::optional<REFERENCE_TIME> excerptStart;
    std::vector<std::pair<std::size_t, std::size_t>> keys; // per stream (index into in), the key frame's index
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].kind() == "vorbis")
            continue;
        std::int64_t timeUnit = 0, spu = 0;
        ogmTiming(in[i], &timeUnit, &spu);
        timing[in[i].serial] = {timeUnit, spu};
        if (in[i].kind() != "video")
            continue;
        const auto frames = in[i].dataPackets();
        std::size_t key = 0;
        for (std::size_t k = 0; k < frames.size() && REFERENCE_TIME(k) * timeUnit / spu <= ms(startMs); ++k)
            if (frames[k]->data.at(0) & 0x08)
                key = k;
        keys.emplace_back(i, key);
        const REFERENCE_TIME keyTime = REFERENCE_TIME(key) * timeUnit / spu;
        excerptStart = std::min(excerptStart.value_or(keyTime), keyTime);
    }
    QVERIFY(excerptStart);
    for (const auto &[i, key] : keys) {
        const auto [timeUnit, spu] = timing[in[i].serial];
        const auto frames = in[i].dataPackets();
        const auto excerpt = out[i].dataPackets();
        QVERIFY(!excerpt.empty());
        QVERIFY2(excerpt.front()->data.at(0) & 0x08, "a picture stream does not start on a key frame");
        QCOMPARE(excerpt.front()->data, frames[key]->data);
        const std::int64_t startFrame = *excerptStart * spu / timeUnit;
        const std::size_t lastOnPage = std::size_t(std::find_if(excerpt.begin(), excerpt.end(),
                                                                [](const TestPacket *p) { return p->granulePos >= 0; })
                                                   - excerpt.begin());
        QVERIFY(lastOnPage < excerpt.size());
        QCOMPARE(excerpt[lastOnPage]->granulePos, std::int64_t(key + lastOnPage) - startFrame);
    }

    // Pages go out in the order of their times, whatever their sizes: every page with a granule position is
    // at least as late as the ones before it.
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(output, &pages));
    std::map<int, int> vorbisRate;
    for (const TestStream &s : out)
        if (s.kind() == "vorbis")
            vorbisRate[s.serial] = int(qFromLittleEndian<quint32>(s.packets.front().data.constData() + 12));
    double latest = 0;
    for (const OggPageInfo &p : pages) {
        if (p.granulePos <= 0)
            continue;
        const double time = vorbisRate.count(p.serialNumber)
            ? double(p.granulePos) / vorbisRate[p.serialNumber]
            : double(p.granulePos) * double(timing[p.serialNumber].first) / double(timing[p.serialNumber].second) / 1e7;
        QVERIFY2(time >= latest, qPrintable(QStringLiteral("page %1 of stream %2 at %3 s after one at %4 s")
                                                .arg(p.pageNo).arg(p.serialNumber).arg(time).arg(latest)));
        latest = time;
    }
    // oggz-validate cannot time OGM video: every frame counts as time 0 to it, so a Vorbis page before a later
    // frame looks out of order to it (the input fails it too once it reads that far). With Vorbis beside OGM
    // video the order is judged by the check above; ogginfo and ffprobe judge the rest.
    const bool vorbisBesideVideo = !vorbisRate.empty() && !keys.empty();
    const QString problems = vorbisBesideVideo ? ogginfoProblems(output) + ffprobeProblems(output) : validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestCutOgm)
#include "tst_cut_ogm.moc"
