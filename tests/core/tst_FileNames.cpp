#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "support/ByteNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name as the program holds it, written with <xx> for the escape of byte 0xxx.
QString held(const char16_t *text)
{
    const QString written = QString::fromUtf16(text);
    QString name;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written.at(i) == QLatin1Char('<') && i + 3 < written.size() && written.at(i + 3) == QLatin1Char('>')) {
            name += QChar(char16_t(0xDC00 + written.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 3;
        } else {
            name += written.at(i);
        }
    }
    return name;
}

} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void bytesRoundTrip_data();
    void bytesRoundTrip();
    void urls_data();
    void urls();
    void filesOnDisk_data();
    void filesOnDisk();
    void messagesNameTheFileOnce();

private:
    QTemporaryDir m_dir;
};

// Every name turns back into its own bytes; valid UTF-8 reads as Qt reads it, every other byte as one escape.
void TestFileNames::bytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // the name as held; null: not checked

    QTest::newRow("ASCII") << QByteArray("/music/song.ogg") << QStringLiteral("/music/song.ogg");
    QTest::newRow("UTF-8 accent") << QByteArray("caf\xc3\xa9.ogg") << QStringLiteral("caf\u00e9.ogg");
    QTest::newRow("UTF-8 outside the BMP") << QByteArray("\xf0\x9f\x8e\xb5.ogg") << QString::fromUtf8("\xf0\x9f\x8e\xb5.ogg");
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.ogg") << held(u"caf<e9>.ogg");
    QTest::newRow("invalid continuation") << QByteArray("a\xc3(b.ogg") << held(u"a<c3>(b.ogg");
    QTest::newRow("stray continuation") << QByteArray("\x80x") << held(u"<80>x");
    QTest::newRow("sequence cut short at the end") << QByteArray("x\xe2\x82") << held(u"x<e2><82>");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << held(u"a<c0><af>b");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << held(u"<ed><a0><80>");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
    QTest::newRow("valid then invalid then valid") << QByteArray("\xc3\xa9\xff\xc3\xa9") << held(u"\u00e9<ff>\u00e9");
    QTest::newRow("spaces, percent and hash") << QByteArray("/a b/100% #1 \xe9.ogg") << held(u"/a b/100% #1 <e9>.ogg");
}

void TestFileNames::bytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString name = fileNameFromBytes(bytes);
    if (!expected.isNull())
        QCOMPARE(name, expected);
    QCOMPARE(fileNameBytes(name), bytes);
    // Whatever the locale: the same name from the program's arguments.
    QByteArray argument = bytes;
    char *argv[] = {argument.data()};
    QCOMPARE(commandLineArguments(1, argv), QStringList{name});
}

// A dropped file's URL gives the bytes its percent escapes stand for; the playback's URI goes the other way.
void TestFileNames::urls_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("Latin-1 byte") << QByteArray("file:///tmp/caf%E9.ogg") << QByteArray("/tmp/caf\xe9.ogg");
    QTest::newRow("UTF-8") << QByteArray("file:///tmp/caf%C3%A9.ogg") << QByteArray("/tmp/caf\xc3\xa9.ogg");
    QTest::newRow("invalid continuation") << QByteArray("file:///tmp/a%C3(b.ogg") << QByteArray("/tmp/a\xc3(b.ogg");
    QTest::newRow("spaces, percent and hash") << QByteArray("file:///tmp/100%25%20live%20%231.ogg")
                                              << QByteArray("/tmp/100% live #1.ogg");
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/x%E9.ogg") << QByteArray("/tmp/x\xe9.ogg");
    QTest::newRow("not a local file") << QByteArray("http://example.org/a.ogg") << QByteArray();
}

void TestFileNames::urls()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, path);
    const QString name = fileNameFromUrl(QUrl::fromEncoded(url));
    QCOMPARE(fileNameBytes(name), path);
    QCOMPARE(name.isEmpty(), path.isEmpty());
}

// Names that are not UTF-8 are found, compared and proposed by their bytes.
void TestFileNames::filesOnDisk_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.ogg");
    QTest::newRow("invalid continuation") << QByteArray("a\xc3(b.ogg");
    QTest::newRow("spaces, percent and hash") << QByteArray("100% \xe9 #1.ogg");
}

void TestFileNames::filesOnDisk()
{
    QFETCH(QByteArray, base);
    const QByteArray folder = QFile::encodeName(m_dir.path()) + '/' + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray input = folder + '/' + base;
    QVERIFY(writeBytes(input, "input"));
    const QString name = fileNameFromBytes(input);

    QVERIFY(fileExists(name));
    QCOMPARE(fileSizeBytes(name), qint64(5));
    QFile file;
    QCOMPARE(openForReading(file, name), QString());
    QCOMPARE(file.readAll(), QByteArray("input"));
    // The lossy name (U+FFFD in place of the byte) is another file, which does not exist.
    QVERIFY(!fileExists(QFile::decodeName(input)));

    // The same file under another path is refused as the same, by its bytes.
    const QByteArray link = folder + "/link " + base;
    QCOMPARE(::symlink(input.constData(), link.constData()), 0);
    QVERIFY(sameFileOnDisk(name, fileNameFromBytes(link)));
    QVERIFY_THROWS_EXCEPTION(Error, checkCutFiles(name, fileNameFromBytes(folder + "/./" + base)));
    QCOMPARE(outputTarget(fileNameFromBytes(link)).kind, OutputTarget::Kind::Replace);
    QCOMPARE(fileNameBytes(outputTarget(fileNameFromBytes(link)).path), input);

    // The proposed excerpt keeps the input's bytes, and the next free name is found by them.
    const QString proposal = SuggestExcerptName(name);
    QCOMPARE(fileNameBytes(proposal), folder + "/Excerpt from " + base);
    QVERIFY(writeBytes(fileNameBytes(proposal), "taken"));
    QCOMPARE(fileNameBytes(SuggestExcerptName(name)), folder + "/Excerpt (1) from " + base);

    // The name Qt's own dialog shows for it (U+FFFD in place of each byte that is not UTF-8) leads back to it;
    // a name that is not there stays as it is.
    QCOMPARE(fileNameBytes(fileNameFromShownName(QFile::decodeName(input))), input);
    const QString absent = QFile::decodeName(folder + "/gone " + base);
    QCOMPARE(fileNameFromShownName(absent), absent);
    // Two names that show the same: neither is taken for the other.
    QByteArray twin = input;
    twin.replace('\xe9', '\xe8').replace('\xc3', '\xc4');
    QVERIFY(writeBytes(twin, "twin"));
    QCOMPARE(fileNameFromShownName(QFile::decodeName(input)), QFile::decodeName(input));
    QCOMPARE(::unlink(twin.constData()), 0);

    // The temporary file beside an output is hidden in the output's folder and keeps its name's bytes.
    const QByteArray temporary = fileNameBytes(temporaryFileName(name, QStringLiteral("abc123")));
    QCOMPARE(temporary, folder + "/." + base + ".abc123");
    QList<QByteArray> expected{"Excerpt from " + base, base, "link " + base};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(namesIn(folder), expected);
}

// A message is about one file and names it once; it is not named again when a layer above names it too.
void TestFileNames::messagesNameTheFileOnce()
{
    const QString name = fileNameFromBytes("/tmp/caf\xe9.ogg");
    const QString once = messageAboutFile(name, Texts::notAnOggFile());
    QCOMPARE(once, Texts::aboutFile(name, Texts::notAnOggFile()));
    QVERIFY(once.startsWith(QLatin1Char('"') + name + QStringLiteral("\": ")));
    QCOMPARE(messageAboutFile(name, once), once);
    QCOMPARE(messageAboutFile(name, Texts::inputNotSeekable(name)), Texts::inputNotSeekable(name));
    QCOMPARE(messageAboutFile(QString(), Texts::notAnOggFile()), Texts::notAnOggFile());
    // A short name inside the sentence is no naming of the file.
    QCOMPARE(messageAboutFile(QStringLiteral("a"), Texts::notAnOggFile()), Texts::aboutFile(QStringLiteral("a"), Texts::notAnOggFile()));
    QCOMPARE(batchFailureLine(QStringLiteral("a"), Texts::notAnOggFile()), Texts::cutBatchFailure(QStringLiteral("a"), Texts::notAnOggFile()));
    QCOMPARE(batchFailureLine(name, once), once);
    QCOMPARE(messageAboutFile(name, QString()), QString());
    // A name with "%1" in it is taken literally.
    QCOMPARE(Texts::aboutFile(QStringLiteral("/a/%1 %2.ogg"), QStringLiteral("x")), QStringLiteral("\"/a/%1 %2.ogg\": x"));
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_FileNames.moc"
