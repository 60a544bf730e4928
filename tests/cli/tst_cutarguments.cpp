/*
 * Checks the reading of the command line that cuts one range: input, output, start and end. The
 * data rows pair an argument list with the action, the error text and, for a cut, the names and
 * times expected. Times are counts of 100 ns, so 1.5 s is 15,000,000. Rows that are not a cut fill
 * the last three columns with an empty list and zeros, which the test does not compare.
 */
#include "cli/CutArguments.h"
#include "core/Texts.h"

#include <QTest>

using Action = CutArguments::Action;

class TestCutArguments : public QObject {
    Q_OBJECT
private slots:
    void parseCutArguments_data();
    void parseCutArguments();
};

void TestCutArguments::parseCutArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");

    // The literals are taken as UTF-8, which keeps the accented names intact on their way into a
    // QString.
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
    // Help is recognised before the count and the times are judged: x and the missing arguments
    // raise no error here.
    QTest::newRow("help wins over bad arguments") << list({"in.ogg", "x", "--help"}) << int(Action::Help)
                                                  << QString() << none << qint64(0) << qint64(0);
    QTest::newRow("version") << list({"--version"}) << int(Action::Version) << QString() << none << qint64(0)
                             << qint64(0);
    // After -- nothing is an option, so --help fills the fourth place, the end time, and is
    // refused as a time.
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
    // A dash followed by a digit goes to the time check, not to the unknown-option error that
    // --fast gets.
    QTest::newRow("negative start is a bad time") << list({"in.ogg", "out.ogg", "-5", "1"}) << usage
                                                  << Texts::cutInvalidTime(QStringLiteral("-5")) << none
                                                  << qint64(0) << qint64(0);
    QTest::newRow("bad start") << list({"in.ogg", "out.ogg", "1,5", "2"}) << usage
                               << Texts::cutInvalidTime(QStringLiteral("1,5")) << none << qint64(0) << qint64(0);
    // 75 is no valid count of seconds after a minute field.
    QTest::newRow("bad end") << list({"in.ogg", "out.ogg", "1", "2:75"}) << usage
                             << Texts::cutInvalidTime(QStringLiteral("2:75")) << none << qint64(0) << qint64(0);
    // The times are compared by value, not as text: 90 s and 01:30.000 are both 900,000,000 units,
    // and an empty range is refused.
    QTest::newRow("end equals start in another form") << list({"in.ogg", "out.ogg", "90", "01:30.000"}) << usage
                                                      << Texts::cutEndNotAfterStart() << none << qint64(0)
                                                      << qint64(0);
    // 1.9999999 s is 19,999,999 units, one below the start at 20,000,000: the smallest step by
    // which an end can come too early.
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

    // The :: is needed: inside the class the plain name means the test slot, which takes no
    // arguments.
    const CutArguments parsed = ::parseCutArguments(arguments);
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.error, error);
    // Names and times have a meaning for a cut alone, so other actions are judged by action and
    // error.
    if (parsed.action == Action::Cut) {
        QCOMPARE(QStringList({parsed.input, parsed.output}), files);
        QCOMPARE(parsed.start, start);
        QCOMPARE(parsed.end, end);
    }
}

QTEST_GUILESS_MAIN(TestCutArguments)
#include "tst_cutarguments.moc"
