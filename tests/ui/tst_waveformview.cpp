// The waveform above the trackbar, in the main window over real pipelines: the envelope drawn is where the sound
// is (read from a picture of the view), the cache makes the second open need no decode, Close, another Open and
// quitting stop the computation, marks and position are drawn at their columns after a zoom, a click seeks
// (honouring Stop on move), a drag near a mark moves it (undone by Undo), zooming keeps the position in view
// and a zoomed view follows it, a deep zoom shows single samples, a file without sound leaves a note and no
// error, the view rests once complete, and the excerpt's real start is drawn and said.
#include "core/Texts.h"
#include "core/WaveformCache.h"
#include "fixtures/ShapedVorbis.h"
#include "fixtures/TheoraFixture.h"
#include "playback/WaveformSource.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"
#include "ui/WaveformView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {
constexpr int Rate = 8000;

// Pixels of column x drawn in the sound's colours.
int envelopeHeight(const QImage &image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c == TWaveformView::waveColor() || c == TWaveformView::rmsColor())
            ++count;
    }
    return count;
}

// The sound's rows of column x: [top, bottom], or top > bottom when nothing is drawn.
std::pair<int, int> envelopeRows(const QImage &image, int x)
{
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c == TWaveformView::waveColor() || c == TWaveformView::rmsColor()) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {top, bottom};
}

// The columns with at least one pixel of `color`.
QList<int> columnsOf(const QImage &image, const QColor &color)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == color) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

bool waitForState(TEditState &state, FILTER_STATE wanted)
{
    return pollUntil([&] { return state.Graph && state.Graph->GetState(10) == wanted; }, 5000);
}
} // namespace

class TestWaveformView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void envelopeIsWhereTheSoundIs_data();
    void envelopeIsWhereTheSoundIs();
    void eachChannelInItsLane();
    void cacheWrittenAndUsedOnSecondOpen();
    void computationStops_data();
    void computationStops();
    void marksAndPositionAtTheirColumnsAfterZoom();
    void clickSeeks_data();
    void clickSeeks();
    void dragNearMarkMovesIt_data();
    void dragNearMarkMovesIt();
    void zoomKeepsPositionInView_data();
    void zoomKeepsPositionInView();
    void zoomedViewFollowsPlayback();
    void deepZoomShowsSamples();
    void noSoundLeavesANote();
    void restsOnceComplete();
    void excerptStart_data();
    void excerptStart();

private:
    void open(const QString &file);
    bool waitComplete();
    QImage picture();
    QString cacheFolder() const { return m_dir.filePath(QStringLiteral("cache")); }

    QTemporaryDir m_dir;
    QString m_burst;   // 40 s, a tone from 25 s to 27 s, silence elsewhere
    QString m_ramp;    // 20 s rising from silence
    QString m_silence; // 10 s
    QString m_stereo;  // 20 s: left from 5 s to 6 s, right from 14 s to 15 s
    QString m_long;    // 30 min, for a computation that lasts
    QString m_video;   // Theora without sound
    std::unique_ptr<ErrorRecorder> m_errors;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TQuorvaneMain *w = nullptr;
};

void TestWaveformView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ConfigDirectory::setOverride(m_dir.filePath(QStringLiteral("config")));
    TWaveformView::setCacheFolderOverride(cacheFolder());
    QString error;
    m_burst = m_dir.filePath(QStringLiteral("burst.ogg"));
    QVERIFY2(writeShapedVorbis(m_burst, Rate, 1, 40, Shape::burst(Rate, 25, 27, 0.8f), 0.4f, &error), qPrintable(error));
    m_ramp = m_dir.filePath(QStringLiteral("ramp.ogg"));
    QVERIFY2(writeShapedVorbis(m_ramp, Rate, 1, 20, Shape::ramp(Rate, 20, 0.9f), 0.4f, &error), qPrintable(error));
    m_silence = m_dir.filePath(QStringLiteral("silence.ogg"));
    QVERIFY2(writeShapedVorbis(m_silence, Rate, 1, 10, [](qint64, int) { return 0.0f; }, 0.4f, &error), qPrintable(error));
    m_stereo = m_dir.filePath(QStringLiteral("stereo.ogg"));
    const ShapedSample left = Shape::burst(Rate, 5, 6, 0.8f);
    const ShapedSample right = Shape::burst(Rate, 14, 15, 0.8f, 660);
    QVERIFY2(writeShapedVorbis(m_stereo, Rate, 2, 20,
                               [&](qint64 frame, int channel) { return channel == 0 ? left(frame, 0) : right(frame, 0); },
                               0.4f, &error),
             qPrintable(error));
    m_long = m_dir.filePath(QStringLiteral("long.ogg"));
    QVERIFY2(writeShapedVorbis(m_long, Rate, 1, 1800, Shape::ramp(Rate, 1800, 0.5f), -0.1f, &error), qPrintable(error));
    m_video = m_dir.filePath(QStringLiteral("picture.ogv"));
    QVERIFY2(writeTheoraFixture(m_video, 3, {}, nullptr, &error), qPrintable(error));
}

void TestWaveformView::init()
{
    QDir(cacheFolder()).removeRecursively();
    QCOMPARE(WaveformSource::threadsAlive(), 0);
    m_errors = std::make_unique<ErrorRecorder>();
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->Waveform->width() >= 300);
    QVERIFY(w->Waveform->height() >= 60);
}

void TestWaveformView::cleanup()
{
    m_windows.reset();
    w = nullptr;
    QCOMPARE(WaveformSource::threadsAlive(), 0);
    // No error box, whatever the file.
    QCOMPARE(m_errors->texts, QStringList());
    m_errors.reset();
}

void TestWaveformView::open(const QString &file)
{
    w->OpenDialog->FileName = file;
    w->OpenExecute();
    QVERIFY(w->State.IsFileOpen());
    QVERIFY(waitForState(w->State, State_Paused));
    w->ApplicationIdle();
}

bool TestWaveformView::waitComplete()
{
    WaveformSource &source = w->Waveform->source();
    const auto done = [&] {
        return source.status() == WaveformSource::Status::Complete || source.status() == WaveformSource::Status::Failed;
    };
    if (!done()) {
        QSignalSpy finished(&source, &WaveformSource::finished);
        if (!finished.wait(60000))
            return false;
    }
    waitForIdle();
    w->ApplicationIdle();
    return done();
}

QImage TestWaveformView::picture()
{
    return w->Waveform->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestWaveformView::envelopeIsWhereTheSoundIs_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("burst") << "burst";
    QTest::newRow("ramp") << "ramp";
    QTest::newRow("silence") << "silence";
}

void TestWaveformView::envelopeIsWhereTheSoundIs()
{
    QFETCH(QString, shape);
    const QString file = shape == QLatin1String("burst") ? m_burst : shape == QLatin1String("ramp") ? m_ramp : m_silence;
    open(file);
    QVERIFY(waitComplete());
    TWaveformView *view = w->Waveform;
    QCOMPARE(view->viewStart(), 0);
    QCOMPARE(view->viewEnd(), w->State.Duration);
    const QImage image = picture();
    const int h = image.height();
    // The first and last columns carry the marks and the position.
    auto columnTime = [&](int x) { return double(view->timeAt(x)) / MediaTime::Second; };
    if (shape == QLatin1String("burst")) {
        int loud = 0;
        for (int x = 2; x < image.width() - 2; ++x) {
            const double t0 = columnTime(x), t1 = columnTime(x + 1);
            if (t0 >= 25.05 && t1 <= 26.95) {
                QVERIFY2(envelopeHeight(image, x) >= h * 6 / 10, qPrintable(QStringLiteral("quiet at %1 s").arg(t0)));
                ++loud;
            } else if (t1 <= 24.9 || t0 >= 27.1) {
                QVERIFY2(envelopeHeight(image, x) <= 2, qPrintable(QStringLiteral("sound at %1 s").arg(t0)));
            }
        }
        QVERIFY(loud >= 10);
    } else if (shape == QLatin1String("ramp")) {
        // The height grows with the level: about in proportion.
        const int width = image.width();
        auto meanHeight = [&](double from, double to) {
            double sum = 0;
            int n = 0;
            for (int x = int(from * width); x < int(to * width); ++x, ++n)
                sum += envelopeHeight(image, x);
            return sum / n;
        };
        const double q1 = meanHeight(0.2, 0.3), q2 = meanHeight(0.45, 0.55), q3 = meanHeight(0.7, 0.8);
        QVERIFY2(q1 < q2 && q2 < q3, qPrintable(QStringLiteral("%1 %2 %3").arg(q1).arg(q2).arg(q3)));
        QVERIFY2(q3 / q1 > 2.2 && q3 / q1 < 4.5, qPrintable(QStringLiteral("%1 %2").arg(q1).arg(q3)));
        QVERIFY(envelopeHeight(image, 2) <= 3);
    } else {
        for (int x = 2; x < image.width() - 2; ++x)
            QVERIFY2(envelopeHeight(image, x) <= 1, qPrintable(QString::number(x)));
        // Silence is sound too: its line is drawn, unlike a column with no data.
        QVERIFY(envelopeHeight(image, image.width() / 2) == 1);
    }
}

void TestWaveformView::eachChannelInItsLane()
{
    open(m_stereo);
    QVERIFY(waitComplete());
    QVERIFY(w->EachChannel->execute());
    QVERIFY(w->Waveform->eachChannel());
    const QImage image = picture();
    const int half = image.height() / 2;
    // The rows drawn in one lane of column x.
    auto laneRows = [&](int x, int lane) {
        int count = 0;
        for (int y = lane * half; y < (lane + 1) * half; ++y) {
            const QColor c = image.pixelColor(x, y);
            count += c == TWaveformView::waveColor() || c == TWaveformView::rmsColor();
        }
        return count;
    };
    auto columnAt = [&](double seconds) { return w->Waveform->columnOf(REFERENCE_TIME(seconds * MediaTime::Second)); };
    // Left above, right below; each silent lane just its line.
    QVERIFY2(laneRows(columnAt(5.5), 0) > half / 2, qPrintable(QString::number(laneRows(columnAt(5.5), 0))));
    QVERIFY(laneRows(columnAt(5.5), 1) <= 2);
    QVERIFY2(laneRows(columnAt(14.5), 1) > half / 2, qPrintable(QString::number(laneRows(columnAt(14.5), 1))));
    QVERIFY(laneRows(columnAt(14.5), 0) <= 2);
    QVERIFY(laneRows(columnAt(10), 0) <= 2 && laneRows(columnAt(10), 1) <= 2);
    // Mixed again: one lane, both bursts about the middle.
    QVERIFY(w->EachChannel->execute());
    const QImage mixed = picture();
    const auto both = envelopeRows(mixed, w->Waveform->columnOf(REFERENCE_TIME(5.5 * MediaTime::Second)));
    QVERIFY(both.first < mixed.height() / 2 && both.second > mixed.height() / 2);
}

void TestWaveformView::cacheWrittenAndUsedOnSecondOpen()
{
    const QString cacheFile = Waveform::cacheFilePath(cacheFolder(), Waveform::fileKey(QFileInfo(m_burst).absoluteFilePath()));
    QVERIFY(!QFileInfo::exists(cacheFile));
    open(m_burst);
    QVERIFY(waitComplete());
    QVERIFY(w->Waveform->source().decodesStarted() > 0);
    QVERIFY(!w->Waveform->source().fromCache());
    QVERIFY2(QFileInfo(cacheFile).isFile(), qPrintable(cacheFile));
    const QImage first = picture();

    w->Close->execute();
    QVERIFY(!w->Waveform->isOpen());
    open(m_burst);
    QVERIFY(waitComplete());
    QCOMPARE(w->Waveform->source().decodesStarted(), 0);
    QVERIFY(w->Waveform->source().fromCache());
    QCOMPARE(picture(), first);
}

void TestWaveformView::computationStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "close";
    QTest::newRow("another Open") << "open";
    QTest::newRow("quit") << "quit";
}

void TestWaveformView::computationStops()
{
    QFETCH(QString, how);
    const QString cacheFile = Waveform::cacheFilePath(cacheFolder(), Waveform::fileKey(QFileInfo(m_long).absoluteFilePath()));
    w->Waveform->source().setMaxWorkers(1);
    open(m_long);
    WaveformSource &source = w->Waveform->source();
    QVERIFY(waitUntil([&] { return source.progress() > 0; }, 20000));
    QCOMPARE(source.status(), WaveformSource::Status::Running);
    QVERIFY(WaveformSource::threadsAlive() > 0);

    if (how == QLatin1String("close")) {
        QVERIFY(w->Close->execute());
        QCOMPARE(WaveformSource::threadsAlive(), 0);
        QCOMPARE(source.status(), WaveformSource::Status::Idle);
        // An empty view.
        const QImage image = picture();
        for (int x = 0; x < image.width(); x += 7)
            QCOMPARE(envelopeHeight(image, x), 0);
    } else if (how == QLatin1String("open")) {
        open(m_silence);
        QCOMPARE(source.fileName(), m_silence);
        QVERIFY(waitComplete());
        QCOMPARE(WaveformSource::threadsAlive(), 0);
    } else {
        w->close();
        QCOMPARE(WaveformSource::threadsAlive(), 0);
        QVERIFY(!w->State.IsFileOpen());
    }
    // The overview was cut short: nothing of it went to the cache.
    QVERIFY(!QFileInfo::exists(cacheFile));
}

void TestWaveformView::marksAndPositionAtTheirColumnsAfterZoom()
{
    open(m_burst);
    QVERIFY(waitComplete());
    w->State.SetSelStart(ms(25300));
    w->State.SetSelEnd(ms(26100));
    w->State.SeekTo(ms(25700));
    w->ApplicationIdle();
    TWaveformView *view = w->Waveform;
    const int before = view->columnOf(w->State.Current);
    for (int i = 0; i < 4; ++i)
        QVERIFY(w->ZoomIn->execute());
    QVERIFY(qAbs(view->viewSpan() - w->State.Duration / 16) <= 2);
    // Zoomed around the position: it keeps its column.
    QVERIFY(qAbs(view->columnOf(w->State.Current) - before) <= 1);
    waitForIdle();
    w->ApplicationIdle();
    const QImage image = picture();
    QCOMPARE(columnsOf(image, TWaveformView::startMarkColor()), QList<int>{view->columnOf(ms(25300))});
    QCOMPARE(columnsOf(image, TWaveformView::endMarkColor()), QList<int>{view->columnOf(ms(26100))});
    QCOMPARE(columnsOf(image, TWaveformView::positionColor()), QList<int>{view->columnOf(w->State.Current)});
    // Each mark column lies where its time is: 2.5 s over the width.
    const double perColumn = double(view->viewSpan()) / image.width();
    QVERIFY(qAbs(double(view->timeAt(view->columnOf(ms(26100))) - ms(26100))) <= perColumn);
    QVERIFY(view->columnOf(ms(26100)) - view->columnOf(ms(25300)) > image.width() / 4);
}

void TestWaveformView::clickSeeks_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("stopOnMove");
    QTest::newRow("paused") << false << true;
    QTest::newRow("playing, stop on move") << true << true;
    QTest::newRow("playing, go on") << true << false;
}

void TestWaveformView::clickSeeks()
{
    QFETCH(bool, playing);
    QFETCH(bool, stopOnMove);
    w->State.Prefs.StopOnMove = stopOnMove;
    open(m_burst);
    // Marks out of the way of the clicks.
    w->State.SetSelStart(ms(39000));
    w->ApplicationIdle();
    if (playing) {
        QVERIFY(w->Play->execute());
        QVERIFY(waitForState(w->State, State_Running));
    }
    TWaveformView *view = w->Waveform;
    const int x = view->width() / 3;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, view->height() / 2));
    const REFERENCE_TIME target = view->timeAt(x);
    QVERIFY2(qAbs(w->State.Current - target) < ms(50), qPrintable(FormatMediaTime(w->State.Current)));
    QVERIFY(waitForState(w->State, playing && !stopOnMove ? State_Running : State_Paused));

    // A drag seeks all the way.
    const int to = view->width() * 2 / 3;
    sendMouse(view, QEvent::MouseButtonPress, QPoint(x, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, QPoint((x + to) / 2, 10), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, QPoint(to, 10), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(to, 10), Qt::LeftButton, Qt::NoButton);
    QVERIFY2(qAbs(w->State.Current - view->timeAt(to)) < ms(50), qPrintable(FormatMediaTime(w->State.Current)));
    // Seeking is no mark change.
    QCOMPARE(w->State.SelStart, ms(39000));
    QCOMPARE(w->State.SelEnd, w->State.Duration);
}

void TestWaveformView::dragNearMarkMovesIt_data()
{
    QTest::addColumn<bool>("endMark");
    QTest::addColumn<int>("grabOffset"); // pixels from the mark where the press lands
    QTest::newRow("start mark") << false << 3;
    QTest::newRow("end mark") << true << -2;
}

void TestWaveformView::dragNearMarkMovesIt()
{
    QFETCH(bool, endMark);
    QFETCH(int, grabOffset);
    open(m_burst);
    w->State.SetSelStart(ms(10000));
    w->State.SetSelEnd(ms(30000));
    w->State.SeekTo(ms(2000));
    w->ApplicationIdle();
    TWaveformView *view = w->Waveform;
    const REFERENCE_TIME mark = endMark ? ms(30000) : ms(10000);
    const int from = view->columnOf(mark) + grabOffset;
    const int to = view->columnOf(ms(20000));
    sendMouse(view, QEvent::MouseButtonPress, QPoint(from, 20), Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, QPoint((from + to) / 2, 20), Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, QPoint(to, 20), Qt::NoButton, Qt::LeftButton);
    // While the button is held the marks are as they were; the view shows the mark where it is dragged.
    QCOMPARE(endMark ? w->State.SelEnd : w->State.SelStart, mark);
    const QImage dragging = picture();
    QVERIFY(columnsOf(dragging, endMark ? TWaveformView::endMarkColor() : TWaveformView::startMarkColor()).contains(to));
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(to, 20), Qt::LeftButton, Qt::NoButton);

    const REFERENCE_TIME moved = endMark ? w->State.SelEnd : w->State.SelStart;
    QCOMPARE(moved, view->timeAt(to));
    QCOMPARE(endMark ? w->State.SelStart : w->State.SelEnd, endMark ? ms(10000) : ms(30000));
    QVERIFY2(qAbs(w->State.Current - ms(2000)) < ms(50), "a mark's drag does not seek");
    // One change, undone by Undo.
    w->ApplicationIdle();
    QVERIFY(w->Undo->execute());
    QCOMPARE(w->State.SelStart, ms(10000));
    QCOMPARE(w->State.SelEnd, ms(30000));
    QVERIFY(w->Undo->execute());
    QCOMPARE(w->State.SelEnd, w->State.Duration); // the SetSelEnd above
    QVERIFY(w->Redo->execute() && w->Redo->execute());
    QCOMPARE(endMark ? w->State.SelEnd : w->State.SelStart, moved);

    // A press away from both marks seeks and leaves them.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->columnOf(ms(5000)), 20));
    QVERIFY(qAbs(w->State.Current - view->timeAt(view->columnOf(ms(5000)))) < ms(50));
    QCOMPARE(endMark ? w->State.SelEnd : w->State.SelStart, moved);
}

void TestWaveformView::zoomKeepsPositionInView_data()
{
    QTest::addColumn<qint64>("positionMs");
    QTest::newRow("start") << 0LL;
    QTest::newRow("middle") << 17321LL;
    QTest::newRow("end") << 40000LL;
}

void TestWaveformView::zoomKeepsPositionInView()
{
    QFETCH(qint64, positionMs);
    open(m_burst);
    QVERIFY(waitComplete());
    w->State.SeekTo(ms(positionMs));
    w->ApplicationIdle();
    TWaveformView *view = w->Waveform;
    const REFERENCE_TIME t = w->State.Current;
    auto inView = [&] { return t >= view->viewStart() && t <= view->viewEnd(); };
    // The keys: + in, - out, 0 the whole file.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    REFERENCE_TIME span = view->viewSpan();
    QTest::keyClick(w, Qt::Key_Plus);
    QCOMPARE(view->viewSpan(), span / 2);
    QVERIFY(inView());
    int steps = 1;
    while (w->ZoomIn->execute() && view->viewSpan() < span) {
        span = view->viewSpan();
        QVERIFY2(inView(), qPrintable(QStringLiteral("%1 .. %2").arg(view->viewStart()).arg(view->viewEnd())));
        ++steps;
        w->ApplicationIdle();
    }
    // Down to one sample a pixel, and no further.
    QCOMPARE(view->viewSpan(), view->minimumSpan());
    QVERIFY(!view->canZoomIn());
    w->ApplicationIdle();
    QVERIFY(!w->ZoomIn->isEnabled());
    QTest::keyClick(w, Qt::Key_Minus);
    QVERIFY(view->viewSpan() > view->minimumSpan());
    QVERIFY(inView());
    while (view->canZoomOut()) {
        QVERIFY(w->ZoomOut->execute());
        QVERIFY(inView());
    }
    QCOMPARE(view->viewStart(), 0);
    QCOMPARE(view->viewSpan(), w->State.Duration);
    QVERIFY(steps > 5);
    QTest::keyClick(w, Qt::Key_Plus);
    QTest::keyClick(w, Qt::Key_Plus);
    QCOMPARE(view->viewSpan(), w->State.Duration / 4);
    QTest::keyClick(w, Qt::Key_0);
    QCOMPARE(view->viewSpan(), w->State.Duration);
    // The trackbar still spans the whole file.
    QCOMPARE(w->TrackBar->maximum(), TrackMaximum(w->State.Duration));

    // The wheel scrolls a zoomed view; Ctrl with it zooms.
    view->zoomBy(8);
    const REFERENCE_TIME zoomedStart = view->viewStart();
    QWheelEvent down(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &down);
    QVERIFY(view->viewStart() != zoomedStart || zoomedStart == view->duration() - view->viewSpan());
    const REFERENCE_TIME zoomedSpan = view->viewSpan();
    QWheelEvent zoom(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &zoom);
    QCOMPARE(view->viewSpan(), zoomedSpan / 2);
}

void TestWaveformView::zoomedViewFollowsPlayback()
{
    open(m_burst);
    TWaveformView *view = w->Waveform;
    view->zoomBy(20); // 2 s at the start
    QCOMPARE(view->viewStart(), 0);
    // A seek outside the range brings the range to it.
    w->State.SeekTo(ms(30000));
    w->ApplicationIdle();
    QVERIFY(view->viewStart() <= ms(30000) && ms(30000) < view->viewEnd());
    // Playing past the end of the range moves the range on.
    w->State.SeekTo(ms(31700));
    w->ApplicationIdle();
    const REFERENCE_TIME start = view->viewStart();
    QVERIFY(w->Play->execute());
    QVERIFY(waitUntil([&] { return view->viewStart() > start; }, 8000));
    QVERIFY(w->State.Current >= view->viewStart() && w->State.Current < view->viewEnd());
    QCOMPARE(view->viewSpan(), w->State.Duration / 20);
    QVERIFY(w->Stop->execute());
}

void TestWaveformView::deepZoomShowsSamples()
{
    open(m_burst);
    QVERIFY(waitComplete());
    w->State.SeekTo(ms(26000));
    w->ApplicationIdle();
    TWaveformView *view = w->Waveform;
    WaveformSource &source = view->source();
    QSignalSpy detail(&source, &WaveformSource::detailFinished);
    while (view->canZoomIn())
        view->zoomIn();
    // Each pixel is one sample, finer than the overview's buckets: a fresh decode of the range shown.
    QCOMPARE(view->viewSpan(), view->minimumSpan());
    QVERIFY(source.info().bucketDuration * view->width() > view->viewSpan());
    QVERIFY(detail.wait(20000));
    waitForIdle();
    QVERIFY(source.detailComplete());
    QVERIFY(source.detailStart() <= view->viewStart() && view->viewEnd() <= source.detailEnd());
    // A 440 Hz tone at 8 kHz, one sample a column: the trace lies above the middle in some columns and below it
    // in others, which no column of several periods can do.
    const QImage image = picture();
    const int mid = image.height() / 2;
    int above = 0, below = 0;
    for (int x = 1; x < image.width() - 1; ++x) {
        const auto rows = envelopeRows(image, x);
        if (rows.first > rows.second)
            continue;
        if (rows.second < mid - 1)
            ++above;
        if (rows.first > mid + 1)
            ++below;
    }
    QVERIFY2(above > 20 && below > 20, qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
}

void TestWaveformView::noSoundLeavesANote()
{
    open(m_video);
    QVERIFY(waitComplete());
    QCOMPARE(w->Waveform->source().status(), WaveformSource::Status::Failed);
    QCOMPARE(w->Waveform->source().note(), Texts::waveformNoSound());
    const QImage image = picture();
    for (int x = 0; x < image.width(); ++x)
        QCOMPARE(envelopeHeight(image, x), 0);
    // The note is written in the view: something but the background and the lines is drawn in its middle.
    const QColor background = w->Waveform->palette().color(QPalette::Base);
    int written = 0;
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
        for (int y = 0; y < image.height(); ++y)
            written += image.pixelColor(x, y) != background && image.pixelColor(x, y) != w->Waveform->palette().color(QPalette::Mid);
    QVERIFY(written > 20);
    QVERIFY(w->State.IsFileOpen()); // the picture plays on
}

void TestWaveformView::restsOnceComplete()
{
    open(m_burst);
    QVERIFY(waitComplete());
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    waitForIdle();
    w->Waveform->installEventFilter(&counter);
    // Many idle refreshes with nothing changed: no paint.
    for (int i = 0; i < 20; ++i) {
        w->ApplicationIdle();
        waitForIdle();
    }
    QCOMPARE(counter.paints, 0);
    // A change is drawn.
    w->State.SeekTo(ms(12000));
    w->ApplicationIdle();
    waitForIdle();
    QVERIFY(counter.paints > 0);
    w->Waveform->removeEventFilter(&counter);
}

void TestWaveformView::excerptStart_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<qint64>("keyFrameMs"); // -1: sound, the excerpt starts at the mark
    QTest::newRow("vorbis") << "burst" << 3300LL << 6100LL << -1LL;
    QTest::newRow("ogm, between key frames") << "xvid-vorbis-text.ogm" << 3300LL << 6100LL << 2000LL;
    QTest::newRow("ogm, on a key frame") << "xvid-vorbis-text.ogm" << 4000LL << 5017LL << 4000LL;
}

void TestWaveformView::excerptStart()
{
    QFETCH(QString, sample);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(qint64, keyFrameMs);
    const QString file = sample == QLatin1String("burst")
                             ? m_burst
                             : qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/") + sample;
    open(file);
    QVERIFY(waitUntil([&] { return !w->excerptSummary().isEmpty(); }, 5000));
    const QString whole = FormatMediaTime(w->State.Duration);
    QCOMPARE(w->excerptSummary(), keyFrameMs < 0 ? Texts::excerptLasts(whole)
                                                 : Texts::excerptFromKeyFrame(whole, FormatMediaTime(0), 0));
    QCOMPARE(w->panelText(3), QString()); // Open's marks are no change of the user's
    w->State.SetSelStart(ms(startMs));
    w->State.SetSelEnd(ms(endMs));
    w->ApplicationIdle();
    const REFERENCE_TIME start = keyFrameMs < 0 ? ms(startMs) : ms(keyFrameMs);
    QCOMPARE(w->ExcerptStartFor(ms(startMs)), start);
    const QString expected = keyFrameMs < 0
                                 ? Texts::excerptLasts(FormatMediaTime(ms(endMs - startMs)))
                                 : Texts::excerptFromKeyFrame(FormatMediaTime(ms(endMs - keyFrameMs)),
                                                              FormatMediaTime(start), ms(startMs - keyFrameMs));
    // Found off the UI thread.
    QVERIFY(waitUntil([&] { return w->excerptSummary() == expected; }, 5000));
    if (keyFrameMs < 0)
        QCOMPARE(w->Waveform->excerptStart(), std::nullopt);
    else
        QCOMPARE(w->Waveform->excerptStart(), std::optional<REFERENCE_TIME>(start));
    QCOMPARE(w->excerptSummary(), expected);
    QCOMPARE(w->panelText(3), expected);
    QCOMPARE(w->LengthPanel->toolTip(), expected);
    QCOMPARE(w->Waveform->excerptText(), expected);
    // The key frame is drawn where it is, apart from the start mark.
    const QList<int> keyColumns = columnsOf(picture(), TWaveformView::keyFrameColor());
    if (keyFrameMs < 0 || keyFrameMs == startMs)
        QCOMPARE(keyColumns, QList<int>());
    else
        QCOMPARE(keyColumns, QList<int>{w->Waveform->columnOf(start)});
    // Play selection starts where the excerpt will.
    QVERIFY(w->PlaySelection->execute());
    QVERIFY2(qAbs(w->State.Current - start) < ms(45), qPrintable(FormatMediaTime(w->State.Current)));
    QVERIFY(w->Stop->execute());
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestWaveformView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waveformview.moc"
