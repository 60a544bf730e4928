// Cuts of Ogg Vorbis files made by other encoders than our fixture: oggenc, ffmpeg's own Vorbis encoder and
// libvorbis through ffmpeg lay out their pages differently (many packets on a page, pages of several
// seconds, no end trimming, a comment header over several pages, a whole file on one page). The inputs are
// made at test time; the test is skipped where ffmpeg or oggenc is missing.

#include "core/Texts.h"
#include "CutTestSupport.h"
#include "fixtures/VorbisFixture.h"
#include "SampleRange.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

namespace {
// The same serials as the input; per stream, page numbers from 0 without a gap and EOS on the last page only.
QString checkFraming(const QString &input, const QString &output)
{
    std::vector<OggPageInfo> in, out;
    QString error;
    // The || stops at the first file that cannot be read, so `error` holds the message of that
    // one.
    if (!readOggPages(input, &in, &error) || !readOggPages(output, &out, &error))
        return QStringLiteral("unreadable pages: ") + error;
    // `next` holds the page number due for each serial number, `ended` whether the last page seen
    // of that stream carried EOS. Keeping both per stream lets pages of several streams
    // interleave.
    std::map<int, qint64> next;
    std::map<int, bool> ended;
    for (const auto &p : out) {
        const bool first = !next.count(p.serialNumber);
        // A serial number seen for the first time must come with BOS and page number 0; a later
        // page must have no BOS and the number after its predecessor's. Looking up `ended` for a
        // new serial inserts false, so a first page passes, while a page after EOS fails.
        if (p.bos != first || ended[p.serialNumber] || p.pageNo != (first ? 0 : next[p.serialNumber]))
            return QStringLiteral("bad framing at page %1 of stream %2").arg(p.pageNo).arg(p.serialNumber);
        next[p.serialNumber] = p.pageNo + 1;
        ended[p.serialNumber] = p.eos;
    }
    std::map<int, bool> inSerials;
    for (const auto &p : in)
        inSerials[p.serialNumber] = true;
    // Equal counts here, together with the check below that each output serial is also in the
    // input, prove that the two sets are the same. Either check alone would miss a dropped or a
    // replaced stream.
    if (inSerials.size() != ended.size())
        return QStringLiteral("%1 streams instead of %2").arg(ended.size()).arg(inSerials.size());
    for (const auto &[serial, eos] : ended)
        if (!inSerials.count(serial) || !eos)
            return QStringLiteral("stream %1 unknown or without EOS").arg(serial);
    // An empty string means no problem; the caller tests for that.
    return {};
}

// Runs a tool and succeeds only if it was found and exited with 0. `error` must not be null: on
// failure it gets the program's name and output, on success it is left alone.
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    const ToolResult r = runTool(program, arguments);
    if (r.available && r.exitCode == 0)
        return true;
    *error = program + QStringLiteral(": ") + r.output;
    return false;
}

// Gives every page of the file the serial number `serial`.
bool setSerial(const QString &path, quint32 serial)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray d = f.readAll();
    qsizetype at = 0;
    // An Ogg page header has 27 fixed bytes, the last of which counts the segments. One length
    // byte per segment follows, and the sum of those is the size of the body, so the next page
    // starts at 27 + segments + body.
    while (at + 27 <= d.size() && d.mid(at, 4) == "OggS") {
        auto *h = reinterpret_cast<unsigned char *>(d.data() + at);
        const int segments = h[26];
        long body = 0;
        for (int i = 0; i < segments; ++i)
            body += h[27 + i];
        // A page that runs past the end of the data is refused before it is touched. The file on
        // disk is still unchanged then, because it is written only after the whole walk.
        if (at + 27 + segments + body > d.size())
            return false;
        // The serial number is stored little-endian in bytes 14 to 17: 3000000000 is 0xB2D05E00
        // and becomes 00 5E D0 B2.
        for (int i = 0; i < 4; ++i)
            h[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
        // The checksum covers the header too, so it must be set after the serial number; with the
        // old one a reader would reject the page. The ogg_page only points into `d`, so the new
        // checksum lands there directly.
        ogg_page page{h, 27 + segments, h + 27 + segments, body};
        ogg_page_checksum_set(&page);
        at += 27 + segments + body;
    }
    // Stopping short of the end means bytes that are no page, and nothing is written. Reading left
    // the position at the end, hence the seek; the size has not changed, so the write replaces the
    // old content completely.
    return at == d.size() && f.seek(0) && f.write(d) == d.size();
}

// A cover picture of about 270 KB as a Vorbis comment: the comment header spans several pages.
QByteArray pictureComment(const QByteArray &bmp)
{
    // The value is a FLAC picture block, big-endian, in base64. 300 x 300 pixels of 3 bytes make
    // 270000 bytes, about 360000 in base64, while an Ogg page holds at most 255 * 255 = 65025, so
    // the header needs at least six pages.
    QByteArray block;
    QDataStream s(&block, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    const QByteArray mime("image/bmp");
    s << quint32(3) << quint32(mime.size());
    // Written raw because the length is already in the stream; the << operator for a QByteArray
    // would put a second length before the bytes.
    s.writeRawData(mime.constData(), int(mime.size()));
    s << quint32(0) << quint32(300) << quint32(300) << quint32(24) << quint32(0) << quint32(bmp.size());
    s.writeRawData(bmp.constData(), int(bmp.size()));
    return "METADATA_BLOCK_PICTURE=" + block.toBase64();
}
} // namespace

// Inputs are made on demand by make() and shared by the rows that name the same one, while each
// cut of excerpt() writes a file of its own. They all live in m_dir, which deletes them when the
// test object goes.
class TestCutEncoders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void excerpt_data();
    void excerpt();
    void otherCodec_data();
    void otherCodec();

private:
    QString make(const QString &name, QString *error);

    QTemporaryDir m_dir;
    std::map<QString, QString> m_made; // input name -> file
    int m_count = 0;
};

void TestCutEncoders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase skips all tests of the class, so the others need not check for these
    // tools again.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("oggenc")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("vorbiscomment")).isEmpty())
        QSKIP("ffmpeg, oggenc or vorbiscomment is not installed");
}

// Makes the input `name` once: a WAV from one of ffmpeg's generators, then the encoder's file.
QString TestCutEncoders::make(const QString &name, QString *error)
{
    // Only a finished input is remembered, so after a failure the next row with that name tries
    // again.
    if (m_made.count(name))
        return m_made[name];
    const QString wav = m_dir.filePath(name + QStringLiteral(".wav"));
    const QString ogg = m_dir.filePath(name + QStringLiteral(".ogg"));
    // `extra` stands after the input and so applies to the WAV: "-ac 1" mixes the generator's
    // channels down to one.
    auto source = [&](const QString &lavfi, const QStringList &extra = {}) {
        QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), lavfi};
        a << extra << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-map_metadata") << QStringLiteral("-1")
          << wav;
        return run(QStringLiteral("ffmpeg"), a, error);
    };
    auto ffmpegEncode = [&](const QStringList &codec) {
        QStringList a{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-i"), wav};
        a << codec << ogg;
        return run(QStringLiteral("ffmpeg"), a, error);
    };
    auto oggenc = [&](const QStringList &options) {
        return run(QStringLiteral("oggenc"), QStringList{QStringLiteral("-Q")} << options << QStringLiteral("-o") << ogg << wav, error);
    };
    // Tones broken by silence: silent blocks make tiny packets and short blocks.
    const QString gaps = QStringLiteral("aevalsrc='if(lt(mod(t,1),0.5),0.5*sin(2*PI*440*t),0)|if(lt(mod(t,0.7),0.2),0.4*sin(2*PI*660*t),0)'");
    // The names below must match those in excerpt_data() letter for letter; an unknown name leaves
    // `ok` false and gives an empty path. In each branch && keeps the encoder from running on a
    // WAV that was not made.
    bool ok = false;
    if (name == QLatin1String("oggenc q-1 22050 stereo, silences"))
        ok = source(gaps + QStringLiteral(":s=22050:d=3")) && oggenc({QStringLiteral("-q"), QStringLiteral("-1")});
    else if (name == QLatin1String("oggenc q10 44100 mono"))
        ok = source(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2")) && oggenc({QStringLiteral("-q"), QStringLiteral("10")});
    else if (name == QLatin1String("oggenc managed 8000 mono, silences"))
        ok = source(gaps + QStringLiteral(":s=8000:d=3"), {QStringLiteral("-ac"), QStringLiteral("1")})
            && oggenc({QStringLiteral("--managed"), QStringLiteral("-b"), QStringLiteral("24")});
    else if (name == QLatin1String("oggenc 48000 5.1"))
        ok = source(QStringLiteral("aevalsrc='sin(2*PI*220*t)|sin(2*PI*330*t)|0.3*sin(2*PI*440*t)|0.2*sin(2*PI*550*t)|0.1*random(0)|0.2*sin(2*PI*60*t)':s=48000:d=1"))
            && oggenc({QStringLiteral("-q"), QStringLiteral("1")});
    else if (name == QLatin1String("oggenc 441 samples, one page"))
        ok = source(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.01")) && oggenc({QStringLiteral("-q"), QStringLiteral("0")});
    else if (name == QLatin1String("ffmpeg vorbis, no end trimming"))
        ok = source(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.5"), {QStringLiteral("-ac"), QStringLiteral("2")})
            && ffmpegEncode({QStringLiteral("-c:a"), QStringLiteral("vorbis"), QStringLiteral("-strict"), QStringLiteral("-2")});
    else if (name == QLatin1String("libvorbis, 5 s pages"))
        ok = source(QStringLiteral("anoisesrc=d=3:r=48000:a=0.3"), {QStringLiteral("-ac"), QStringLiteral("2")})
            && ffmpegEncode({QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-page_duration"), QStringLiteral("5000000")});
    else if (name == QLatin1String("oggenc, cover picture over several pages")) {
        const QString bmp = m_dir.filePath(QStringLiteral("cover.bmp"));
        const QString comments = m_dir.filePath(QStringLiteral("cover.txt"));
        // The order matters: the Ogg file must exist before vorbiscomment can replace its
        // comments, and the picture before it can be put into the comment file.
        ok = source(gaps + QStringLiteral(":s=22050:d=2")) && oggenc({QStringLiteral("-q"), QStringLiteral("0")})
            && run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=s=300x300"), QStringLiteral("-frames:v"),
                    QStringLiteral("1"), bmp},
                   error);
        if (ok) {
            QFile b(bmp);
            QFile c(comments);
            ok = b.open(QIODevice::ReadOnly) && c.open(QIODevice::WriteOnly);
            if (ok)
                ok = c.write("TITLE=With a cover\n" + pictureComment(b.readAll()) + '\n') > 0;
            // Closing flushes the buffered text to disk; vorbiscomment runs as another process and
            // could otherwise read an incomplete file.
            c.close();
            ok = ok && run(QStringLiteral("vorbiscomment"), {QStringLiteral("-w"), QStringLiteral("-c"), comments, ogg}, error);
        }
    }
    if (!ok)
        return {};
    m_made[name] = ogg;
    return ogg;
}

// Selections in milliseconds; "in last packet" places one inside the stream's last packet, short of the end.
void TestCutEncoders::excerpt_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<bool>("inLastPacket");
    const QString gaps = QStringLiteral("oggenc q-1 22050 stereo, silences");
    QTest::newRow("q-1: the whole file") << gaps << 0LL << 3000LL << false;
    // On the left channel 731 ms lies in the silence from 500 to 1000 ms and 1209 ms in the tone
    // that follows; the right channel sounds from 700 to 900 ms.
    QTest::newRow("q-1: from a silence into a tone") << gaps << 731LL << 1209LL << false;
    // The two zeros are placeholders: with the flag set, excerpt() works out the times from the
    // packet ends.
    QTest::newRow("q-1: in the last packet") << gaps << 0LL << 0LL << true;
    // Neither bound falls on a sample: at 44100 Hz, 333 ms is 14685.3 and 1667 ms is 73514.7, so
    // the rounding down to samples 14685 and 73514 is tested too.
    QTest::newRow("q10: middle") << QStringLiteral("oggenc q10 44100 mono") << 333LL << 1667LL << false;
    QTest::newRow("managed 8 kHz: silence to the end") << QStringLiteral("oggenc managed 8000 mono, silences") << 2601LL << 3500LL << false;
    QTest::newRow("5.1: middle") << QStringLiteral("oggenc 48000 5.1") << 123LL << 877LL << false;
    QTest::newRow("one page: 1 ms inside it") << QStringLiteral("oggenc 441 samples, one page") << 1LL << 2LL << false;
    // An end far past the 10 ms of sound stands for the end of the stream, since excerpt() limits
    // it to the total.
    QTest::newRow("one page: from 2 ms to the end") << QStringLiteral("oggenc 441 samples, one page") << 2LL << 1000LL << false;
    QTest::newRow("ffmpeg vorbis: middle") << QStringLiteral("ffmpeg vorbis, no end trimming") << 101LL << 397LL << false;
    QTest::newRow("ffmpeg vorbis: in the last packet") << QStringLiteral("ffmpeg vorbis, no end trimming") << 0LL << 0LL << true;
    QTest::newRow("libvorbis 5 s pages: middle") << QStringLiteral("libvorbis, 5 s pages") << 1234LL << 2345LL << false;
    QTest::newRow("libvorbis 5 s pages: the last ms") << QStringLiteral("libvorbis, 5 s pages") << 2999LL << 3000LL << false;
    QTest::newRow("cover: middle") << QStringLiteral("oggenc, cover picture over several pages") << 501LL << 1499LL << false;
}

// The excerpt is exactly samples [s0, s1) of the input. A selection with no packet boundary inside cannot be
// trimmed at both ends: then it starts exactly and ends where its packet ends, or, in the stream's last
// packet, starts where that packet starts and ends exactly.
void TestCutEncoders::excerpt()
{
    QFETCH(QString, input);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(bool, inLastPacket);
    QString error;
    const QString file = make(input, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    int rate = 0, channels = 0;
    const std::vector<float> whole = decodeWithVorbisfile(file, &rate, &channels);
    QVERIFY(!whole.empty() && rate > 0 && channels > 0);
    const qint64 total = qint64(whole.size()) / channels;
    const std::vector<qint64> ends = packetEnds(file);
    // The packet ends must reach exactly the decoded length. The search for a packet end further
    // down relies on this to find one for any selection.
    QVERIFY(!ends.empty() && ends.back() == total);
    REFERENCE_TIME start = startMs * MediaTime::Millisecond;
    REFERENCE_TIME end = endMs * MediaTime::Millisecond;
    if (inLastPacket) {
        // A third into the last packet, to two thirds: whole 100-ns units that fall on those samples.
        QVERIFY(ends.size() >= 2);
        // The last packet's samples start where the packet before it ends. With the minimum length
        // of 6 the selection is [a + 2, a + 4) of [a, a + 6), so it is not empty and touches
        // neither edge.
        const qint64 a = ends[ends.size() - 2];
        const qint64 length = total - a;
        QVERIFY(length >= 6);
        // Rounded up, because turning a time into a sample rounds down. Sample 100 at 44100 Hz is
        // at 22675.7 units: 22676 leads back to sample 100, but 22675 would give 99.
        start = REFERENCE_TIME((static_cast<__int128>(a + length / 3) * MediaTime::Second + rate - 1) / rate);
        end = REFERENCE_TIME((static_cast<__int128>(a + 2 * length / 3) * MediaTime::Second + rate - 1) / rate);
    }
    const QString output = m_dir.filePath(QStringLiteral("excerpt-%1.ogg").arg(++m_count));
    const CutOutcome outcome = runCut(file, output, start, end);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));

    const qint64 s0 = sampleAt(start, rate);
    const qint64 s1 = std::min(sampleAt(end, rate), total);
    int outRate = 0, outChannels = 0;
    const std::vector<float> excerpt = decodeWithVorbisfile(output, &outRate, &outChannels);
    QCOMPARE(outRate, rate);
    QCOMPARE(outChannels, channels);
    // The sizes are compared first, so std::equal never runs past the excerpt's range. The floats
    // must match with no tolerance, which audio encoded anew would not.
    auto equalsRange = [&](qint64 from, qint64 to) {
        return qint64(excerpt.size()) == (to - from) * channels
            && std::equal(excerpt.begin(), excerpt.end(), whole.begin() + from * channels);
    };
    bool exact = equalsRange(s0, s1);
    // The looser result is accepted only if no packet ends strictly between s0 and s1; an end
    // exactly on either bound does not count as inside.
    if (!exact && std::none_of(ends.begin(), ends.end(), [&](qint64 e) { return e > s0 && e < s1; })) {
        // The first end at or after s1 belongs to the packet that holds the selection's last
        // sample. With ends 128, 1152 and 2176, [300, 500) may come out as [300, 1152), and [1300,
        // 1500), in the last packet, as [1152, 1500).
        const qint64 packetEnd = *std::lower_bound(ends.begin(), ends.end(), s1);
        const bool last = packetEnd == total;
        // In a stream with a single packet end, that packet starts at 0. The 0 is also set when
        // the packet is not the last one, but is not used then.
        const qint64 packetStart = last && ends.size() >= 2 ? ends[ends.size() - 2] : 0;
        exact = last && s0 >= packetStart ? equalsRange(packetStart, s1) : equalsRange(s0, packetEnd);
    }
    QVERIFY2(exact, qPrintable(QStringLiteral("[%1, %2) of %3 samples: the excerpt holds %4").arg(s0).arg(s1).arg(total).arg(excerpt.size() / channels)));

    QString vendorIn, vendorOut;
    // These calls also fill the two vendor strings, so they must come before the comparison of
    // those.
    QCOMPARE(vorbisfileComments(output, &vendorOut), vorbisfileComments(file, &vendorIn));
    QCOMPARE(vendorOut, vendorIn);
    const QString framing = checkFraming(file, output);
    QVERIFY2(framing.isEmpty(), qPrintable(framing));
    const QString problems = validateOgg(output);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// A stream of a codec the cut does not know is refused with its serial number as the tools show it (unsigned,
// here above 2^31) and its codec's name.
void TestCutEncoders::otherCodec_data()
{
    // The encoder is ffmpeg's name for it and also names the files; the codec is the name expected
    // in the message.
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("codec");
    QTest::newRow("Speex") << "libspeex" << "Speex";
}

void TestCutEncoders::otherCodec()
{
    QFETCH(QString, encoder);
    QFETCH(QString, codec);
    const QString file = m_dir.filePath(encoder + QStringLiteral(".ogg"));
    // Called directly rather than through run(), because a failure here skips the row instead of
    // failing it.
    const ToolResult made = runTool(QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=frequency=440:sample_rate=16000:duration=2"), QStringLiteral("-c:a"), encoder, file});
    if (made.exitCode != 0)
        QSKIP("this ffmpeg has no such encoder");
    // Fixed so that the expected message is known. Read as a signed 32-bit number it would be
    // -1294967296, so a lost conversion shows up in the text.
    const quint32 serial = 3000000000U;
    QVERIFY(setSerial(file, serial));
    const CutOutcome outcome = runCut(file, m_dir.filePath(QStringLiteral("out-") + encoder + QStringLiteral(".ogg")),
                                      500 * MediaTime::Millisecond, 1500 * MediaTime::Millisecond);
    QVERIFY(!outcome.ok());
    // The expected text is built by the same Texts functions, so this checks that the right
    // reason, file, serial number and codec are reported, not the wording itself.
    QCOMPARE(outcome.message, Texts::aboutFile(file, Texts::streamCannotBeCut(Texts::streamName(qint64(serial), codec))));
}

// A main function without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestCutEncoders)
#include "tst_cut_encoders.moc"
