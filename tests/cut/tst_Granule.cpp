// The granule arithmetic of the cut: checked operations that yield nothing instead of wrapping, saturated
// ones that clamp, the floor of a scaled division, and the page's -1 as an absent position.

#include "cut/ogg/Granule.h"

#include <QTest>

#include <climits>
#include <optional>

using Opt = std::optional<qint64>;
// The data tables below have Opt columns, and Qt Test keeps each cell as a value of a registered
// meta type, so std::optional<qint64> is declared as one here.
Q_DECLARE_METATYPE(Opt)

class TestGranule : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: it runs checked_data() first, then checked()
    // once per row. Renaming one of a pair without the other leaves the test without its rows.
    void checked_data();
    void checked();
    void saturated_data();
    void saturated();
    void mulDivFloor_data();
    void mulDivFloor();
    void pageForm_data();
    void pageForm();
};

// Each row gives one pair of operands to both operations, so a row where one overflows also checks
// that the other still yields its value. An empty Opt() stands for the expected overflow.
void TestGranule::checked_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<Opt>("sum");
    QTest::addColumn<Opt>("difference");
    QTest::newRow("small") << qint64(5) << qint64(3) << Opt(8) << Opt(2);
    QTest::newRow("negative result") << qint64(3) << qint64(5) << Opt(8) << Opt(-2);
    QTest::newRow("add overflows up") << qint64(INT64_MAX) << qint64(1) << Opt() << Opt(INT64_MAX - 1);
    QTest::newRow("sub overflows down") << qint64(INT64_MIN) << qint64(1) << Opt(INT64_MIN + 1) << Opt();
    // 0 - INT64_MIN is 2^63, one more than INT64_MAX, so negating b first would already overflow.
    QTest::newRow("sub of min overflows up") << qint64(0) << qint64(INT64_MIN) << Opt(INT64_MIN) << Opt();
    QTest::newRow("add overflows down") << qint64(INT64_MIN) << qint64(-1) << Opt() << Opt(INT64_MIN + 1);
    // The sum of the two extremes is -1 and fits, while their difference is 2^64 - 1.
    QTest::newRow("edges meet") << qint64(INT64_MAX) << qint64(INT64_MIN) << Opt(-1) << Opt();
}

// Comparing optionals checks presence as well as value, so a wrapped number cannot pass where
// nothing is expected.
void TestGranule::checked()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(Opt, sum);
    QFETCH(Opt, difference);
    QCOMPARE(Granule::add(a, b), sum);
    QCOMPARE(Granule::sub(a, b), difference);
}

void TestGranule::saturated_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<qint64>("difference");
    QTest::newRow("in range") << qint64(-7) << qint64(3) << qint64(-4) << qint64(-10);
    // The exact sum would be INT64_MAX + 4, while the difference is in range and must stay
    // unclamped.
    QTest::newRow("add clamps at max") << qint64(INT64_MAX - 1) << qint64(5) << qint64(INT64_MAX)
                                       << qint64(INT64_MAX - 6);
    QTest::newRow("add clamps at min") << qint64(INT64_MIN + 1) << qint64(-5) << qint64(INT64_MIN)
                                       << qint64(INT64_MIN + 6);
    QTest::newRow("sub clamps at min") << qint64(INT64_MIN) << qint64(1) << qint64(INT64_MIN + 1) << qint64(INT64_MIN);
    // Subtracting -1 adds 1, so the clamp is at the upper end although the operation is a
    // subtraction.
    QTest::newRow("sub of negative clamps at max")
        << qint64(INT64_MAX) << qint64(-1) << qint64(INT64_MAX - 1) << qint64(INT64_MAX);
}

void TestGranule::saturated()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QFETCH(qint64, difference);
    QCOMPARE(Granule::addSaturated(a, b), sum);
    QCOMPARE(Granule::subSaturated(a, b), difference);
}

// The expected result is value * mul / div rounded towards negative infinity, or empty when it
// does not fit or the divisor is not positive.
void TestGranule::mulDivFloor_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("mul");
    QTest::addColumn<qint64>("div");
    QTest::addColumn<Opt>("result");
    QTest::newRow("exact") << qint64(44100) << qint64(10000000) << qint64(44100) << Opt(10000000);
    QTest::newRow("floor of a positive") << qint64(1) << qint64(10000000) << qint64(44100) << Opt(226);
    // The quotient is about -226.76; C++ integer division would truncate it to -226, the floor is
    // -227.
    QTest::newRow("floor of a negative rounds down") << qint64(-1) << qint64(10000000) << qint64(44100) << Opt(-227);
    // -44100 / 441 leaves no remainder, so the rounding for negatives must not take off another 1.
    QTest::newRow("negative exact") << qint64(-441) << qint64(100) << qint64(441) << Opt(-100);
    QTest::newRow("negative factor") << qint64(3) << qint64(-1) << qint64(2) << Opt(-2);
    // The product needs more than 64 bits but the quotient fits, so overflow may be judged only on
    // the final result.
    QTest::newRow("intermediate beyond 64 bits")
        << qint64(INT64_MAX) << qint64(48000) << qint64(96000) << Opt(INT64_MAX / 2);
    QTest::newRow("result beyond 64 bits") << qint64(INT64_MAX) << qint64(3) << qint64(2) << Opt();
    QTest::newRow("result below 64 bits") << qint64(INT64_MIN) << qint64(3) << qint64(2) << Opt();
    QTest::newRow("largest result") << qint64(INT64_MAX) << qint64(1) << qint64(1) << Opt(INT64_MAX);
    QTest::newRow("smallest result") << qint64(INT64_MIN) << qint64(1) << qint64(1) << Opt(INT64_MIN);
    QTest::newRow("zero divisor") << qint64(5) << qint64(1) << qint64(0) << Opt();
    // The quotient -5 would fit; the divisor's sign alone makes the result empty.
    QTest::newRow("negative divisor") << qint64(5) << qint64(1) << qint64(-1) << Opt();
}

void TestGranule::mulDivFloor()
{
    QFETCH(qint64, value);
    QFETCH(qint64, mul);
    QFETCH(qint64, div);
    QFETCH(Opt, result);
    QCOMPARE(Granule::mulDivFloor(value, mul, div), result);
}

void TestGranule::pageForm_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<Opt>("position");
    QTest::newRow("no packet ends on the page") << qint64(-1) << Opt();
    QTest::newRow("zero") << qint64(0) << Opt(0);
    QTest::newRow("large") << qint64(INT64_MAX) << Opt(INT64_MAX);
    // Only -1 means absent; a test for any value below zero would lose this position.
    QTest::newRow("other negative values are positions") << qint64(-2) << Opt(-2);
}

void TestGranule::pageForm()
{
    QFETCH(qint64, stored);
    QFETCH(Opt, position);
    QCOMPARE(Granule::fromPage(stored), position);
    // The round trip also covers the empty case, which has to be written back as -1.
    QCOMPARE(Granule::toPage(Granule::fromPage(stored)), stored);
}

// The tests are plain arithmetic, so this main creates no application object.
QTEST_APPLESS_MAIN(TestGranule)
#include "tst_Granule.moc"
