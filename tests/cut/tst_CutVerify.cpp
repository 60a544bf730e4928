// Reading an excerpt back: a right excerpt passes (Vorbis, Ogg Media, Theora), and damage done after the cut, through
// CutJob's seam, is caught and named; the comment override gives tracks their tags; the levels of the decoded
// sound show where it is loud.

#include "core/Texts.h"
#include "cut/CutJob.h"
#include "cut/OggInput.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/ShapedVorbis.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ogg/ogg.h>

#include <functional>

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
} // namespace

class TestCutVerify : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rightExcerptsPass_data();
    void rightExcerptsPass();
    void theoraExcerpts_data();
    void theoraExcerpts();
    void damageIsNamed_data();
    void damageIsNamed();
    void commentOverride();
    void levels();
    void unusualInputs_data();
    void unusualInputs();

private:
    QTemporaryDir m_dir;
    QString m_input; // 20 s, 44.1 kHz stereo, with tags
};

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
}

void TestCutVerify::rightExcerptsPass()
{
    QFETCH(QString, input);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    const QString source = input.isEmpty() ? m_input : qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/") + input;
    const QString output = m_dir.filePath(QStringLiteral("right.ogg"));
    const Cut cut = cutAndVerify(source, output, start, end);
    QVERIFY2(cut.complete, qPrintable(cut.failure));
    QVERIFY(cut.verified.checked);
    QVERIFY2(cut.verified.ok(), qPrintable(cut.verified.mismatch));
}

// Theora pages store key frame and offset: the file's facts and the excerpt's times are read as the cut counts
// frames, so that a Theora file's duration is its last frame's start and a right excerpt passes, while a last
// page that claims frames beyond the range is caught.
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

QTEST_GUILESS_MAIN(TestCutVerify)
#include "tst_CutVerify.moc"
