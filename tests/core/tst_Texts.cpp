/*
 * Checks that message texts come out exactly: an OLE error code as eight upper-case hex digits,
 * and a path or name unchanged inside its sentence. The _data methods list the inputs, and their
 * partners compare the result for one row at a time.
 */
#include "core/Texts.h"

#include <QtTest>

class TestTexts : public QObject {
    Q_OBJECT

private slots:
    void oleError_data();
    void oleError();
    void pathsInsertedLiterally_data();
    void pathsInsertedLiterally();
};

void TestTexts::oleError_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("class not registered") << 0x80040154u << QStringLiteral("OLE error 80040154");
    QTest::newRow("upper-case hex") << 0x8004022Fu << QStringLiteral("OLE error 8004022F");
    // Short codes are filled up with zeros to eight digits.
    QTest::newRow("leading zeros") << 0xABCu << QStringLiteral("OLE error 00000ABC");
    QTest::newRow("zero") << 0u << QStringLiteral("OLE error 00000000");
    QTest::newRow("all bits") << 0xFFFFFFFFu << QStringLiteral("OLE error FFFFFFFF");
}

void TestTexts::oleError()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    QCOMPARE(Texts::oleError(code), text);
}

void TestTexts::pathsInsertedLiterally_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << QStringLiteral("/music/Song.ogg");
    // These would be replaced or dropped if the path were used as a format or went through a
    // second substitution.
    QTest::newRow("percent and placeholders") << QStringLiteral("/music/100% %s %1 %d/Song.ogg");
    QTest::newRow("quotes and bar") << QStringLiteral("/music/\"a|b\".ogg");
    QTest::newRow("empty") << QString();
}

void TestTexts::pathsInsertedLiterally()
{
    QFETCH(QString, path);
    // The expected text is joined with + so that the test itself does no placeholder substitution.
    QCOMPARE(Texts::fileNotSupported(path), QStringLiteral("File \"") + path + QStringLiteral("\" not supported"));
    QCOMPARE(Texts::layoutLoadError(path), QStringLiteral("Error loading previously saved settings file: ") + path);
    QCOMPARE(Texts::failedToSetData(path), QStringLiteral("Failed to set data for '") + path + QLatin1Char('\''));
    QCOMPARE(Texts::invalidDataType(path), QStringLiteral("Invalid data type for '") + path + QLatin1Char('\''));
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_Texts.moc"
