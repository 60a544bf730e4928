/*
 * Checks how a typed time becomes a count of 100-ns units, and what the user is told when it does
 * not. The parse rows give a text with either its exact value or the reason for refusing it, and
 * the same reason then goes through timeTextMessage in the messages rows. The parser returns an
 * empty optional on failure and writes the reason through a pointer that may be left out.
 */
#include "core/Texts.h"
#include "core/TimeText.h"

#include <QTest>

#include <limits>

// Test table columns store their values in QVariant, which has to know the enum. This must stand
// outside the class and before the first use in addColumn.
Q_DECLARE_METATYPE(TimeTextError)

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void messages_data();
    void messages();
};

void TestTimeText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TimeTextError>("error");
    QTest::addColumn<qint64>("expected");

    using E = TimeTextError;
    // The largest 64-bit count, 9'223'372'036'854'775'807 units, is 922337203685.4775807 s. The
    // rows using it must parse, and one unit more must fail as too large.
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("zero") << QStringLiteral("0") << E::None << qint64(0);
    QTest::newRow("whole seconds") << QStringLiteral("12") << E::None << qint64(120'000'000);
    QTest::newRow("one decimal") << QStringLiteral("12.5") << E::None << qint64(125'000'000);
    QTest::newRow("100 ns") << QStringLiteral("0.0000001") << E::None << qint64(1);
    QTest::newRow("seven decimals") << QStringLiteral("1.2345678") << E::None << qint64(12'345'678);
    // Binary floating point reads 0.3 as 0.29999...; the digits must give exactly 3,000,000 units.
    QTest::newRow("no float rounding") << QStringLiteral("4.3") << E::None << qint64(43'000'000);
    QTest::newRow("leading zeros") << QStringLiteral("007") << E::None << qint64(70'000'000);
    QTest::newRow("an hour in seconds") << QStringLiteral("3600.000") << E::None << qint64(36'000'000'000);
    QTest::newRow("MM:SS.mmm") << QStringLiteral("01:30.250") << E::None << qint64(902'500'000);
    QTest::newRow("MM:SS") << QStringLiteral("1:05") << E::None << qint64(650'000'000);
    // Only fields after a colon are limited to 59, so 90 minutes may be written without hours.
    QTest::newRow("many minutes") << QStringLiteral("90:00") << E::None << qint64(54'000'000'000);
    // 3600 + 120 + 3.5 s = 3723.5 s.
    QTest::newRow("H:MM:SS.f") << QStringLiteral("1:02:03.5") << E::None << qint64(37'235'000'000);
    QTest::newRow("HH:MM:SS.mmm as shown") << QStringLiteral("00:00:00.001") << E::None << qint64(10'000);
    QTest::newRow("as the window shows it") << QStringLiteral("12:34:56.789") << E::None << qint64(452'967'890'000);
    QTest::newRow("many hours") << QStringLiteral("100:00:00") << E::None << qint64(3'600'000'000'000);
    QTest::newRow("largest in seconds") << QStringLiteral("922337203685.4775807") << E::None << max;
    // 256'204'778 h and 48 min are 922'337'203'680 s, and 5.4775807 s more reach the same maximum
    // as the row above.
    QTest::newRow("largest in hours") << QStringLiteral("256204778:48:05.4775807") << E::None << max;

    struct Bad {
        const char *text;
        E error;
    };
    // Fields after a colon need exactly two digits, and a decimal point needs digits on both
    // sides. The overflow rows fail at different points: 99999999999999999999 is too big as a
    // number, while 2562047788 hours fit in 64 bits until they are turned into units.
    const Bad bad[] = {
        {"", E::Empty},
        {" 1", E::NotATime},
        {"1 ", E::NotATime},
        {"+1", E::NotATime},
        {"-1", E::NotATime},
        {"1e3", E::NotATime},
        {".5", E::NotATime},
        {"5.", E::NotATime},
        {"1,5", E::NotATime},
        {"0x10", E::NotATime},
        {"1:5", E::NotATime},
        {"1::00", E::NotATime},
        {":30", E::NotATime},
        {"12:", E::NotATime},
        {"1:02:03:04", E::NotATime},
        {"00:1a", E::NotATime},
        {"1.-5", E::NotATime},
        {"1..5", E::NotATime},
        {"1:2:3", E::NotATime},
        {"1:60", E::FieldAbove59},
        {"1:00:60", E::FieldAbove59},
        {"1:60:00", E::FieldAbove59},
        {"0:61.5", E::FieldAbove59},
        // A text that is not a time says so, even when a field is also too large.
        {"x:60", E::NotATime},
        {"1.23456789", E::TooManyDecimals},
        {"1:00.00000001", E::TooManyDecimals},
        {"922337203685.4775808", E::TooLarge},
        {"256204778:48:05.4775808", E::TooLarge},
        {"99999999999999999999", E::TooLarge},
        {"99999999999999999999:00", E::TooLarge},
        {"2562047788:00:00", E::TooLarge},
    };
    for (const Bad &b : bad)
        QTest::newRow(qPrintable(QStringLiteral("bad '%1'").arg(QLatin1String(b.text))))
            << QString::fromLatin1(b.text) << b.error << qint64(0);
    // Digits of other scripts are digits to QChar, not to a time.
    QTest::newRow("bad arabic-indic digits") << QStringLiteral("\u0661\u0662") << E::NotATime << qint64(0);
    QTest::newRow("bad full-width digits") << QStringLiteral("\uff11\uff12") << E::NotATime << qint64(0);
}

void TestTimeText::parse()
{
    QFETCH(QString, text);
    QFETCH(TimeTextError, error);
    QFETCH(qint64, expected);
    // For a good text the parser must write None over this value.
    TimeTextError why = TimeTextError::TooLarge; // overwritten either way
    const std::optional<REFERENCE_TIME> time = parseTimeText(text, &why);
    QCOMPARE(why, error);
    QCOMPARE(time.has_value(), error == TimeTextError::None);
    if (time)
        QCOMPARE(*time, expected);
    // Without a place for the reason the result is the same.
    QCOMPARE(parseTimeText(text), time);
}

void TestTimeText::messages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("good") << QStringLiteral("1:30") << QString();
    QTest::newRow("empty") << QString()
                           << QStringLiteral("Type a time: seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)");
    // The wording is shared with the cutter, so this row compares with its function, while the
    // next one spells the sentence out.
    QTest::newRow("not a time is the cutter's message")
        << QStringLiteral("1,5") << Texts::cutInvalidTime(QStringLiteral("1,5"));
    QTest::newRow("not a time") << QStringLiteral("abc")
                                << QStringLiteral("Invalid time \"abc\": give seconds (12.5) or [HH:]MM:SS.mmm "
                                                  "(01:02:03.500)");
    QTest::newRow("field above 59")
        << QStringLiteral("0:75")
        << QStringLiteral("Invalid time \"0:75\": minutes and seconds after a colon go from 00 to 59");
    QTest::newRow("too many decimals")
        << QStringLiteral("0.12345678")
        << QStringLiteral("Invalid time \"0.12345678\": at most seven decimals (100 ns)");
    QTest::newRow("too large") << QStringLiteral("99999999999999999999")
                               << QStringLiteral("Invalid time \"99999999999999999999\": too large");
    // The text goes in literally.
    QTest::newRow("placeholders in the text") << QStringLiteral("%1 %s")
                                              << Texts::cutInvalidTime(QStringLiteral("%1 %s"));
}

void TestTimeText::messages()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    TimeTextError error = TimeTextError::None;
    // The returned time is not needed, as the message depends only on the reason and the text.
    parseTimeText(text, &error);
    QCOMPARE(timeTextMessage(error, text), message);
    // A message with quotation marks must have the typed text between them. The one for an empty
    // text has none and is skipped.
    if (message.contains(QLatin1Char('"')))
        QVERIFY(message.contains(QLatin1Char('"') + text + QLatin1Char('"')));
}

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_TimeText.moc"
