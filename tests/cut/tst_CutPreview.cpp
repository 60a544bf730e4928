// What Save As would write, without writing: sound starts at the mark, pictures at the key frame at or before
// it (with two picture streams, the earlier of their key frames); the length is from there to the end mark
// (within the file). Each answer is checked against the excerpt
// the cut really writes.
#include "CutTestSupport.h"

#include "core/Texts.h"
#include "cut/CutPreview.h"
#include "fixtures/TheoraFixture.h"
#include "fixtures/VorbisFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
REFERENCE_TIME ms(qint64 milliseconds)
{
    return milliseconds * MediaTime::Millisecond;
}
} // namespace

class TestCutPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void excerpt_data();
    void excerpt();
    void emptySelection();
    void refusedInput_data();
    void refusedInput();

private:
    QString input(const QString &name) const
    {
        if (name.endsWith(QLatin1String(".ogv")))
            return m_dir.filePath(name);
        return name.endsWith(QLatin1String(".ogm")) ? m_samples + QLatin1Char('/') + name : m_vorbis;
    }
    QTemporaryDir m_dir;
    QString m_samples;
    QString m_vorbis;
};

void TestCutPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_samples = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm");
    QVERIFY2(QFile::exists(m_samples + QStringLiteral("/xvid-vorbis-text.ogm")), qPrintable(m_samples));
    m_vorbis = m_dir.filePath(QStringLiteral("sound.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(m_vorbis, 44100, 2, 12, {}, &error), qPrintable(error));
    // Theora with Vorbis sound, a key frame every 12 frames (0.48 s); a second file with key frames every 20
    // (0.8 s), and both picture streams in one, that of the first file first.
    TheoraFixtureOptions theora;
    theora.sound = TheoraSound::Vorbis;
    QVERIFY2(writeTheoraFixture(m_dir.filePath(QStringLiteral("theora.ogv")), 6.0, theora, nullptr, &error),
             qPrintable(error));
    TheoraFixtureOptions other;
    other.keyInterval = 20;
    other.serialOffset = 0x7500;
    const QString keys20 = m_dir.filePath(QStringLiteral("keys-20.ogv"));
    QVERIFY2(writeTheoraFixture(keys20, 6.0, other, nullptr, &error), qPrintable(error));
    const ToolResult mux = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
         m_dir.filePath(QStringLiteral("theora.ogv")), QStringLiteral("-i"), keys20, QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-map"),
         QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-serial_offset"),
         QStringLiteral("900"), m_dir.filePath(QStringLiteral("two-pictures.ogv"))});
    QVERIFY2(mux.available && mux.exitCode == 0, qPrintable(mux.output));
}

void TestCutPreview::excerpt_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<qint64>("expectedStartMs");
    QTest::addColumn<qint64>("expectedEndMs");
    QTest::addColumn<bool>("keyFrame");

    // Key frames every 2 s in the OGM samples.
    QTest::newRow("vorbis: the mark itself") << "sound.ogg" << 3333LL << 7001LL << 3333LL << 7001LL << false;
    QTest::newRow("vorbis: from 0") << "sound.ogg" << 0LL << 500LL << 0LL << 500LL << false;
    QTest::newRow("vorbis: end past the file") << "sound.ogg" << 11000LL << 99000LL << 11000LL << 12000LL << false;
    QTest::newRow("ogm vorbis+text: key frame at 2 s") << "xvid-vorbis-text.ogm" << 3300LL << 6100LL << 2000LL << 6100LL << true;
    QTest::newRow("ogm: on a key frame") << "xvid-vorbis-text.ogm" << 4000LL << 5017LL << 4000LL << 5017LL << true;
    QTest::newRow("ogm: just before a key frame") << "xvid-vorbis-text.ogm" << 1999LL << 2503LL << 0LL << 2503LL << true;
    QTest::newRow("ogm: to the end") << "xvid-vorbis-text.ogm" << 7501LL << 8000LL << 6000LL << 8000LL << true;
    QTest::newRow("ogm mp3") << "xvid-mp3.ogm" << 6543LL << 7999LL << 6000LL << 7999LL << true;
    QTest::newRow("ogm ac3") << "xvid-ac3.ogm" << 2500LL << 3517LL << 2000LL << 3517LL << true;
    QTest::newRow("ogm without video: the mark") << "pcm-audio-only.ogm" << 3300LL << 6100LL << 3300LL << 6100LL << false;
    // 25 fps: 3217 ms lies in frame 80, whose key frame is 72 (2.88 s). 4777 ms lies in frame 119: key frame 108
    // (4.32 s) in the first picture stream, 100 (4 s) in the second.
    QTest::newRow("theora+vorbis: key frame at 2.88 s") << "theora.ogv" << 3217LL << 5503LL << 2880LL << 5503LL << true;
    QTest::newRow("theora: on a key frame") << "theora.ogv" << 1920LL << 2001LL << 1920LL << 2001LL << true;
    QTest::newRow("two picture streams: the second's earlier key frame")
        << "two-pictures.ogv" << 4777LL << 5503LL << 4000LL << 5503LL << true;
}

void TestCutPreview::excerpt()
{
    QFETCH(QString, sample);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(qint64, expectedStartMs);
    QFETCH(qint64, expectedEndMs);
    QFETCH(bool, keyFrame);

    CutPreview preview;
    QVERIFY2(preview.open(input(sample)), qPrintable(preview.failureMessage()));
    QCOMPARE(preview.startsOnKeyFrames(), keyFrame);
    const std::optional<ExcerptPreview> answer = preview.excerpt(ms(startMs), ms(endMs));
    QVERIFY2(answer, qPrintable(preview.failureMessage()));
    QCOMPARE(answer->start, ms(expectedStartMs));
    QCOMPARE(answer->end, ms(expectedEndMs));
    QCOMPARE(answer->keyFrameStart, keyFrame);
    QCOMPARE(answer->duration(), ms(expectedEndMs - expectedStartMs));
    // The same object answers again, for another selection and back.
    QVERIFY(preview.excerpt(0, ms(300)));
    QCOMPARE(preview.excerpt(ms(startMs), ms(endMs))->start, answer->start);

    // What the cut writes lasts as long: Vorbis to the sample; OGM to within a frame (25 fps) or an audio
    // packet, which it keeps whole.
    const QString output = m_dir.filePath(QStringLiteral("%1-%2.ogg").arg(qHash(QString::fromLatin1(QTest::currentDataTag()))).arg(startMs));
    const CutOutcome outcome = runCut(input(sample), output, ms(startMs), ms(endMs));
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    CutPreview written;
    QVERIFY2(written.open(output), qPrintable(written.failureMessage()));
    const REFERENCE_TIME tolerance = sample.endsWith(QLatin1String(".ogm")) ? ms(50) : ms(1);
    QVERIFY2(qAbs(written.duration() - answer->duration()) <= tolerance,
             qPrintable(QStringLiteral("written %1, foreseen %2").arg(written.duration()).arg(answer->duration())));
}

void TestCutPreview::emptySelection()
{
    CutPreview preview;
    QVERIFY(!preview.excerpt(0, ms(1000))); // nothing open
    QVERIFY(preview.open(input(QStringLiteral("xvid-mp3.ogm"))));
    QVERIFY(!preview.excerpt(ms(3000), ms(3000)));
    QVERIFY(!preview.excerpt(ms(3000), ms(2000)));
    QVERIFY(preview.duration() > ms(7000));
    QVERIFY(!preview.excerpt(preview.duration() + ms(1), preview.duration() + ms(2000))); // wholly past the end
    QCOMPARE(preview.excerpt(ms(-500), ms(1000))->start, 0);
    preview.close();
    QVERIFY(!preview.isOpen());
    QVERIFY(!preview.excerpt(0, ms(1000)));
}

void TestCutPreview::refusedInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << Texts::inputEmpty();
    QTest::newRow("text") << QByteArray(5000, 'x') << Texts::notAnOggFile();
}

void TestCutPreview::refusedInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("refused-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    CutPreview preview;
    QVERIFY(!preview.open(path));
    QCOMPARE(preview.failureMessage(), message);
    QVERIFY(!preview.isOpen());
    QVERIFY(!preview.open(m_dir.filePath(QStringLiteral("missing.ogg"))));
    QVERIFY(!preview.failureMessage().isEmpty());
}

QTEST_GUILESS_MAIN(TestCutPreview)
#include "tst_CutPreview.moc"
