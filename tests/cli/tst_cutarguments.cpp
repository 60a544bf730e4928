#include "cli/CutArguments.h"
#include "core/Texts.h"

#include <QTest>

#include <limits>

using Action = CutArguments::Action;

class TestCutArguments : public QObject {
    Q_OBJECT
private slots:
    void parseCutTime_data();
    void parseCutTime();
    void parseCutArguments_data();
    void parseCutArguments();
};

void TestCutArguments::parseCutTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("expected");

    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("zero") << QStringLiteral("0") << true << qint64(0);
    QTest::newRow("whole seconds") << QStringLiteral("12") << true << qint64(120'000'000);
    QTest::newRow("one decimal") << QStringLiteral("12.5") << true << qint64(125'000'000);
    QTest::newRow("100 ns") << QStringLiteral("0.0000001") << true << qint64(1);
    QTest::newRow("seven decimals") << QStringLiteral("1.2345678") << true << qint64(12'345'678);
    // Binary floating point reads 0.3 as 0.29999...; the digits must give exactly 3,000,000 units.
    QTest::newRow("no float rounding") << QStringLiteral("4.3") << true << qint64(43'000'000);
    QTest::newRow("leading zeros") << QStringLiteral("007") << true << qint64(70'000'000);
    QTest::newRow("an hour in seconds") << QStringLiteral("3600.000") << true << qint64(36'000'000'000);
    QTest::newRow("MM:SS.mmm") << QStringLiteral("01:30.250") << true << qint64(902'500'000);
    QTest::newRow("MM:SS") << QStringLiteral("1:05") << true << qint64(650'000'000);
    QTest::newRow("many minutes") << QStringLiteral("90:00") << true << qint64(54'000'000'000);
    QTest::newRow("H:MM:SS.f") << QStringLiteral("1:02:03.5") << true << qint64(37'235'000'000);
    QTest::newRow("HH:MM:SS.mmm as shown") << QStringLiteral("00:00:00.001") << true << qint64(10'000);
    QTest::newRow("many hours") << QStringLiteral("100:00:00") << true << qint64(3'600'000'000'000);
    QTest::newRow("largest in seconds") << QStringLiteral("922337203685.4775807") << true << max;
    QTest::newRow("largest in hours") << QStringLiteral("256204778:48:05.4775807") << true << max;

    const char *bad[] = {
        "", " 1", "1 ", "+1", "-1", "1e3", ".5", "5.", "1.23456789", "1,5", "0x10", "1:5", "1:60", "1:00:60",
        "1:60:00", "1::00", ":30", "12:", "1:02:03:04", "00:1a", "1.-5", "1..5", "1:2:3", "922337203685.4775808",
        "256204778:48:05.4775808", "99999999999999999999", "99999999999999999999:00",
    };
    for (const char *text : bad)
        QTest::newRow(qPrintable(QStringLiteral("bad '%1'").arg(QLatin1String(text))))
            << QString::fromLatin1(text) << false << qint64(0);
    // Digits of other scripts are digits to QChar, not to a time.
    QTest::newRow("bad arabic-indic digits") << QStringLiteral("\u0661\u0662") << false << qint64(0);
    QTest::newRow("bad full-width digits") << QStringLiteral("\uff11\uff12") << false << qint64(0);
}

void TestCutArguments::parseCutTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, expected);
    const std::optional<REFERENCE_TIME> time = ::parseCutTime(text);
    QCOMPARE(time.has_value(), valid);
    if (valid)
        QCOMPARE(*time, expected);
}

void TestCutArguments::parseCutArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");

    const auto list = [](std::initializer_list<const char *> items) {
        QStringList result;
        for (const char *item : items)
            result << QString::fromUtf8(item);
        return result;
    };
    const int cut = int(Action::Cut);
    const int usage = int(Action::Usage);
    const QStringList none;

    QTest::newRow("cut") << list({"in.ogg", "out.ogg", "1.5", "00:02.000"}) << cut << QString()
                         << list({"in.ogg", "out.ogg"}) << qint64(15'000'000) << qint64(20'000'000);
    QTest::newRow("names with spaces and accents") << list({"a b é.ogg", "Auszug von a.ogg", "0", "1"}) << cut
                                                   << QString() << list({"a b é.ogg", "Auszug von a.ogg"})
                                                   << qint64(0) << qint64(10'000'000);
    QTest::newRow("-- before a name starting with -") << list({"--", "-in.ogg", "-out.ogg", "0", "1"}) << cut
                                                      << QString() << list({"-in.ogg", "-out.ogg"}) << qint64(0)
                                                      << qint64(10'000'000);
    QTest::newRow("a lone - is a name") << list({"-", "out.ogg", "0", "1"}) << cut << QString()
                                        << list({"-", "out.ogg"}) << qint64(0) << qint64(10'000'000);
    QTest::newRow("help") << list({"--help"}) << int(Action::Help) << QString() << none << qint64(0) << qint64(0);
    QTest::newRow("-h") << list({"-h"}) << int(Action::Help) << QString() << none << qint64(0) << qint64(0);
    QTest::newRow("help wins over bad arguments") << list({"in.ogg", "x", "--help"}) << int(Action::Help)
                                                  << QString() << none << qint64(0) << qint64(0);
    QTest::newRow("version") << list({"--version"}) << int(Action::Version) << QString() << none << qint64(0)
                             << qint64(0);
    QTest::newRow("help after -- is a name") << list({"in.ogg", "out.ogg", "0", "--", "--help"}) << usage
                                             << Texts::cutInvalidTime(QStringLiteral("--help")) << none
                                             << qint64(0) << qint64(0);
    QTest::newRow("nothing") << QStringList() << usage << Texts::cutArgumentCount() << none << qint64(0)
                             << qint64(0);
    QTest::newRow("three") << list({"in.ogg", "out.ogg", "0"}) << usage << Texts::cutArgumentCount() << none
                           << qint64(0) << qint64(0);
    QTest::newRow("five") << list({"in.ogg", "out.ogg", "0", "1", "2"}) << usage << Texts::cutArgumentCount()
                          << none << qint64(0) << qint64(0);
    QTest::newRow("unknown option") << list({"--fast", "in.ogg", "out.ogg", "0", "1"}) << usage
                                    << Texts::cutUnknownOption(QStringLiteral("--fast")) << none << qint64(0)
                                    << qint64(0);
    QTest::newRow("negative start is a bad time") << list({"in.ogg", "out.ogg", "-5", "1"}) << usage
                                                  << Texts::cutInvalidTime(QStringLiteral("-5")) << none
                                                  << qint64(0) << qint64(0);
    QTest::newRow("bad start") << list({"in.ogg", "out.ogg", "1,5", "2"}) << usage
                               << Texts::cutInvalidTime(QStringLiteral("1,5")) << none << qint64(0) << qint64(0);
    QTest::newRow("bad end") << list({"in.ogg", "out.ogg", "1", "2:75"}) << usage
                             << Texts::cutInvalidTime(QStringLiteral("2:75")) << none << qint64(0) << qint64(0);
    QTest::newRow("end equals start in another form") << list({"in.ogg", "out.ogg", "90", "01:30.000"}) << usage
                                                      << Texts::cutEndNotAfterStart() << none << qint64(0)
                                                      << qint64(0);
    QTest::newRow("end before start") << list({"in.ogg", "out.ogg", "2", "1.9999999"}) << usage
                                      << Texts::cutEndNotAfterStart() << none << qint64(0) << qint64(0);
}

void TestCutArguments::parseCutArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, error);
    QFETCH(QStringList, files);
    QFETCH(qint64, start);
    QFETCH(qint64, end);

    const CutArguments parsed = ::parseCutArguments(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.error, error);
    if (parsed.action == Action::Cut) {
        QCOMPARE(QStringList({parsed.input, parsed.output}), files);
        QCOMPARE(parsed.start, start);
        QCOMPARE(parsed.end, end);
    }
}

QTEST_GUILESS_MAIN(TestCutArguments)
#include "tst_cutarguments.moc"
