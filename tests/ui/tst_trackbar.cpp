// The trackbar alone: its labelled ticks, spaced to fit the width, and its unit of one millisecond.
#include "core/MediaTime.h"
#include "ui/TrackBar.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <limits>

// The static functions tickSpacing and tickLabel are tested with plain numbers first;
// ticksFitTheWidth then checks that a shown trackbar chooses its interval to match them. QtTest
// runs a _data function before the test of the same name and repeats the test for each row.
class TestTrackBar : public QObject {
    Q_OBJECT

private slots:
    void tickSpacing_data();
    void tickSpacing();
    void tickLabel_data();
    void tickLabel();
    void ticksFitTheWidth_data();
    void ticksFitTheWidth();
    void trackPositions_data();
    void trackPositions();
    void keysAndSilentPositions();
};

namespace {
// Trackbar positions are ints in milliseconds, so these constants and their products must stay
// within int: 20 days are 1,728,000,000, still below the limit of 2,147,483,647.
constexpr int Sec = 1000;
constexpr int Min = 60 * Sec;
constexpr int Hour = 60 * Min;
} // namespace

void TestTrackBar::tickSpacing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("minPixels");
    QTest::addColumn<int>("spacing");

    // 400 pixels with labels 40 apart: at most ten ticks.
    QTest::newRow("1 s") << 1 * Sec << 400 << 40 << 100;
    // The least spacing is minPixels * length / span, here 40 * 276 / 400 = 27.6 ms, and the
    // result is the next round step above it, 50. A step that meets the least spacing exactly is
    // taken, as 100 is for 1 s.
    QTest::newRow("0.276 s") << 276 << 400 << 40 << 50;
    QTest::newRow("4.038 s") << 4038 << 400 << 40 << 500;
    QTest::newRow("10 s") << 10 * Sec << 400 << 40 << 1 * Sec;
    QTest::newRow("30.5 s") << 30'500 << 400 << 40 << 5 * Sec;
    QTest::newRow("10 min") << 10 * Min << 400 << 40 << 1 * Min;
    // Needs 100 * 600 s / 400 = 150 s. The answer is 5 min, so the steps offer nothing between 150
    // s and 300 s.
    QTest::newRow("10 min, wide labels") << 10 * Min << 400 << 100 << 5 * Min;
    QTest::newRow("10 min, wide window") << 10 * Min << 1600 << 40 << 15 * Sec;
    QTest::newRow("3 h") << 3 * Hour << 400 << 40 << 30 * Min;
    QTest::newRow("3 h, wide labels") << 3 * Hour << 400 << 60 << 30 * Min;
    // 60 pixels need 27 min and still get 30 min; 70 need 31.5 min, which moves on to the next
    // step, a whole hour.
    QTest::newRow("3 h, wider labels") << 3 * Hour << 400 << 70 << 1 * Hour;
    QTest::newRow("20 days") << 20 * 24 * Hour << 400 << 40 << 2 * 24 * Hour;
    // A length of 0 gives the spacing 0, which means no ticks; code that divides by the spacing
    // has to test for it.
    QTest::newRow("no length") << 0 << 400 << 40 << 0;
    // No room at all counts as one pixel: one tick at the start, the next beyond the end.
    QTest::newRow("no room") << 10 * Sec << 0 << 40 << 10 * Min;
}

void TestTrackBar::tickSpacing()
{
    QFETCH(int, length);
    QFETCH(int, span);
    QFETCH(int, minPixels);
    QFETCH(int, spacing);
    // The product check after this is done in qint64, as 40 * 1,728,000,000 for 20 days would
    // overflow an int. It leaves out the rows with no length or no span, where the inequality says
    // nothing useful.
    QCOMPARE(TTrackBar::tickSpacing(length, span, minPixels), spacing);
    // The spacing leaves the room asked for.
    if (spacing > 0 && span > 0)
        QVERIFY(qint64(spacing) * span >= qint64(minPixels) * length);
}

void TestTrackBar::tickLabel_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("label");
    // The decimals follow the spacing, not the position: steps of 100 and 500 ms show one digit,
    // 50 ms shows two, and whole seconds show none.
    QTest::newRow("tenths under a second") << 200 << 100 << 276 << QStringLiteral("0.2");
    QTest::newRow("hundredths") << 250 << 50 << 276 << QStringLiteral("0.25");
    QTest::newRow("seconds") << 5 * Sec << 1 * Sec << 30'500 << QStringLiteral("0:05");
    QTest::newRow("minutes") << 3 * Min << 1 * Min << 10 * Min << QStringLiteral("3:00");
    QTest::newRow("minute and seconds") << 90 * Sec << 15 * Sec << 10 * Min << QStringLiteral("1:30");
    QTest::newRow("hours") << 90 * Min << 30 * Min << 3 * Hour << QStringLiteral("1:30:00");
    // Minutes and a fraction together: 61,500 ms is 1 min and 1.5 s, and the seconds keep their
    // leading zero.
    QTest::newRow("tenths past a minute") << 61'500 << 500 << 2 * Min << QStringLiteral("1:01.5");
}

void TestTrackBar::tickLabel()
{
    QFETCH(int, position);
    QFETCH(int, spacing);
    QFETCH(int, length);
    QFETCH(QString, label);
    QCOMPARE(TTrackBar::tickLabel(position, spacing, length), label);
}

void TestTrackBar::ticksFitTheWidth_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("1 s") << 1 * Sec;
    QTest::newRow("10 min") << 10 * Min;
    QTest::newRow("3 h") << 3 * Hour;
    QTest::newRow("0.276 s") << 276;
}

void TestTrackBar::ticksFitTheWidth()
{
    QFETCH(int, length);
    TTrackBar track;
    track.resize(426, 40);
    track.setRange(0, length);
    track.show();
    QVERIFY(QTest::qWaitForWindowExposed(&track));

    const int spacing = track.tickInterval();
    QVERIFY(spacing > 0);
    // Counts the tick at 0 as well; the division drops the rest after the last tick. A length of
    // 276 with a spacing of 50 gives 5 + 1 = 6.
    const int ticks = length / spacing + 1;
    // Several ticks, never a comb: each label fits between its neighbours.
    QVERIFY2(ticks >= 2 && ticks <= 20, qPrintable(QString::number(ticks)));
    QFont small = track.font();
    // Labels are measured at 0.8 of the widget's font size but never below 6 points: 10 points
    // give 8, while 7 would give 5.6 and are raised to 6.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    const QFontMetrics metrics(small);
    QStyleOptionSlider opt;
    // initFrom fills only the general widget fields, so the slider's own ones are set by hand
    // before the style is asked for the rectangles.
    opt.initFrom(&track);
    opt.orientation = Qt::Horizontal;
    opt.minimum = 0;
    opt.maximum = length;
    opt.tickPosition = track.tickPosition();
    const QRect groove = track.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, &track);
    const QRect handle = track.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &track);
    // The handle's width is taken off because a slider's position moves over the groove less the
    // handle. With 400 pixels left, a length of 600,000 and a spacing of 60,000, ticks stand 40
    // pixels apart.
    const double pixelsPerTick = double(groove.width() - handle.width()) * spacing / length;
    const QString widest = TTrackBar::tickLabel((ticks - 1) * spacing, spacing, length);
    QVERIFY2(pixelsPerTick >= metrics.horizontalAdvance(widest) + 4,
             qPrintable(QStringLiteral("%1 px for '%2'").arg(pixelsPerTick).arg(widest)));
    // The finest step that fits: half the spacing or less would not leave the room.
    QVERIFY(TTrackBar::tickSpacing(length, groove.width() - handle.width(), int(pixelsPerTick) + 1) > spacing);

    // The labels are drawn: ink below the ticks, between the first two ticks' columns and the last's.
    const QImage image = track.grab().toImage();
    // The grabbed image is in device pixels while the loops count widget pixels, so both
    // coordinates are scaled by this ratio.
    const qreal ratio = image.devicePixelRatio();
    const QColor background = track.palette().color(QPalette::Window);
    int inkColumns = 0;
    for (int x = 0; x < track.width(); ++x) {
        // Starts 8 pixels below the handle, so that its own pixels do not count as label ink. The
        // break makes a column count once, however many dark pixels it has.
        for (int y = handle.bottom() + 8; y < track.height(); ++y) {
            if (qAbs(image.pixelColor(int(x * ratio), int(y * ratio)).lightness() - background.lightness()) > 60) {
                ++inkColumns;
                break;
            }
        }
    }
    // Asks for more than 4 inked columns per interval, so 11 ticks need over 40; single-pixel
    // lines at the ticks would not reach that.
    QVERIFY2(inkColumns > (ticks - 1) * 4, qPrintable(QString::number(inkColumns)));

    // A wider bar gets finer ticks, never coarser ones.
    track.resize(1600, 40);
    // Read without a return to the event loop, so the trackbar must have renewed its interval by
    // the time resize returns.
    QVERIFY(track.tickInterval() <= spacing);
}

void TestTrackBar::trackPositions_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("maximum"); // of a file of that length
    QTest::newRow("zero") << qint64(0) << 0 << 0;
    // One position is 10,000 time units. Positions round down and the maximum rounds up, so 9,999
    // units are position 0 in a range that ends at 1.
    QTest::newRow("under a millisecond") << qint64(9'999) << 0 << 1;
    QTest::newRow("one millisecond") << qint64(10'000) << 1 << 1;
    QTest::newRow("4.038 s") << qint64(40'380'000) << 4038 << 4038;
    QTest::newRow("just past 4.038 s") << qint64(40'380'001) << 4038 << 4039;
    QTest::newRow("3 h") << qint64(108'000'000'000) << 3 * Hour << 3 * Hour;
    QTest::newRow("longest") << std::numeric_limits<qint64>::max() << std::numeric_limits<int>::max()
                             << std::numeric_limits<int>::max();
    // The position is cut towards zero, -1.5 to -1, but a maximum never goes below 0.
    QTest::newRow("negative") << qint64(-15'000) << -1 << 0;
}

void TestTrackBar::trackPositions()
{
    QFETCH(qint64, time);
    QFETCH(int, position);
    QFETCH(int, maximum);
    QCOMPARE(ToTrackPosition(time), position);
    QCOMPARE(TrackMaximum(time), maximum);
    // The last position of a file reaches its end.
    if (time > 0 && maximum < std::numeric_limits<int>::max())
        QVERIFY(FromTrackPosition(maximum) >= time);
    // Widened before multiplying, because the largest int times 10,000 does not fit in an int.
    QCOMPARE(FromTrackPosition(position), qint64(position) * 10'000);
}

void TestTrackBar::keysAndSilentPositions()
{
    TTrackBar track;
    track.resize(426, 40);
    track.setRange(0, 30'500);
    int changes = 0;
    track.OnChange = [&] { ++changes; };
    track.SetTrackPositionSilently(1'234);
    QCOMPARE(track.value(), 1'234);
    QCOMPARE(changes, 0);
    // A position beyond the range is held at the maximum, and that correction must stay silent
    // too.
    track.SetTrackPositionSilently(99'999);
    QCOMPARE(track.value(), 30'500);
    QCOMPARE(changes, 0);
    track.SetTrackPositionSilently(1'234);
    // An arrow key moves by 1,000, one second, and a page key by 10,000. The four key presses give
    // the four changes counted at the end; the silent calls add none.
    QTest::keyClick(&track, Qt::Key_Right);
    QCOMPARE(track.value(), 2'234);
    QTest::keyClick(&track, Qt::Key_PageUp);
    QCOMPARE(track.value(), 12'234);
    QTest::keyClick(&track, Qt::Key_Left);
    QCOMPARE(track.value(), 11'234);
    QTest::keyClick(&track, Qt::Key_PageDown);
    QCOMPARE(track.value(), 1'234);
    QCOMPARE(changes, 4);
}

QTEST_MAIN(TestTrackBar)
#include "tst_trackbar.moc"
