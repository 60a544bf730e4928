// The multiplexer's page layout, driven directly: packets go in through its input pins (from a source of
// formats), pages are recorded by the sink pin its output is connected to, and the recorded file is read back
// page by page. Every stream's first header alone on a BOS page, all BOS pages first; the other headers on
// pages of their own before any data; page numbers afresh; EOS on each stream's last page and only there;
// granule positions rebased to the segment's base and trimmed at its end; the pages of continuous streams in
// time order; the start trimming page of Vorbis; a subtitle's page of its own; the packet that ends an empty
// stream.

#include "core/Texts.h"
#include "cut/filters/OggMuxer.h"

#include "cut/graph/BaseFilter.h"
#include "cut/ogg/StreamKinds.h"
#include "TestFormats.h"

#include <QTest>

#include <limits>
#include <map>
#include <optional>
#include <vector>

using namespace TestFormats;

namespace {
class RecordingSink final : public BaseFilter {
public:
    class Pin final : public BasePin, public IMemInputPin {
    public:
        explicit Pin(RecordingSink *f)
            : BasePin(f, PINDIR_INPUT, QStringLiteral("In"))
            , m_f(f)
        {
        }
        HResult Receive(const MediaSample &sample) override
        {
            m_f->bytes.append(reinterpret_cast<const char *>(sample.data), qsizetype(sample.size));
            return S_OK;
        }
        HResult EndOfStream() override
        {
            ++m_f->ends;
            return S_OK;
        }

    protected:
        HResult checkConnection(const std::shared_ptr<IPin> &, const AM_MEDIA_TYPE &mt) override
        {
            return mt.majortype == MajorType::Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }

    private:
        RecordingSink *m_f;
    };

    RecordingSink()
        : pin(std::make_shared<Pin>(this))
    {
        addPin(pin);
    }
    std::shared_ptr<Pin> pin;
    QByteArray bytes;
    int ends = 0;
};

// One output pin per stream format, as the splitter offers them.
class FormatSource final : public BaseFilter {
public:
    class Pin final : public BasePin {
    public:
        Pin(FormatSource *f, std::shared_ptr<const OggStreamFormat> format)
            : BasePin(f, PINDIR_OUTPUT, format->displayName())
            , m_format(std::move(format))
        {
        }

    protected:
        HResult proposedMediaType(AM_MEDIA_TYPE *mt) override
        {
            mt->majortype = MajorType::OggPacket;
            mt->format = m_format;
            return S_OK;
        }

    private:
        std::shared_ptr<const OggStreamFormat> m_format;
    };

    std::shared_ptr<Pin> add(std::shared_ptr<const OggStreamFormat> format)
    {
        auto pin = std::make_shared<Pin>(this, std::move(format));
        addPin(pin);
        return pin;
    }
};

struct OutPage {
    int serial;
    qint64 pageNo;
    std::optional<qint64> granule;
    bool bos;
    bool eos;
    bool continued;
    std::vector<QByteArray> packets; // completed on this page
};

std::vector<OutPage> readPages(const QByteArray &bytes, bool *ok)
{
    std::vector<OutPage> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(&sync, long(bytes.size()));
    std::map<int, ogg_stream_state> states;
    ogg_page page;
    *ok = true;
    int r;
    while ((r = ogg_sync_pageout(&sync, &page)) != 0) {
        if (r < 0) {
            *ok = false;
            continue;
        }
        const int serial = ogg_page_serialno(&page);
        if (!states.count(serial))
            ogg_stream_init(&states[serial], serial);
        OutPage out{serial,
                    ogg_page_pageno(&page),
                    std::nullopt,
                    ogg_page_bos(&page) != 0,
                    ogg_page_eos(&page) != 0,
                    ogg_page_continued(&page) != 0,
                    {}};
        if (ogg_page_granulepos(&page) != -1)
            out.granule = ogg_page_granulepos(&page);
        ogg_stream_pagein(&states[serial], &page);
        ogg_packet packet;
        while ((r = ogg_stream_packetout(&states[serial], &packet)) != 0) {
            if (r < 0) {
                *ok = false;
                continue;
            }
            out.packets.emplace_back(reinterpret_cast<const char *>(packet.packet), int(packet.bytes));
        }
        pages.push_back(std::move(out));
    }
    for (auto &[serial, os] : states)
        ogg_stream_clear(&os);
    ogg_sync_clear(&sync);
    return pages;
}

struct Rig {
    std::shared_ptr<OggMuxer> mux = std::make_shared<OggMuxer>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<FormatSource> source = std::make_shared<FormatSource>();
    std::vector<std::shared_ptr<const OggStreamFormat>> formats;
    std::vector<std::shared_ptr<IPin>> inputs;

    bool connect(std::vector<std::shared_ptr<const OggStreamFormat>> streams)
    {
        formats = std::move(streams);
        std::shared_ptr<IPin> output;
        for (const auto &pin : mux->pins()) {
            PIN_DIRECTION dir;
            pin->QueryDirection(&dir);
            if (dir == PINDIR_OUTPUT)
                output = pin;
        }
        if (!output || output->Connect(sink->pin, nullptr).failed())
            return false;
        for (const auto &format : formats) {
            std::shared_ptr<IPin> free;
            for (const auto &pin : mux->pins()) {
                PIN_DIRECTION dir;
                pin->QueryDirection(&dir);
                std::shared_ptr<IPin> peer;
                if (dir == PINDIR_INPUT && pin->ConnectedTo(&peer).failed())
                    free = pin;
            }
            if (!free || source->add(format)->Connect(free, nullptr).failed())
                return false;
            inputs.push_back(free);
        }
        return mux->Pause().succeeded();
    }
    HResult segment(std::size_t i, qint64 base, std::optional<qint64> end = {}, REFERENCE_TIME start = 0)
    {
        SegmentInfo s;
        s.start = start;
        s.stop = start + 100 * MediaTime::Second;
        s.granuleBase = base;
        s.granuleEnd = end;
        return inputs[i]->NewSegment(s);
    }
    HResult send(std::size_t i, const QByteArray &data, qint64 granule, bool preroll = false)
    {
        std::shared_ptr<IMemInputPin> in;
        if (QueryInterface(inputs[i], &in).failed())
            return E_NOINTERFACE;
        MediaSample sample;
        sample.data = reinterpret_cast<const unsigned char *>(data.constData());
        sample.size = std::size_t(data.size());
        sample.granulePos = granule;
        const OggStreamFormat &f = *formats[i];
        sample.time = streamTime(f, granule);
        sample.preroll = preroll;
        return in->Receive(sample);
    }
    HResult end(std::size_t i) { return inputs[i]->EndOfStream(); }
};

OgmHeaderFields audioFields()
{
    OgmHeaderFields h;
    h.type = "audio";
    h.subtype = "55";
    h.timeUnit = MediaTime::Second;
    h.samplesPerUnit = 48000;
    h.defaultLength = 1152;
    return h;
}

OgmHeaderFields textFields()
{
    OgmHeaderFields h;
    h.type = "text";
    h.subtype = "";
    h.timeUnit = 10000; // milliseconds
    h.withFormat = false;
    return h;
}

std::shared_ptr<OggStreamFormat> formatOf(const QString &kind, int serial)
{
    if (kind == QLatin1String("video"))
        return ogmFormat(OgmHeaderFields{}, serial);
    if (kind == QLatin1String("audio"))
        return ogmFormat(audioFields(), serial);
    if (kind == QLatin1String("text"))
        return ogmFormat(textFields(), serial);
    auto f = vorbisFormat(48000, serial);
    f->headers
        = {QByteArray("\x01vorbis-id", 10), QByteArray("\x03vorbis-comment", 15), QByteArray("\x05vorbis-setup", 13)};
    return f;
}

// The packets one stream sends: `count` packets spread over `seconds` from `start` on.
struct Feed {
    std::vector<QByteArray> packets;
    std::vector<qint64> granules;
};

Feed feedFor(const OggStreamFormat &f, REFERENCE_TIME start, int count, double seconds)
{
    Feed feed;
    for (int i = 0; i < count; ++i) {
        const REFERENCE_TIME t = REFERENCE_TIME(seconds * MediaTime::Second * i / count);
        feed.granules.push_back(*streamGranule(f, start + t));
        QByteArray payload = QByteArray::number(f.serial) + '/' + QByteArray::number(i);
        feed.packets.push_back(f.row->kind == StreamKind::Vorbis ? QByteArray(1, '\0') + payload
                                                                 : ogmData(i % 10 == 0, 0, 0, payload));
    }
    return feed;
}
// What the multiplexer writes for `seconds` of the streams `kinds`, interleaved by time as a splitter delivers
// them (pictures of `pictureBytes` at 25 per second, sound every 20 ms, a subtitle every 2 s), with the
// framing thread taking over after `framingAfter` bytes. The last sound packet is trimmed when `trim`.
struct Muxed {
    QByteArray bytes;
    int ends = 0;
    HResult result = S_OK;
};

Muxed muxed(const QStringList &kinds, int seconds, int pictureBytes, bool trim, std::size_t framingAfter)
{
    std::vector<std::shared_ptr<const OggStreamFormat>> formats;
    for (int i = 0; i < kinds.size(); ++i)
        formats.push_back(formatOf(kinds[i], 40 + i));
    Rig rig;
    rig.mux->setFramingThreadAfter(framingAfter);
    Muxed out;
    if (!rig.connect(formats)) {
        out.result = E_FAIL;
        return out;
    }
    const REFERENCE_TIME start = 3 * MediaTime::Second;
    const REFERENCE_TIME end = start + seconds * MediaTime::Second;
    struct Next {
        REFERENCE_TIME time;
        REFERENCE_TIME step;
        int count = 0;
    };
    std::vector<Next> next;
    for (std::size_t i = 0; i < formats.size() && out.result.succeeded(); ++i) {
        const OggStreamFormat &f = *formats[i];
        const bool picture = kinds[int(i)] == QLatin1String("video");
        const bool text = kinds[int(i)] == QLatin1String("text");
        next.push_back({start, picture ? 40 * MediaTime::Millisecond : text ? 2 * MediaTime::Second : 20 * MediaTime::Millisecond});
        std::optional<qint64> granuleEnd;
        if (trim && f.row->kind == StreamKind::Vorbis)
            granuleEnd = *streamGranule(f, end - 7 * MediaTime::Millisecond);
        out.result = rig.segment(i, *streamGranule(f, start), granuleEnd, start);
    }
    while (out.result.succeeded()) {
        std::size_t i = 0;
        for (std::size_t k = 1; k < next.size(); ++k)
            if (next[k].time < next[i].time)
                i = k;
        if (next[i].time >= end)
            break;
        const OggStreamFormat &f = *formats[i];
        const int n = next[i].count++;
        QByteArray payload = QByteArray::number(f.serial) + '/' + QByteArray::number(n) + ':';
        if (kinds[int(i)] == QLatin1String("video"))
            payload += QByteArray(pictureBytes + n % 7 * 1000, char('a' + n % 26));
        else
            payload += QByteArray(200 + n % 50, 's');
        const QByteArray packet = f.row->kind == StreamKind::Vorbis ? QByteArray(1, '\0') + payload
                                                                     : ogmData(n % 50 == 0, 0, 0, payload);
        out.result = rig.send(i, packet, *streamGranule(f, next[i].time + next[i].step));
        next[i].time += next[i].step;
    }
    for (std::size_t i = 0; i < formats.size() && out.result.succeeded(); ++i)
        out.result = rig.end(i);
    out.bytes = rig.sink->bytes;
    out.ends = rig.sink->ends;
    return out;
}
} // namespace

class TestOggMuxer : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void vorbisStartPage();
    void endTrim();
    void emptyStream_data();
    void emptyStream();
    void invalidGranulesRefused_data();
    void invalidGranulesRefused();
    void replacedHeaders();
    void pagesOrderedInTheExcerptsTime();
    void framingThread_data();
    void framingThread();
    void framingThreadStopped();
};

void TestOggMuxer::layout_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("startMs"); // the input time that becomes 0 of the excerpt
    QTest::newRow("video and audio") << QStringList{QStringLiteral("video"), QStringLiteral("audio")} << 0;
    QTest::newRow("video, audio and text, rebased")
        << QStringList{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("text")} << 12000;
    QTest::newRow("vorbis and video, rebased")
        << QStringList{QStringLiteral("vorbis"), QStringLiteral("video")} << 2040;
    QTest::newRow("audio alone") << QStringList{QStringLiteral("audio")} << 0;
}

void TestOggMuxer::layout()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, startMs);
    const REFERENCE_TIME start = startMs * MediaTime::Millisecond;
    std::vector<std::shared_ptr<const OggStreamFormat>> formats;
    for (int i = 0; i < kinds.size(); ++i)
        formats.push_back(formatOf(kinds[i], 100 + i));
    Rig rig;
    QVERIFY(rig.connect(formats));

    // Interleaved as a splitter delivers them: by time, a few packets of each stream in turn.
    std::vector<Feed> feeds;
    for (const auto &f : formats)
        feeds.push_back(feedFor(*f, start, f->row->kind == StreamKind::OgmText ? 4 : 120, 4.0));
    std::vector<qint64> bases;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        bases.push_back(*streamGranule(*formats[i], start));
        QVERIFY(rig.segment(i, bases[i], std::nullopt, start).succeeded());
    }
    std::vector<std::size_t> next(formats.size(), 0);
    for (;;) {
        std::optional<std::size_t> pick;
        REFERENCE_TIME best = 0;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            if (next[i] >= feeds[i].packets.size())
                continue;
            const REFERENCE_TIME t = *streamTime(*formats[i], feeds[i].granules[next[i]]);
            if (!pick || t < best) {
                pick = i;
                best = t;
            }
        }
        if (!pick)
            break;
        const std::size_t i = *pick;
        QVERIFY(rig.send(i, feeds[i].packets[next[i]], feeds[i].granules[next[i]]).succeeded());
        ++next[i];
    }
    for (std::size_t i = 0; i < formats.size(); ++i)
        QVERIFY(rig.end(i).succeeded());
    QCOMPARE(rig.sink->ends, 1);

    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    QVERIFY(pages.size() > formats.size());
    // BOS pages first, in the order of the inputs, each with the first header alone.
    for (std::size_t i = 0; i < formats.size(); ++i) {
        QVERIFY(pages[i].bos);
        QCOMPARE(pages[i].serial, formats[i]->serial);
        QCOMPARE(pages[i].packets, std::vector<QByteArray>{formats[i]->headers[0]});
    }
    std::map<int, std::size_t> index;
    for (std::size_t i = 0; i < formats.size(); ++i)
        index[formats[i]->serial] = i;
    std::vector<std::vector<QByteArray>> packets(formats.size());
    std::vector<qint64> pageNo(formats.size(), 0);
    std::vector<int> eosPages(formats.size(), 0);
    std::vector<std::size_t> lastPage(formats.size(), 0);
    bool dataSeen = false;
    REFERENCE_TIME latest = std::numeric_limits<REFERENCE_TIME>::min();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const OutPage &page = pages[p];
        QVERIFY2(index.count(page.serial), "a page of an unknown stream");
        const std::size_t s = index[page.serial];
        const OggStreamFormat &f = *formats[s];
        QCOMPARE(page.bos, p < formats.size());
        QCOMPARE(page.pageNo, pageNo[s]++);
        eosPages[s] += page.eos;
        lastPage[s] = p;
        const std::size_t before = packets[s].size();
        packets[s].insert(packets[s].end(), page.packets.begin(), page.packets.end());
        const std::size_t headers = f.headers.size();
        const bool headerPage = before < headers;
        if (headerPage) {
            // Header pages hold headers only, and come before every data page.
            QVERIFY2(packets[s].size() <= headers, "a data packet shares a page with headers");
            QVERIFY2(!dataSeen, "a header page after data");
            QCOMPARE(page.granule.value_or(0), qint64(0));
            continue;
        }
        dataSeen = true;
        QVERIFY(!page.continued);
        if (page.packets.empty() || !page.granule)
            continue;
        // The page's granule position is its last packet's, rebased.
        const std::size_t last = packets[s].size() - 1 - headers;
        QCOMPARE(*page.granule, feeds[s].granules[last] - bases[s]);
        if (f.row->pageFlush == PageFlush::EveryPacket)
            QCOMPARE(page.packets.size(), std::size_t(1));
        if (f.row->continuous) {
            const REFERENCE_TIME t = *f.row->granuleToTime(f, *page.granule);
            QVERIFY2(t >= latest, "pages of continuous streams out of time order");
            latest = t;
        }
    }
    for (std::size_t s = 0; s < formats.size(); ++s) {
        QCOMPARE(eosPages[s], 1);
        QVERIFY(pages[lastPage[s]].eos);
        std::vector<QByteArray> expected = formats[s]->headers;
        expected.insert(expected.end(), feeds[s].packets.begin(), feeds[s].packets.end());
        QCOMPARE(packets[s], expected);
    }
}

void TestOggMuxer::vorbisStartPage()
{
    // The primer and the first packet that yields samples go alone on the first data page; its granule
    // position (the first packet's, rebased) trims the start. The primer lies before the base: never below 0.
    const auto f = formatOf(QStringLiteral("vorbis"), 7);
    Rig rig;
    QVERIFY(rig.connect({f}));
    const qint64 base = 10000;
    QVERIFY(rig.segment(0, base).succeeded());
    QVERIFY(rig.send(0, QByteArray("\0primer", 7), base - 300, true).succeeded());
    std::vector<qint64> granules;
    for (int i = 0; i < 40; ++i) {
        granules.push_back(base + 200 + 1024 * i);
        QVERIFY(rig.send(0, QByteArray("\0p", 2) + QByteArray::number(i), granules.back()).succeeded());
    }
    QVERIFY(rig.end(0).succeeded());
    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    std::size_t first = 0;
    std::size_t headers = 0;
    while (first < pages.size() && headers < f->headers.size())
        headers += pages[first++].packets.size();
    QCOMPARE(headers, f->headers.size());
    QVERIFY(first < pages.size());
    QCOMPARE(pages[first].packets.size(), std::size_t(2));
    QCOMPARE(pages[first].packets[0], QByteArray("\0primer", 7));
    QCOMPARE(pages[first].granule, std::optional<qint64>(200));
    QVERIFY(pages.back().eos);
    QCOMPARE(pages.back().granule, std::optional<qint64>(granules.back() - base));
}

void TestOggMuxer::endTrim()
{
    // The last page's granule position is capped by the segment's end, so that the decoder trims there.
    const auto f = formatOf(QStringLiteral("vorbis"), 7);
    Rig rig;
    QVERIFY(rig.connect({f}));
    QVERIFY(rig.segment(0, 0, qint64(5000)).succeeded());
    for (int i = 0; i < 6; ++i)
        QVERIFY(rig.send(0, QByteArray("\0p", 2) + QByteArray::number(i), 1024 * i, i == 0).succeeded());
    QVERIFY(rig.end(0).succeeded());
    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    QVERIFY(pages.back().eos);
    QCOMPARE(pages.back().granule, std::optional<qint64>(5000));
    QCOMPARE(pages[pages.size() - 2].granule.value_or(-1) < 5000, true);
}

void TestOggMuxer::emptyStream_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("endsFirst");
    QTest::addColumn<bool>("otherRewrites"); // the other stream's headers come with its segment, after this end
    QTest::newRow("vorbis: an empty packet") << QStringLiteral("vorbis") << QByteArray() << false << false;
    QTest::newRow("ogm audio: a data packet without payload") << QStringLiteral("audio") << QByteArray(1, '\0') << false << false;
    QTest::newRow("ogm text: a data packet without payload") << QStringLiteral("text") << QByteArray(1, '\0') << false << false;
    QTest::newRow("vorbis, ended before any data: its last header") << QStringLiteral("vorbis") << QByteArray() << true << false;
    QTest::newRow("ogm audio, ended before any data: its last header") << QStringLiteral("audio") << QByteArray() << true << false;
    QTest::newRow("vorbis, ended before the other's replaced headers: its last header")
        << QStringLiteral("vorbis") << QByteArray() << true << true;
}

void TestOggMuxer::emptyStream()
{
    // A stream with nothing in the range stays in the excerpt. Ended after the headers went out, it gets one
    // packet on an EOS page; ended before, its last header page is its EOS page (Vorbis allows no data page
    // of granule position 0).
    QFETCH(QString, kind);
    QFETCH(QByteArray, packet);
    QFETCH(bool, endsFirst);
    QFETCH(bool, otherRewrites);
    const auto f = formatOf(kind, 9);
    const auto video = formatOf(QStringLiteral("video"), 10);
    static StreamKindRow rewriting = *video->row;
    rewriting.rewritesHeaders = true;
    if (otherRewrites)
        video->row = &rewriting;
    Rig rig;
    QVERIFY(rig.connect({f, video}));
    QVERIFY(rig.segment(0, 0).succeeded());
    if (!otherRewrites)
        QVERIFY(rig.segment(1, 0).succeeded());
    if (endsFirst)
        QVERIFY(rig.end(0).succeeded());
    if (otherRewrites) {
        QCOMPARE(rig.sink->bytes.size(), qsizetype(0));
        SegmentInfo segment;
        segment.stop = 10 * MediaTime::Second;
        segment.headers = video->headers;
        QVERIFY(rig.inputs[1]->NewSegment(segment).succeeded());
    }
    for (int i = 0; i < 5; ++i)
        QVERIFY(rig.send(1, ogmData(true, 0, 0), i).succeeded());
    if (!endsFirst)
        QVERIFY(rig.end(0).succeeded());
    QVERIFY(rig.end(1).succeeded());
    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    std::vector<const OutPage *> own;
    for (const auto &p : pages)
        if (p.serial == f->serial)
            own.push_back(&p);
    QVERIFY(own.back()->eos);
    QCOMPARE(std::count_if(pages.begin(), pages.end(), [&](const OutPage &p) { return p.serial == f->serial && p.eos; }), 1);
    if (endsFirst)
        QCOMPARE(own.back()->packets.back(), f->headers.back());
    else
        QCOMPARE(own.back()->packets, std::vector<QByteArray>{packet});
    QCOMPARE(own.back()->granule, std::optional<qint64>(0));
}

void TestOggMuxer::invalidGranulesRefused_data()
{
    QTest::addColumn<qint64>("segmentEnd"); // -1: no end trim
    QTest::addColumn<QList<qint64>>("granules");
    QTest::addColumn<bool>("framingThread"); // the packets after the first framed on the framing thread
    for (const bool threaded : {false, true}) {
        const char *where = threaded ? "framing thread" : "streaming thread";
        QTest::addRow("end trim before the segment's start, %s", where) << 500LL << QList<qint64>{1024, 2048} << threaded;
        QTest::addRow("positions running backwards, %s", where)
            << -1LL << QList<qint64>{1024, 4096, 3072, 5120} << threaded;
    }
}

void TestOggMuxer::invalidGranulesRefused()
{
    // An excerpt whose granule positions would be negative or run backwards is refused: the multiplexer fails
    // and never ends its output, so the writer never reports it complete.
    QFETCH(qint64, segmentEnd);
    QFETCH(QList<qint64>, granules);
    QFETCH(bool, framingThread);
    const auto f = formatOf(QStringLiteral("vorbis"), 7);
    Rig rig;
    if (framingThread)
        rig.mux->setFramingThreadAfter(0);
    QVERIFY(rig.connect({f}));
    QVERIFY(rig.segment(0, 1000, segmentEnd < 0 ? std::nullopt : std::optional<qint64>(segmentEnd)).succeeded());
    HResult hr = S_OK;
    for (int i = 0; i < granules.size() && hr.succeeded(); ++i)
        hr = rig.send(0, QByteArray("\0p", 2) + QByteArray::number(i), 1000 + granules[i], i == 0);
    if (hr.succeeded())
        hr = rig.end(0);
    QVERIFY(hr.failed());
    QCOMPARE(rig.sink->ends, 0);
    QCOMPARE(rig.mux->ErrorText(), Texts::invalidGranules(f->displayName()));
}

void TestOggMuxer::replacedHeaders()
{
    // A kind whose strategy gives the excerpt headers of its own: nothing goes out until its segment brings
    // them; what the other stream sent meanwhile (packets, even its end) follows the headers in its order.
    static StreamKindRow rewriting = *formatOf(QStringLiteral("vorbis"), 1)->row;
    rewriting.rewritesHeaders = true;
    const auto own = formatOf(QStringLiteral("vorbis"), 20);
    own->row = &rewriting;
    const auto other = formatOf(QStringLiteral("audio"), 21);
    Rig rig;
    QVERIFY(rig.connect({own, other}));
    QVERIFY(rig.segment(1, 0).succeeded());
    const std::vector<QByteArray> early = {ogmData(true, 0, 0, "a0"), ogmData(true, 0, 0, "a1")};
    QVERIFY(rig.send(1, early[0], 0).succeeded());
    QVERIFY(rig.send(1, early[1], 1152).succeeded());
    QVERIFY(rig.end(1).succeeded());
    QCOMPARE(rig.sink->bytes.size(), qsizetype(0));

    const std::vector<QByteArray> replaced = {QByteArray("\x01vorbis-excerpt", 16), own->headers[1], own->headers[2]};
    SegmentInfo segment;
    segment.stop = 10 * MediaTime::Second;
    segment.headers = replaced;
    QVERIFY(rig.inputs[0]->NewSegment(segment).succeeded());
    QVERIFY(rig.sink->bytes.size() > 0);
    QVERIFY(rig.send(0, QByteArray("\0p0", 3), 1024).succeeded());
    QVERIFY(rig.send(0, QByteArray("\0p1", 3), 2048).succeeded());
    QVERIFY(rig.end(0).succeeded());
    QCOMPARE(rig.sink->ends, 1);

    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    QVERIFY(pages.size() >= 2);
    QVERIFY(pages[0].bos && pages[1].bos);
    QCOMPARE(pages[0].packets, std::vector<QByteArray>{replaced[0]});
    QCOMPARE(pages[1].packets, std::vector<QByteArray>{other->headers[0]});
    std::map<int, std::vector<QByteArray>> packets;
    std::map<int, int> eos;
    for (const auto &page : pages) {
        packets[page.serial].insert(packets[page.serial].end(), page.packets.begin(), page.packets.end());
        eos[page.serial] += page.eos;
    }
    std::vector<QByteArray> ownExpected = replaced;
    ownExpected.push_back(QByteArray("\0p0", 3));
    ownExpected.push_back(QByteArray("\0p1", 3));
    QCOMPARE(packets[own->serial], ownExpected);
    std::vector<QByteArray> otherExpected = other->headers;
    otherExpected.insert(otherExpected.end(), early.begin(), early.end());
    QCOMPARE(packets[other->serial], otherExpected);
    QCOMPARE(eos[own->serial], 1);
    QCOMPARE(eos[other->serial], 1);
}

void TestOggMuxer::pagesOrderedInTheExcerptsTime()
{
    // A stream whose excerpt keeps a second of packets before its start (as an Opus pre-roll behind a new
    // pre-skip): its output granule positions count that second too. Its pages are ordered among the other
    // stream's by the excerpt's time, not a second late.
    const auto audio = formatOf(QStringLiteral("vorbis"), 30);
    const auto other = formatOf(QStringLiteral("audio"), 31);
    Rig rig;
    QVERIFY(rig.connect({audio, other}));
    const REFERENCE_TIME start = 5 * MediaTime::Second;
    const qint64 rate = 48000;
    const qint64 audioBase = *streamGranule(*audio, start) - rate; // one second before the start
    QVERIFY(rig.segment(0, audioBase, std::nullopt, start).succeeded());
    QVERIFY(rig.segment(1, *streamGranule(*other, start), std::nullopt, start).succeeded());
    // Both streams from the excerpt's time 0 to 4 s, interleaved by time as a splitter delivers them.
    for (int i = 0; i < 200; ++i) {
        const REFERENCE_TIME t = start + i * 20 * MediaTime::Millisecond;
        QVERIFY(rig.send(0, QByteArray(1, '\0') + QByteArray::number(i), *streamGranule(*audio, t)).succeeded());
        QVERIFY(rig.send(1, ogmData(true, 0, 0, QByteArray::number(i)), *streamGranule(*other, t)).succeeded());
    }
    QVERIFY(rig.end(0).succeeded());
    QVERIFY(rig.end(1).succeeded());
    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    REFERENCE_TIME latest = 0;
    int dataPages = 0;
    for (const auto &page : pages) {
        if (!page.granule || page.packets.empty() || page.bos)
            continue;
        const bool isAudio = page.serial == audio->serial;
        REFERENCE_TIME t = isAudio ? *audio->row->granuleToTime(*audio, *page.granule) - MediaTime::Second
                                   : *other->row->granuleToTime(*other, *page.granule);
        if (t <= 0)
            continue; // header pages
        ++dataPages;
        QVERIFY2(t >= latest - 500 * MediaTime::Millisecond,
                 qPrintable(QStringLiteral("a page of %1 at %2 ms after one at %3 ms")
                                .arg(page.serial).arg(t / MediaTime::Millisecond).arg(latest / MediaTime::Millisecond)));
        latest = std::max(latest, t);
    }
    QVERIFY(dataPages > 4);
}

// A long excerpt goes through the framing thread: the pages are the same, byte for byte, as those framed
// on the streaming thread, wherever the thread takes over and however the packets fall into its batches
// (a stream's held-back packet in an earlier batch, a picture larger than a batch, a sparse subtitle).
void TestOggMuxer::framingThread_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("pictureBytes");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<qint64>("framingAfter");
    const QStringList all{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("text")};
    QTest::newRow("video, audio, text; from the second packet") << all << 60 << 6000 << false << 0LL;
    QTest::newRow("video, audio, text; after 1 MB") << all << 60 << 6000 << false << qint64(1024 * 1024);
    QTest::newRow("vorbis and video, end trimmed") << QStringList{QStringLiteral("vorbis"), QStringLiteral("video")}
                                                   << 40 << 9000 << true << qint64(100000);
    QTest::newRow("pictures larger than a batch") << QStringList{QStringLiteral("video"), QStringLiteral("audio")}
                                                  << 4 << 400000 << false << 0LL;
    QTest::newRow("vorbis alone, small packets") << QStringList{QStringLiteral("vorbis")} << 120 << 0 << true << 0LL;
}

void TestOggMuxer::framingThread()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, seconds);
    QFETCH(int, pictureBytes);
    QFETCH(bool, trim);
    QFETCH(qint64, framingAfter);
    const Muxed inline_ = muxed(kinds, seconds, pictureBytes, trim, std::numeric_limits<std::size_t>::max());
    const Muxed threaded = muxed(kinds, seconds, pictureBytes, trim, std::size_t(framingAfter));
    QVERIFY(inline_.result.succeeded());
    QVERIFY(threaded.result.succeeded());
    QVERIFY(inline_.bytes.size() > 2 * 1024 * 1024 || kinds.size() == 1);
    QCOMPARE(threaded.ends, 1);
    QCOMPARE(inline_.ends, 1);
    QCOMPARE(threaded.bytes.size(), inline_.bytes.size());
    QVERIFY(threaded.bytes == inline_.bytes);
    bool ok = false;
    readPages(threaded.bytes, &ok);
    QVERIFY(ok);
}

// Stopped while the framing thread has batches still to frame (the stream never ends): the thread ends, no
// end of stream goes to the writer; paused again, the multiplexer writes a whole new excerpt.
void TestOggMuxer::framingThreadStopped()
{
    const auto video = formatOf(QStringLiteral("video"), 50);
    Rig rig;
    rig.mux->setFramingThreadAfter(0);
    QVERIFY(rig.connect({video}));
    QVERIFY(rig.segment(0, 0).succeeded());
    for (int i = 0; i < 400; ++i)
        QVERIFY(rig.send(0, ogmData(i % 25 == 0, 0, 0, QByteArray(20000, 'v')), i + 1).succeeded());
    QVERIFY(rig.mux->Stop().succeeded());
    QCOMPARE(rig.sink->ends, 0);

    rig.sink->bytes.clear();
    QVERIFY(rig.mux->Pause().succeeded());
    QVERIFY(rig.segment(0, 0).succeeded());
    for (int i = 0; i < 100; ++i)
        QVERIFY(rig.send(0, ogmData(i % 25 == 0, 0, 0, QByteArray(20000, 'w')), i + 1).succeeded());
    QVERIFY(rig.end(0).succeeded());
    QCOMPARE(rig.sink->ends, 1);
    bool ok = false;
    const auto pages = readPages(rig.sink->bytes, &ok);
    QVERIFY(ok);
    std::size_t packets = 0;
    for (const auto &page : pages)
        packets += page.packets.size();
    QCOMPARE(packets, video->headers.size() + 100);
    QVERIFY(pages.back().eos);
}

QTEST_GUILESS_MAIN(TestOggMuxer)
#include "tst_OggMuxer.moc"
