// Each kind's cut strategy on its own: packets with their granule positions go in, the segment and the
// packets it delivers (preroll marked) come out. Vorbis: the primer, the held first packet and both trims;
// OGM audio from the packet holding the start, OGM video and text from the start on, all up to the last packet
// starting before the end. And the start every stream takes from a video stream: the last key frame at or
// before the cut's start, found by the page search over a file in memory.

#include "cut/filters/OggPageSearch.h"
#include "cut/ogg/CutStrategy.h"

#include "TestFormats.h"

#include <QTest>

#include <vector>

using namespace TestFormats;

namespace {
// Collects every failure message and passes the error code back unchanged, so a test can demand
// that nothing was reported, or print the messages when a call fails.
class RecordingSite final : public CutSite {
public:
    HResult fail(HResult hr, const QString &message) override
    {
        failures << message;
        return hr;
    }
    bool stopRequested() const override { return false; }
    QStringList failures;
};

// Turns the calls a strategy makes into lines of text, so a single list comparison checks the
// segment, the packets chosen and their order.
class Recorder final : public CutOutput {
public:
    HResult startSegment(std::int64_t base, Granule::Position end, std::vector<QByteArray> headers) override
    {
        // An absent end is logged as "-", which sets "no end given" apart from an end at 0.
        log << QStringLiteral("segment %1 %2").arg(base).arg(end ? QString::number(*end) : QStringLiteral("-"));
        // Logged only when there are headers. No row expects such a line, so headers handed over
        // unasked would break the comparison.
        if (!headers.empty())
            log << QStringLiteral("headers %1").arg(headers.size());
        return S_OK;
    }
    // Payload, size and the fourth argument are ignored: the rows check which packets come out and
    // in what role, not their contents.
    HResult deliver(const unsigned char *, std::size_t, std::int64_t granule, std::int64_t, bool preroll) override
    {
        log << (preroll ? QStringLiteral("%1 preroll").arg(granule) : QString::number(granule));
        return S_OK;
    }
    QStringList log;
};

// A search over a file without pages: every stream's start lies at the data start.
struct EmptySearch {
    // The order of these members matters: each initializer uses members declared above it, and C++
    // constructs them in declaration order.
    RecordingSite site;
    OggPageReader reader{std::make_shared<MemoryFile>(QByteArray()), 0, 4096};
    OggPageIterator pages{reader, site, false};
    std::vector<OggStreamInfo> streams;
    OggPageSearch search{pages, streams, 0};
};

// "p G D" a packet of granule position G and duration D, "h" a hole, "e" the stream's end.
void run(CutStrategy &strategy, const QString &events, Recorder &out)
{
    // One byte shared by all packets. It outlives the loop, so the pointers put into the packets
    // stay valid throughout the run.
    const QByteArray data("x");
    for (const QString &event : events.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = event.trimmed().split(QLatin1Char(' '));
        if (f[0] == QLatin1String("h")) {
            strategy.hole();
        } else if (f[0] == QLatin1String("e")) {
            // A failing QVERIFY leaves only this helper. The calling test runs on, though it is
            // already marked as failed.
            QVERIFY(strategy.end(out).succeeded());
        } else {
            CutPacket p;
            p.data = reinterpret_cast<const unsigned char *>(data.constData());
            p.bytes = 1;
            p.granule = f[1].toLongLong();
            p.duration = f[2].toLongLong();
            // After the strategy reports done, further packets are not offered to it, while a hole
            // or the end still is. This lets a row list packets beyond the cut's end.
            if (!strategy.done())
                QVERIFY(strategy.packet(p, out).succeeded());
        }
    }
}

std::shared_ptr<OggStreamFormat> kindFormat(const QString &kind)
{
    if (kind == QLatin1String("vorbis"))
        return vorbisFormat(1000, 1); // one granule unit a millisecond
    // Both branches come to one granule unit a millisecond: 1000 samples per second for audio, 1
    // per millisecond otherwise. The rows' times can therefore be compared with granule positions
    // directly.
    OgmHeaderFields h;
    if (kind == QLatin1String("audio")) {
        h.type = "audio";
        h.subtype = "55";
        h.timeUnit = MediaTime::Second;
        h.samplesPerUnit = 1000;
    } else {
        // Any name other than "vorbis", "audio" and "video" ends up here as text, a misspelled one
        // included.
        h.type = kind == QLatin1String("video") ? "video" : "text";
        h.timeUnit = MediaTime::Millisecond;
        h.samplesPerUnit = 1;
    }
    return ogmFormat(h, 1);
}
} // namespace

class TestCutStrategies : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void vorbisStreamEndingBeforeTheStart();
    void keyFrameStart_data();
    void keyFrameStart();
};

void TestCutStrategies::rules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("endMs");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("startGranule");

    // A Vorbis granule position is a packet's end: "p 300 100" covers 200 to 300. The first packet
    // has duration 0, as the first one decoded gives no sound.
    const QString vorbisRun = QStringLiteral("p 100 0, p 200 100, p 300 100, p 400 100, p 500 100, p 600 100, e");
    // The start 250 lies in the packet covering 200 to 300, so 200 goes before it as primer. The
    // end 450 lies in the one covering 400 to 500, which is the last delivered.
    QTest::newRow("vorbis: primer, held first packet, up to the first at the end")
        << QStringLiteral("vorbis") << 250 << 450 << vorbisRun
        << QStringList{QStringLiteral("segment 250 450"), QStringLiteral("200 preroll"), QStringLiteral("300"),
                       QStringLiteral("400"), QStringLiteral("500")}
        << qint64(250);
    QTest::newRow("vorbis: the start on a packet's end is primed by it")
        << QStringLiteral("vorbis") << 300 << 450 << vorbisRun
        << QStringList{QStringLiteral("segment 300 450"), QStringLiteral("300 preroll"), QStringLiteral("400"),
                       QStringLiteral("500")}
        << qint64(300);
    // The packet covering 200 to 300 is both the first with sound and the last of the stream. The
    // segment's base moves back from 220 to 200, while the end stays at 260.
    QTest::newRow("vorbis: selection inside the stream's last packet starts where it starts")
        << QStringLiteral("vorbis") << 220 << 260 << QStringLiteral("p 100 0, p 200 100, p 300 100, e")
        << QStringList{QStringLiteral("segment 200 260"), QStringLiteral("200 preroll"), QStringLiteral("300")}
        << qint64(220);
    // Nothing comes before the packet at 50, so it is its own preroll and sound begins at 50. The
    // segment still starts at the requested 0.
    QTest::newRow("vorbis: a first packet without primer primes itself")
        << QStringLiteral("vorbis") << 0 << 200 << QStringLiteral("p 50 0, p 150 100, p 250 100, p 350 100, e")
        << QStringList{QStringLiteral("segment 0 200"), QStringLiteral("50 preroll"), QStringLiteral("150"),
                       QStringLiteral("250")}
        << qint64(0);
    // Without the hole, 200 would prime 300. After it, 300 can only serve as preroll although it
    // holds the start, and 400 is the first packet with sound.
    QTest::newRow("vorbis: a hole forgets the primer")
        << QStringLiteral("vorbis") << 250 << 350 << QStringLiteral("p 100 0, p 200 100, h, p 300 100, p 400 100, e")
        << QStringList{QStringLiteral("segment 250 350"), QStringLiteral("300 preroll"), QStringLiteral("400")}
        << qint64(250);
    // The range 250 to 260 lies inside the packet covering 200 to 300, but here the stream goes
    // on. The base stays at 250, the end moves to that packet's end, 300, and one more packet
    // follows.
    QTest::newRow("vorbis: the end trim reaches past a short range")
        << QStringLiteral("vorbis") << 250 << 260 << QStringLiteral("p 200 0, p 300 100, p 400 100, e")
        << QStringList{QStringLiteral("segment 250 300"), QStringLiteral("200 preroll"), QStringLiteral("300"),
                       QStringLiteral("400")}
        << qint64(250);
    // Not even a segment is opened, yet the strategy must still be done once the stream's end has
    // been signalled.
    QTest::newRow("vorbis: the stream ends before the start")
        << QStringLiteral("vorbis") << 500 << 600 << QStringLiteral("p 100 0, p 200 100, e") << QStringList{}
        << qint64(500);

    // For OGM the granule position is a packet's start: "p 100 100" covers 100 to 200, where the
    // same event for Vorbis would cover 0 to 100.
    const QString ogmRun = QStringLiteral("p 0 100, p 100 100, p 200 100, p 300 100, p 400 100, e");
    QTest::newRow("ogm audio: from the packet holding the start")
        << QStringLiteral("audio") << 150 << 350 << ogmRun
        << QStringList{QStringLiteral("segment 150 -"), QStringLiteral("100"), QStringLiteral("200"),
                       QStringLiteral("300")}
        << qint64(150);
    // Packets are half-open ranges: the one covering 100 to 200 holds nothing at 200 and is
    // dropped.
    QTest::newRow("ogm audio: a packet ending at the start is left out")
        << QStringLiteral("audio") << 200 << 350 << ogmRun
        << QStringList{QStringLiteral("segment 200 -"), QStringLiteral("200"), QStringLiteral("300")} << qint64(200);
    QTest::newRow("ogm audio: nothing starts before the end")
        << QStringLiteral("audio") << 0 << 350 << QStringLiteral("p 400 100, p 500 100, e") << QStringList{}
        << qint64(0);
    // The frame covering 100 to 200 is still showing at 150 but started earlier, so delivery
    // begins with 200. The segment's base stays at 150.
    QTest::newRow("ogm video: frames from the start on")
        << QStringLiteral("video") << 150 << 350 << ogmRun
        << QStringList{QStringLiteral("segment 150 -"), QStringLiteral("200"), QStringLiteral("300")} << qint64(150);
    // Checks both borders: a cue at exactly 150 is in, one at 349 is in, one at exactly 350 is
    // out.
    QTest::newRow("ogm text: cues starting in the range; one still shown at the start is left out")
        << QStringLiteral("text") << 150 << 350 << QStringLiteral("p 100 200, p 150 50, p 349 1, p 350 1, e")
        << QStringList{QStringLiteral("segment 150 -"), QStringLiteral("150"), QStringLiteral("349")} << qint64(150);
}

void TestCutStrategies::rules()
{
    QFETCH(QString, kind);
    QFETCH(int, startMs);
    QFETCH(int, endMs);
    QFETCH(QString, events);
    QFETCH(QStringList, expected);
    QFETCH(qint64, startGranule);
    EmptySearch s;
    OggStreamInfo info;
    info.format = kindFormat(kind);
    auto strategy = info.format->row->makeCut(info);
    QVERIFY(strategy);
    std::optional<std::int64_t> readFrom;
    QVERIFY(
        strategy->plan(s.search, s.site, startMs * MediaTime::Millisecond, endMs * MediaTime::Millisecond, &readFrom)
            .succeeded());
    // Sparse streams take what the others' reading brings; the others start at the page of their start.
    QCOMPARE(readFrom.has_value(), info.format->row->continuous);
    // Checked before any packet goes in: this is the planned start, which can differ from the
    // segment's base, as in the row with 220 planned and 200 delivered.
    QCOMPARE(qint64(strategy->startGranule()), startGranule);
    Recorder out;
    run(*strategy, events, out);
    QCOMPARE(out.log, expected);
    // Each row's events finish with the stream's end, so the strategy has to be done by now
    // whether or not it delivered anything.
    QVERIFY(strategy->done());
    QVERIFY(s.site.failures.isEmpty());
}

void TestCutStrategies::vorbisStreamEndingBeforeTheStart()
{
    // Known from the scan to end before the start, the stream gives nothing and sets no bound on the reading.
    EmptySearch s;
    OggStreamInfo info;
    info.format = kindFormat(QStringLiteral("vorbis"));
    // The last granule position, 500, is 500 ms at this rate, which is before the start at 600 ms.
    info.last = PageMark{500, 0};
    auto strategy = info.format->row->makeCut(info);
    // Preset to a value so that the plan has to clear it; if left untouched, the check below would
    // fail.
    std::optional<std::int64_t> readFrom = 7;
    QVERIFY(strategy->plan(s.search, s.site, 600 * MediaTime::Millisecond, 700 * MediaTime::Millisecond, &readFrom)
                .succeeded());
    QVERIFY(!readFrom);
    QVERIFY(strategy->done());
}

namespace {
// An OGM video stream at 1 ms a frame: its header on the BOS page, then 100 frames, one 4000-byte frame a
// page, key frames where `key` says.
struct VideoFile {
    QByteArray bytes;
    qint64 dataStart = 0;
    // Indexed by frame number. This holds because every frame is flushed at once and, at about
    // 4000 bytes, fits one page.
    std::vector<qint64> offsets; // of the frames' pages
};

VideoFile videoFile(const OggStreamFormat &format, const std::function<bool(int)> &key)
{
    VideoFile file;
    ogg_stream_state os;
    ogg_stream_init(&os, format.serial);
    ogg_packet header = packetOf(format.headers[0]);
    header.b_o_s = 1;
    ogg_stream_packetin(&os, &header);
    ogg_page bos;
    // Flushing forces the header onto its own page before any frame is added, so the size reached
    // afterwards is where the data starts.
    while (ogg_stream_flush(&os, &bos) != 0) {
        // The page points into the stream state's own buffers, so its bytes are copied before the
        // next libogg call on that stream.
        file.bytes.append(reinterpret_cast<const char *>(bos.header), int(bos.header_len));
        file.bytes.append(reinterpret_cast<const char *>(bos.body), int(bos.body_len));
    }
    file.dataStart = file.bytes.size();
    for (int i = 0; i < 100; ++i) {
        const QByteArray data = ogmData(key(i), 0, 0, QByteArray(4000, char(i)));
        ogg_packet op = packetOf(data);
        // The frame number serves as granule position, so frame 37 starts at 37 ms.
        op.granulepos = i;
        // The header was packet 0, so the frames count from 1.
        op.packetno = i + 1;
        op.e_o_s = i == 99;
        ogg_stream_packetin(&os, &op);
        ogg_page page;
        while (ogg_stream_flush(&os, &page) != 0) {
            file.offsets.push_back(file.bytes.size());
            file.bytes.append(reinterpret_cast<const char *>(page.header), int(page.header_len));
            file.bytes.append(reinterpret_cast<const char *>(page.body), int(page.body_len));
        }
    }
    ogg_stream_clear(&os);
    return file;
}
} // namespace

void TestCutStrategies::keyFrameStart_data()
{
    QTest::addColumn<int>("keyEvery"); // 0: key frames only from frame 50 on
    QTest::addColumn<int>("cutFrame");
    QTest::addColumn<int>("keyFrame");
    // One less than the key frame in the rows below: reading is expected to begin a page ahead of
    // the key frame's own. Frame 0 has no frame page ahead of it, hence the data start.
    QTest::addColumn<int>("readPage"); // -1: the data start
    QTest::newRow("between key frames") << 10 << 37 << 30 << 29;
    QTest::newRow("on a key frame") << 10 << 30 << 30 << 29;
    QTest::newRow("just before a key frame") << 10 << 29 << 20 << 19;
    QTest::newRow("in the first group") << 10 << 5 << 0 << -1;
    // The last key frame is 39 frames back, over 150 kB of pages, so the search has to reach far
    // behind the cut.
    QTest::newRow("key frames far apart") << 40 << 79 << 40 << 39;
    // With no key frame at or before 20, the start falls back to the first frame and no failure
    // may be reported.
    QTest::newRow("none flagged before the start") << 0 << 20 << 0 << -1;
}

void TestCutStrategies::keyFrameStart()
{
    QFETCH(int, keyEvery);
    QFETCH(int, cutFrame);
    QFETCH(int, keyFrame);
    QFETCH(int, readPage);
    std::vector<OggStreamInfo> streams(1);
    OgmHeaderFields h;
    h.timeUnit = MediaTime::Millisecond;
    streams[0].format = ogmFormat(h, 5);
    // The test for 0 also keeps the remainder from dividing by zero.
    const VideoFile file = videoFile(*streams[0].format, [&](int i) { return keyEvery ? i % keyEvery == 0 : i >= 50; });
    // The marks give the stream's first and last granule positions with their page offsets, set by
    // hand because no scan runs here.
    streams[0].first = PageMark{0, file.dataStart};
    streams[0].last = PageMark{99, file.offsets.back()};
    RecordingSite site;
    OggPageReader reader(std::make_shared<MemoryFile>(file.bytes), file.bytes.size(), 16 * 1024);
    OggPageIterator pages(reader, site, false);
    OggPageSearch search(pages, streams, file.dataStart);
    auto strategy = streams[0].format->row->makeCut(streams[0]);
    QVERIFY(streams[0].format->row->decidesStart);
    // Both results start at -1, which no row expects, so an output left unset is noticed.
    REFERENCE_TIME start = -1;
    std::int64_t readFrom = -1;
    // The end at 200 ms lies beyond the 100 frames, so only the start decides the outcome.
    const HResult hr = strategy->decideStart(search, site, cutFrame * MediaTime::Millisecond,
                                             200 * MediaTime::Millisecond, &start, &readFrom);
    QVERIFY2(hr.succeeded(), qPrintable(site.failures.join(QLatin1Char(';'))));
    QCOMPARE(start, keyFrame * MediaTime::Millisecond);
    QCOMPARE(qint64(strategy->startGranule()), qint64(keyFrame));
    QCOMPARE(qint64(readFrom), readPage < 0 ? file.dataStart : file.offsets[std::size_t(readPage)]);
    QVERIFY(site.failures.isEmpty());
}

QTEST_GUILESS_MAIN(TestCutStrategies)
#include "tst_CutStrategies.moc"
