/*
 * Checks the conversions between media times, counted in units of 100 nanoseconds (10,000,000 to
 * the second), and whole seconds or display text, together with addition and subtraction that
 * report overflow. The functions under test take plain values and share no state, so the rows are
 * independent and their order doesn't matter. Most of the rows sit at boundaries: just below a
 * full unit, negative times, and the ends of the 32-bit and 64-bit ranges. They pin down exact
 * results there, including wrapping and signs that may look surprising.
 */
#include "core/MediaTime.h"

#include <QtTest>

#include <limits>

namespace {
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();
} // namespace

class TestMediaTime : public QObject {
    Q_OBJECT

private slots:
    void toSeconds_data();
    void toSeconds();
    void fromSeconds_data();
    void fromSeconds();
    void formatMediaTime_data();
    void formatMediaTime();
    void checkedArithmetic_data();
    void checkedArithmetic();
};

// Two steps are pinned down: the division drops the fraction toward zero, and the quotient is then
// reduced to its low 32 bits instead of being clamped.
void TestMediaTime::toSeconds_data()
{
    QTest::addColumn<qint64>("t");
    QTest::addColumn<int>("seconds");

    QTest::newRow("0") << qint64(0) << 0;
    QTest::newRow("just under 1 s") << qint64(9'999'999) << 0;
    QTest::newRow("1 s") << qint64(10'000'000) << 1;
    QTest::newRow("19,999,999 truncates") << qint64(19'999'999) << 1;
    QTest::newRow("-5,000,000 toward zero") << qint64(-5'000'000) << 0;
    QTest::newRow("-15,000,000 toward zero") << qint64(-15'000'000) << -1;
    QTest::newRow("-1 s") << qint64(-10'000'000) << -1;
    QTest::newRow("int32 max seconds") << qint64(2'147'483'647) * 10'000'000 << 2'147'483'647;
    // The quotient 2,147,483,648 is 0x80000000, which reads as the lowest int. That value is
    // written as a subtraction because 2,147,483,648 is too large for an int literal.
    QTest::newRow("2^31 s wraps to int32 min") << qint64(2'147'483'648) * 10'000'000 << int(-2'147'483'647 - 1);
    QTest::newRow("-(2^31+1) s wraps to int32 max") << qint64(-2'147'483'649) * 10'000'000 << 2'147'483'647;
    QTest::newRow("2^32+5 s keeps low bits") << qint64(4'294'967'301) * 10'000'000 << 5;
    // The quotient is 922,337,203,685. Taking away 214 times 2^32 leaves 3,214,202,341, which as a
    // signed 32-bit number is -1,080,764,955.
    QTest::newRow("int64 max") << qint64(Max64) << -1'080'764'955;
    QTest::newRow("int64 min") << qint64(Min64) << 1'080'764'955;
}

void TestMediaTime::toSeconds()
{
    QFETCH(qint64, t);
    QFETCH(int, seconds);
    QCOMPARE(ToSeconds(t), seconds);
}

void TestMediaTime::fromSeconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<qint64>("t");

    QTest::newRow("0") << 0 << qint64(0);
    QTest::newRow("1") << 1 << qint64(10'000'000);
    QTest::newRow("-1") << -1 << qint64(-10'000'000);
    // The product needs 64 bits; multiplying as int would overflow from 215 seconds on.
    QTest::newRow("int32 max, no overflow") << 2'147'483'647 << qint64(21'474'836'470'000'000);
    QTest::newRow("int32 min, no overflow") << int(-2'147'483'647 - 1) << qint64(-21'474'836'480'000'000);
}

// A whole number of seconds divides back without remainder and fits an int, so the round trip must
// hold for negative seconds and both int limits too.
void TestMediaTime::fromSeconds()
{
    QFETCH(int, seconds);
    QFETCH(qint64, t);
    QCOMPARE(FromSeconds(seconds), t);
    // The trackbar's round trip must give back its own position.
    QCOMPARE(ToSeconds(FromSeconds(seconds)), seconds);
}

void TestMediaTime::formatMediaTime_data()
{
    QTest::addColumn<qint64>("t");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << qint64(0) << QStringLiteral("00:00:00.000");
    QTest::newRow("below 1 ms dropped") << qint64(9'999) << QStringLiteral("00:00:00.000");
    QTest::newRow("1 ms") << qint64(10'000) << QStringLiteral("00:00:00.001");
    QTest::newRow("0.1 s") << qint64(1'000'000) << QStringLiteral("00:00:00.100");
    // 59.9999999 s shows as 59.999. Digits below a millisecond are cut, so a time is never
    // displayed later than it is.
    QTest::newRow("not rounded up to a minute") << qint64(599'999'999) << QStringLiteral("00:00:59.999");
    QTest::newRow("12:34:56.789") << qint64(452'967'890'000) << QStringLiteral("12:34:56.789");
    QTest::newRow("05:59:59.999") << qint64(215'999'999'999) << QStringLiteral("05:59:59.999");
    QTest::newRow("99:59:59.999") << qint64(3'599'999'990'000) << QStringLiteral("99:59:59.999");
    // Two digits are the minimum width for hours, not a limit; there is no wrap at 24 or 100.
    QTest::newRow("one ms more: 100 hours") << qint64(3'600'000'000'000) << QStringLiteral("100:00:00.000");
    QTest::newRow("int64 max") << qint64(Max64) << QStringLiteral("256204778:48:05.477");
    // The fields come from signed division and remainder, so each non-zero one carries its own
    // minus sign, and the zero padding follows the sign: -1 s is "-01" and -1 ms is "-001".
    QTest::newRow("-1.5 s: each field signed") << qint64(-15'000'000) << QStringLiteral("00:00:-01.-500");
    QTest::newRow("-1 ms") << qint64(-10'000) << QStringLiteral("00:00:00.-001");
    QTest::newRow("-1:02:03.004") << -(qint64(36'000'000'000) + 2 * 600'000'000 + 3 * 10'000'000 + 4 * 10'000)
                                  << QStringLiteral("-01:-02:-03.-004");
    // The lowest value has no positive counterpart in 64 bits, so code that first negated the time
    // would overflow here.
    QTest::newRow("int64 min") << qint64(Min64) << QStringLiteral("-256204778:-48:-05.-477");
}

void TestMediaTime::formatMediaTime()
{
    QFETCH(qint64, t);
    QFETCH(QString, text);
    QCOMPARE(FormatMediaTime(t), text);
}

// A row gives one pair of operands and says separately whether the sum and the difference fit into
// 64 bits.
void TestMediaTime::checkedArithmetic_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<bool>("addOk");
    QTest::addColumn<bool>("subOk");

    QTest::newRow("small") << qint64(5) << qint64(3) << true << true;
    QTest::newRow("max + 0, max - 0") << qint64(Max64) << qint64(0) << true << true;
    QTest::newRow("max + 1") << qint64(Max64) << qint64(1) << false << true;
    QTest::newRow("min - 1") << qint64(Min64) << qint64(1) << true << false;
    QTest::newRow("0 - min") << qint64(0) << qint64(Min64) << true << false;
    // The lowest value is -2^63, so -1 minus it is 2^63 - 1, exactly the maximum. Negating the
    // second operand first would overflow although the result fits.
    QTest::newRow("-1 - min, -1 + min") << qint64(-1) << qint64(Min64) << false << true;
    QTest::newRow("-1 - max reaches min") << qint64(-1) << qint64(Max64) << true << true;
    // One below the previous row: -2 minus the maximum is -2^63 - 1, just out of range.
    QTest::newRow("-2 - max") << qint64(-2) << qint64(Max64) << true << false;
}

void TestMediaTime::checkedArithmetic()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(bool, addOk);
    QFETCH(bool, subOk);
    const auto sum = MediaTime::checkedAdd(a, b);
    const auto diff = MediaTime::checkedSub(a, b);
    QCOMPARE(sum.has_value(), addOk);
    QCOMPARE(diff.has_value(), subOk);
    // The expected value is computed unsigned, where wrapping is defined, so the test itself can't
    // run into signed overflow. When a result is present it equals the true sum.
    if (sum)
        QCOMPARE(*sum, REFERENCE_TIME(qint64(quint64(a) + quint64(b))));
    if (diff)
        QCOMPARE(*diff, REFERENCE_TIME(qint64(quint64(a) - quint64(b))));
}

QTEST_GUILESS_MAIN(TestMediaTime)
#include "tst_MediaTime.moc"
