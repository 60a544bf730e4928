/*
 * Checks the About box mostly by calling its timer handlers directly, so that a whole opacity
 * pulse is followed tick by tick without waiting for it; one test lets the real timer fire to show
 * that the two are connected. checkPhase compares the complete pulse state after a tick. The other
 * tests cover the texts, the way from a click on the address label through UrlOpener to the
 * desktop, and closing by keyboard. Openers and URL handlers outlast a test, so scope guards put
 * them back.
 */
#include "ui/QuorvaneAbout.h"
#include "ui/UrlOpener.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// The state between two ticks: opacity from 0 to 255, the signed change for the next Animate, the
// timer's interval in milliseconds and the handler its next timeout runs.
struct Phase {
    int opacity;
    int step;
    int interval;
    TAbout::TimerHandler handler;
};

// A failed QVERIFY2 returns from this helper only, so the calling test goes on; `where` tells
// which tick failed.
void checkPhase(const TAbout &box, const Phase &want, const char *where)
{
    const QByteArray at(where);
    QVERIFY2(box.AlphaBlendValue() == want.opacity,
             at + " opacity " + QByteArray::number(box.AlphaBlendValue()) + " want " + QByteArray::number(want.opacity));
    QVERIFY2(box.FAlphaStep() == want.step, at + " step " + QByteArray::number(box.FAlphaStep()));
    QVERIFY2(box.Timer1->interval() == want.interval, at + " interval " + QByteArray::number(box.Timer1->interval()));
    QVERIFY2(box.Timer1Handler() == want.handler, at + " handler");
    QVERIFY2(box.Timer1->isActive(), at + " timer stopped");
    QVERIFY2(qFuzzyCompare(box.windowOpacity(), want.opacity / 255.0), at + " window opacity");
}
} // namespace

class TstAbout : public QObject {
    Q_OBJECT
private slots:
    void texts();
    void hiddenAtCreation();
    void pulseCycleTickByTick();
    void firstTickComesFromTheTimer();
    void everyShowStartsOpaque();
    void urlLabelOpensItsOwnText();
    void desktopOpenerGetsAWebAddress();
    void enterAndEscapeCloseThroughOk_data();
    void enterAndEscapeCloseThroughOk();
};

void TstAbout::texts()
{
    TAbout box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.Label1->text(), QStringLiteral("Quorvane - Version 1.1.7"));
    QCOMPARE(box.BitBtn1->text(), QStringLiteral("&OK"));
    QVERIFY(box.BitBtn1->isDefault());
    QVERIFY(!box.Label6->text().isEmpty());
    QVERIFY(!box.LabelURL->text().isEmpty());
    QVERIFY(!box.LabelURL->text().contains(QLatin1String("://")));
    QVERIFY(!box.Image1->pixmap().isNull());
    for (QLabel *label : {box.Label1, box.Label4, box.Label6, box.LabelURL, box.Label5, box.Label2})
        QVERIFY2(label->alignment() & Qt::AlignHCenter, qPrintable(label->objectName()));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Equal limits mean that the window cannot be resized, so each label must fit its text at this
    // one size.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.width() >= 423 && box.height() >= 212);
    for (QLabel *label : box.findChildren<QLabel *>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
}

void TstAbout::hiddenAtCreation()
{
    TAbout box;
    QVERIFY(!box.Timer1->isActive());
    QCOMPARE(box.AlphaBlendValue(), 255);
}

void TstAbout::pulseCycleTickByTick()
{
    TAbout box;
    box.show();
    // The step already points up at full opacity: 255 + 10 is over the top, so the first Animate
    // stays at 255 and turns round.
    checkPhase(box, {255, 10, 1, &TAbout::Animate}, "shown");

    // The first tick keeps 255 visible, turns the step down and starts the hold.
    box.Animate();
    checkPhase(box, {255, -10, 3000, &TAbout::Wait}, "first tick");
    box.Wait();
    checkPhase(box, {255, -10, 100, &TAbout::Animate}, "end of hold");

    // Two rounds show that the pulse repeats without drift. One round is twelve steps from 245 to
    // 135, a clamp to 128, twelve steps from 138 to 248 and a clamp to 255.
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int v = 245; v >= 135; v -= 10) {
            box.Animate();
            checkPhase(box, {v, -10, 100, &TAbout::Animate}, "fading down");
        }
        box.Animate(); // 125 is clamped
        checkPhase(box, {128, 10, 100, &TAbout::Animate}, "bottom");
        for (int v = 138; v <= 248; v += 10) {
            box.Animate();
            checkPhase(box, {v, 10, 100, &TAbout::Animate}, "fading up");
        }
        box.Animate(); // 258 is clamped
        checkPhase(box, {255, -10, 3000, &TAbout::Wait}, "top");
        box.Wait();
        checkPhase(box, {255, -10, 100, &TAbout::Animate}, "end of hold");
    }
}

void TstAbout::firstTickComesFromTheTimer()
{
    TAbout box;
    box.show();
    QSignalSpy ticks(box.Timer1, &QTimer::timeout);
    // The wait ends at the first timeout, and the 3000 ms hold which that tick starts leaves time
    // to check the state before the next one.
    QVERIFY(ticks.wait(5000));
    checkPhase(box, {255, -10, 3000, &TAbout::Wait}, "after the first tick");
}

void TstAbout::everyShowStartsOpaque()
{
    TAbout box;
    box.show();
    box.Animate();
    box.Wait();
    // Eight steps of 10 down from 255 give 175, a value in mid-fade that a new show has to reset.
    for (int i = 0; i < 8; ++i)
        box.Animate();
    QCOMPARE(box.AlphaBlendValue(), 175);
    box.hide();
    QVERIFY(!box.Timer1->isActive());
    QCOMPARE(box.AlphaBlendValue(), 175); // hiding leaves the opacity alone

    box.show();
    checkPhase(box, {255, 10, 1, &TAbout::Animate}, "shown again");
}

void TstAbout::urlLabelOpensItsOwnText()
{
    QStringList opened;
    // The opener refers to the local list. The guard below is declared after the list, so it
    // removes the opener before the list is destroyed.
    UrlOpener::setOpener([&](const QString &address) { opened << address; });
    const auto restore = qScopeGuard([] { UrlOpener::setOpener({}); });

    TAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.LabelURL, Qt::LeftButton, Qt::NoModifier, box.LabelURL->rect().center());
    QCOMPARE(opened, QStringList{box.LabelURL->text()});
    QCOMPARE(box.LabelURL->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(box.LabelURL->font().underline());

    QTest::mouseClick(box.Label6, Qt::LeftButton, Qt::NoModifier, box.Label6->rect().center());
    QCOMPARE(opened.size(), 1);
}

// Stands in for the browser: the desktop hands it the addresses it would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler calls this by its name, so it has to stay a slot that takes a QUrl.
    void open(const QUrl &url) { urls << url; }
};

void TstAbout::desktopOpenerGetsAWebAddress()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    // With no opener set, UrlOpener goes through QDesktopServices, where the handler above catches
    // the address before a browser starts.
    UrlOpener::setOpener({});

    TAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.LabelURL, Qt::LeftButton, Qt::NoModifier, box.LabelURL->rect().center());
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("http://") + box.LabelURL->text())});
    // An empty address must not reach the desktop, so the count stays at 1.
    UrlOpener::open(QString());
    QCOMPARE(recorder.urls.size(), 1);
}

void TstAbout::enterAndEscapeCloseThroughOk_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TstAbout::enterAndEscapeCloseThroughOk()
{
    QFETCH(int, key);
    TAbout box;
    auto running = std::make_shared<bool>(true);
    QSignalSpy okClicks(box.BitBtn1, &QPushButton::clicked);
    // Queued before exec so that the key arrives inside the dialog's own event loop. If the key
    // does not close the box, the inner timer ends it with -1, and the test fails instead of
    // hanging.
    QTimer::singleShot(0, &box, [&box, key, running] {
        QTest::keyClick(&box, Qt::Key(key));
        QTimer::singleShot(0, &box, [&box, running] {
            if (*running && box.isVisible())
                box.done(-1);
        });
    });
    const int result = box.exec();
    *running = false;
    QCOMPARE(result, int(QDialog::Accepted));
    // Esc by QDialog's default would reject without a click; one click and Accepted show that both
    // keys go through the button.
    QCOMPARE(okClicks.size(), 1);
    QVERIFY(!box.Timer1->isActive());
}

QTEST_MAIN(TstAbout)
#include "tst_about.moc"
