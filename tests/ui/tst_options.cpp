/*
 * Drives the preferences dialog through its public controls and checks that a precision, held in
 * REFERENCE_TIME units, becomes a unit, a count and a label, and comes back the same or
 * normalised. Most tests set a precision or type into the count field, then compare the controls,
 * the label and GetPrecision. Tests that depend on how the dialog closes run it modally through
 * execWith, which acts from inside the modal loop. Typed text goes through typeInto, so the
 * field's own key handling is exercised. The tests share nothing but the default locale, which
 * init sets and cleanup resets.
 */
#include "core/Error.h"
#include "ui/QuorvaneOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// QTest::addColumn and QFETCH look the column type up in the metatype system, so the type has to
// be declared before the data tables use it.
Q_DECLARE_METATYPE(REFERENCE_TIME)

namespace {
// The values double as indexes into ComboBox1, so their order must stay that of its items, from
// "thousandth" at 0 to "seconds" at 3.
enum Unit { Thousandth, Hundredth, Tenth, Seconds };

// Runs fn once the dialog's modal loop has started, then returns ExecutePreferences' result.
bool execWith(TQuorvaneOptions &dlg, std::function<void()> fn)
{
    // Shared rather than a plain local, because a timer callback may still be pending when this
    // function has returned.
    auto running = std::make_shared<bool>(true);
    // Queued before the modal call below, which blocks; the zero timer fires once that call's
    // event loop runs. With dlg as context it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dlg, [&dlg, fn, running] {
        // A failing QVERIFY returns from the lambda only. The failure is recorded, but execWith
        // itself carries on.
        QVERIFY(dlg.isVisible());
        fn();
        // A step that did not close the dialog must not leave the test hanging.
        QTimer::singleShot(0, &dlg, [&dlg, running] {
            // The flag tells this run from a later one of the same dialog, which a late timer must
            // not close. The code -1 is neither QDialog::Accepted nor QDialog::Rejected.
            if (*running && dlg.isVisible())
                dlg.done(-1);
        });
    });
    // Blocks until the dialog closes; fn runs inside this call.
    const bool result = dlg.ExecutePreferences();
    *running = false;
    return result;
}

// Replaces the field's text by sending a press and a release for each character directly to the
// field, so neither a shown window nor focus is needed. Characters the field refuses are missing
// from the result, and an empty text just clears it.
void typeInto(TQuorvaneOptions &dlg, const QString &text)
{
    dlg.SpinEdit1->clear();
    // QTest's key clicks take Latin-1 only; a key event carries any character.
    for (const QChar c : text) {
        // Qt's key codes for ASCII letters are those of the capitals, so 'a' (0x61) is sent as key
        // 0x41 with the text "a". Other characters get key 0, and only the text identifies them.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 0x80 ? c.toUpper().unicode() : 0, Qt::NoModifier,
                        QString(c));
        // sendEvent delivers synchronously, so the event can live on the stack and the text is up
        // to date when typeInto returns.
        QApplication::sendEvent(dlg.SpinEdit1, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(dlg.SpinEdit1, &release);
    }
}
} // namespace

// Each test builds its own dialog, so tests can run alone or in any order.
class TstOptions : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and every data row. Fixing the locale makes expected texts such as
    // "0.1 seconds" independent of the machine's settings.
    void init() { QLocale::setDefault(QLocale::c()); }
    // Runs after a failed test too, so a locale set by one test does not leak out of it.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void controlsHaveTheirDesignTexts();
    void createdWithThousandth();
    void precisionThroughSetAndGet_data();
    void precisionThroughSetAndGet();
    void okWithoutChangesStoresNormalisedPrecision_data();
    void okWithoutChangesStoresNormalisedPrecision();
    void labelUsesLocaleDecimalSeparator();
    void countInTheLocalesDigits_data();
    void countInTheLocalesDigits();
    void unitSwitchDoesNotRescaleCount();
    void countTooLargeForThirtyTwoBits_data();
    void countTooLargeForThirtyTwoBits();
    void typedCount_data();
    void typedCount();
    void focusLossPullsTextIntoRange_data();
    void focusLossPullsTextIntoRange();
    void arrowKeysStepByOne();
    void preferencesRoundTrip();
    void enterInCountClosesWithOk();
    void escapeClosesWithCancel();
    void tabOrderStartsAtOk();
    void customizeDropsEditsAndRunsHandler();
    void widestReadOutFits();
};

void TstOptions::controlsHaveTheirDesignTexts()
{
    TQuorvaneOptions dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Preferences"));
    QCOMPARE(dlg.ComboBox1->count(), 4);
    QCOMPARE(dlg.ComboBox1->itemText(0), QStringLiteral("thousandth"));
    QCOMPARE(dlg.ComboBox1->itemText(3), QStringLiteral("seconds"));
    QVERIFY(!dlg.ComboBox1->isEditable());
    QCOMPARE(dlg.SpinEdit1->minimum(), 1);
    // 2^31 - 1, the largest value of a 32-bit int. The range tests below are built around this
    // bound.
    QCOMPARE(dlg.SpinEdit1->maximum(), 2147483647);
    // Looks the widgets up by object name; the name is also the failure message, so a missing one
    // is identified.
    for (const char *name : {"SpinEdit1", "ComboBox1", "LbCurrent", "CBStopOnEnd", "CBStopOnMove", "CBRemPosition",
                             "CBRestoreLayout", "BCustomize", "BOK", "BCancel", "GroupBox1", "GroupBox2", "GroupBox3"})
        QVERIFY2(dlg.findChild<QWidget *>(QLatin1String(name)), name);
    // text() returns the ampersand as well. It marks the mnemonic, here T, so moving it would
    // change the shortcut.
    QCOMPARE(dlg.CBStopOnEnd->text(), QStringLiteral("S&top when end is reached."));
    QCOMPARE(dlg.CBRestoreLayout->toolTip(), QStringLiteral("Erase custom layout (restart program to take effect)"));
    QCOMPARE(dlg.BCustomize->text(), QStringLiteral("C&ustomize..."));
    QVERIFY(dlg.BOK->isDefault());
    QVERIFY(dlg.width() >= 281 && dlg.height() >= 339);
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
}

void TstOptions::createdWithThousandth()
{
    TQuorvaneOptions dlg;
    QCOMPARE(dlg.ComboBox1->currentIndex(), int(Thousandth));
    // One thousandth is 10'000 units, so a count of 5 would give 50'000. The starting count itself
    // is left open.
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(10'000) * dlg.SpinEdit1->Value());
}

// Expected values follow from precision / 10'000 in whole milliseconds, divided by 10 for as long
// as the last digit is zero, at most three times; the number of divisions is the unit index. For
// 1.5 s: 1500, 150, 15 takes two divisions, hence Tenth and 15.
void TstOptions::precisionThroughSetAndGet_data()
{
    QTest::addColumn<REFERENCE_TIME>("precision");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::addColumn<REFERENCE_TIME>("readBack");

    QTest::newRow("0.1 s") << REFERENCE_TIME(1'000'000) << int(Tenth) << 1 << "0.1 seconds" << REFERENCE_TIME(1'000'000);
    QTest::newRow("1 ms") << REFERENCE_TIME(10'000) << int(Thousandth) << 1 << "0.001 seconds" << REFERENCE_TIME(10'000);
    QTest::newRow("1.5 s") << REFERENCE_TIME(15'000'000) << int(Tenth) << 15 << "1.5 seconds" << REFERENCE_TIME(15'000'000);
    QTest::newRow("60 s") << REFERENCE_TIME(600'000'000) << int(Seconds) << 60 << "60 seconds" << REFERENCE_TIME(600'000'000);
    QTest::newRow("1 s, plural") << REFERENCE_TIME(10'000'000) << int(Seconds) << 1 << "1 seconds" << REFERENCE_TIME(10'000'000);
    QTest::newRow("0.02 s") << REFERENCE_TIME(200'000) << int(Hundredth) << 2 << "0.02 seconds" << REFERENCE_TIME(200'000);
    // 12'345 / 10'000 is 1 in integer division. The remaining 2'345 units are lost, so the value
    // read back is 10'000.
    QTest::newRow("below 1 ms dropped") << REFERENCE_TIME(12'345) << int(Thousandth) << 1 << "0.001 seconds" << REFERENCE_TIME(10'000);
    // Zero has no last non-zero digit to stop at, so it ends in seconds, where the minimum count
    // turns 0 into 1. It therefore reads back as a whole second.
    QTest::newRow("zero") << REFERENCE_TIME(0) << int(Seconds) << 1 << "1 seconds" << REFERENCE_TIME(10'000'000);
    QTest::newRow("half a ms") << REFERENCE_TIME(5'000) << int(Seconds) << 1 << "1 seconds" << REFERENCE_TIME(10'000'000);
    // -100 ms becomes -1 tenth, and the minimum count makes that 1. The unit is still taken from
    // the negative value.
    QTest::newRow("negative") << REFERENCE_TIME(-1'000'000) << int(Tenth) << 1 << "0.1 seconds" << REFERENCE_TIME(1'000'000);
    // 123'001 ms does not end in zero, so no division takes place and all three decimals are kept.
    QTest::newRow("no zeros, stays thousandth") << REFERENCE_TIME(1'230'010'000) << int(Thousandth) << 123001
                                                << "123.001 seconds" << REFERENCE_TIME(1'230'010'000);
    // 2'147'483'647'000 ms loses three zeros and just fits the count. Reading it back takes 64-bit
    // arithmetic, as the product is far beyond 32 bits.
    QTest::newRow("max count in seconds") << REFERENCE_TIME(21'474'836'470'000'000) << int(Seconds) << 2147483647
                                          << "2147483647 seconds" << REFERENCE_TIME(21'474'836'470'000'000);
    QTest::newRow("max count in thousandths") << REFERENCE_TIME(21'474'836'470'000) << int(Thousandth) << 2147483647
                                              << "2147483.647 seconds" << REFERENCE_TIME(21'474'836'470'000);
}

void TstOptions::precisionThroughSetAndGet()
{
    QFETCH(REFERENCE_TIME, precision);
    QFETCH(int, unit);
    QFETCH(int, count);
    QFETCH(QString, label);
    QFETCH(REFERENCE_TIME, readBack);

    TQuorvaneOptions dlg;
    dlg.SetPrecision(precision);
    QCOMPARE(dlg.ComboBox1->currentIndex(), unit);
    QCOMPARE(dlg.SpinEdit1->Value(), count);
    // The count is shown as plain digits without group separators.
    QCOMPARE(dlg.SpinEdit1->text(), QString::number(count));
    dlg.UpdatePrecision();
    QCOMPARE(dlg.LbCurrent->text(), label);
    QCOMPARE(dlg.GetPrecision(), readBack);
}

void TstOptions::okWithoutChangesStoresNormalisedPrecision_data()
{
    QTest::addColumn<REFERENCE_TIME>("precision");
    QTest::addColumn<REFERENCE_TIME>("stored");
    QTest::addColumn<QString>("label");
    QTest::newRow("12345") << REFERENCE_TIME(12'345) << REFERENCE_TIME(10'000) << "0.001 seconds";
    QTest::newRow("0") << REFERENCE_TIME(0) << REFERENCE_TIME(10'000'000) << "1 seconds";
    QTest::newRow("5000") << REFERENCE_TIME(5'000) << REFERENCE_TIME(10'000'000) << "1 seconds";
    QTest::newRow("-1000000") << REFERENCE_TIME(-1'000'000) << REFERENCE_TIME(1'000'000) << "0.1 seconds";
}

// Presses OK without touching a control. What is stored comes from the controls, not from the
// value passed in, so 12'345 is saved as 10'000.
void TstOptions::okWithoutChangesStoresNormalisedPrecision()
{
    QFETCH(REFERENCE_TIME, precision);
    QFETCH(REFERENCE_TIME, stored);
    QFETCH(QString, label);

    TQuorvaneOptions dlg;
    TPreferences prefs;
    prefs.Precision = precision;
    dlg.SetPreferences(prefs);
    // Captured in the modal loop but compared after it, because a failed QCOMPARE inside the
    // lambda would not end the test function.
    QString shownLabel;
    QVERIFY(execWith(dlg, [&] {
        shownLabel = dlg.LbCurrent->text();
        dlg.BOK->click();
    }));
    QCOMPARE(shownLabel, label);
    TPreferences out;
    dlg.GetPreferences(out);
    QCOMPARE(out.Precision, stored);
}

void TstOptions::labelUsesLocaleDecimalSeparator()
{
    // Set before the dialog is built, so the dialog sees the German comma from its construction
    // on.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TQuorvaneOptions dlg;
    dlg.SetPrecision(1'000'000);
    dlg.UpdatePrecision();
    QCOMPARE(dlg.LbCurrent->text(), QStringLiteral("0,1 seconds"));
    // Large counts carry no group separators.
    dlg.SetPrecision(21'474'836'470'000);
    // 2'147'483'647 thousandths; with German grouping it would read "2.147.483,647".
    QCOMPARE(dlg.LbCurrent->text(), QStringLiteral("2147483,647 seconds"));
    // The locale's decimal separator may be typed (it reads as a non-integer, that is 1).
    typeInto(dlg, QStringLiteral("2,5"));
    QCOMPARE(dlg.SpinEdit1->text(), QStringLiteral("2,5"));
    QCOMPARE(dlg.SpinEdit1->Value(), 1);
}

// The first two locales write numbers with non-Latin digits; the third has Latin digits but a dot
// as group separator, which must not break the reading either.
void TstOptions::countInTheLocalesDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("Arabic-Indic digits") << "ar_EG";
    QTest::newRow("Persian digits") << "fa_IR";
    QTest::newRow("Latin digits, group separators") << "de_DE";
}

void TstOptions::countInTheLocalesDigits()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    TQuorvaneOptions dlg;
    // What the field shows must read back as the count it shows, or OK would store 1 unit.
    dlg.SetPrecision(21'474'836'470'000'000);
    QCOMPARE(dlg.SpinEdit1->Value(), 2147483647);
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(21'474'836'470'000'000));
    dlg.SetPrecision(150'000'000);
    QCOMPARE(dlg.SpinEdit1->Value(), 15);
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(150'000'000));

    // Digits typed in the locale's script count as well; out-of-range values are still pulled in.
    typeInto(dlg, QLocale().toString(42));
    // The unit is still seconds from the 15 s set above, so 42 stands for 42 * 10'000'000 units.
    QCOMPARE(dlg.SpinEdit1->Value(), 42);
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(420'000'000));
    typeInto(dlg, QLocale().toString(0));
    QCOMPARE(dlg.SpinEdit1->Value(), 1);
    typeInto(dlg, QLocale().toString(7));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Losing focus rewrites the field's text. The new text must read as 7 too, in the digits of
    // the locale.
    QApplication::sendEvent(dlg.SpinEdit1, &out);
    QCOMPARE(dlg.SpinEdit1->Value(), 7);
}

// Changing the unit keeps the number and so changes the duration: 5 tenths become 5 seconds, ten
// times as long. The label follows by itself, with no UpdatePrecision call.
void TstOptions::unitSwitchDoesNotRescaleCount()
{
    TQuorvaneOptions dlg;
    dlg.SetPrecision(5'000'000);
    QCOMPARE(dlg.ComboBox1->currentIndex(), int(Tenth));
    QCOMPARE(dlg.SpinEdit1->Value(), 5);
    dlg.ComboBox1->setCurrentIndex(Seconds);
    QCOMPARE(dlg.SpinEdit1->Value(), 5);
    QCOMPARE(dlg.LbCurrent->text(), QStringLiteral("5 seconds"));
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(50'000'000));
}

// Precisions whose count does not fit in 32 bits once the unit is chosen. 21'474'836'480'000 /
// 10'000 is 2'147'483'648, one above the maximum, and its last digit 8 keeps it in thousandths.
void TstOptions::countTooLargeForThirtyTwoBits_data()
{
    QTest::addColumn<REFERENCE_TIME>("precision");
    QTest::addColumn<int>("unit");
    QTest::newRow("2^31 ms") << REFERENCE_TIME(21'474'836'480'000) << int(Thousandth);
    QTest::newRow("2^31 s") << REFERENCE_TIME(21'474'836'480'000'000) << int(Seconds);
    // -2'147'483'649 tenths, one below the smallest 32-bit value, so the lower bound is checked as
    // well.
    QTest::newRow("-(2^31+1) tenths") << REFERENCE_TIME(-2'147'483'649'000'000) << int(Tenth);
    QTest::newRow("int64 max") << std::numeric_limits<REFERENCE_TIME>::max() << int(Thousandth);
}

// Pins down what a refused SetPreferences leaves behind: the unit is already that of the new
// value, while the count and the check boxes are still the old ones.
void TstOptions::countTooLargeForThirtyTwoBits()
{
    QFETCH(REFERENCE_TIME, precision);
    QFETCH(int, unit);

    TQuorvaneOptions dlg;
    TPreferences before;
    before.Precision = 70'000'000; // 7 seconds
    before.StopOnMove = true;
    before.RestoreLayout = true;
    dlg.SetPreferences(before);

    TPreferences stored = before;
    stored.Precision = precision;
    stored.StopOnMove = false;
    stored.RestoreLayout = false;
    try {
        dlg.SetPreferences(stored);
        // Reached only if nothing was thrown.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Range check error"));
    }
    QCOMPARE(dlg.ComboBox1->currentIndex(), unit);
    QCOMPARE(dlg.SpinEdit1->Value(), 7);
    // Still true although the refused preferences hold false, so the precision has to be applied
    // before the check boxes.
    QVERIFY(dlg.CBStopOnMove->isChecked());
    QVERIFY(dlg.CBRestoreLayout->isChecked());
}

// Separates what the field accepts from how it reads: "shown" is the text left after refused keys,
// "value" the count taken from it. Text that is not a 32-bit integer reads as 1.
void TstOptions::typedCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "250" << "250" << 250;
    QTest::newRow("letters refused") << "1a2b" << "12" << 12;
    QTest::newRow("space refused") << "4 2" << "42" << 42;
    QTest::newRow("plus sign") << "+8" << "+8" << 8;
    QTest::newRow("empty reads 1") << "" << "" << 1;
    QTest::newRow("decimal reads 1") << "2.5" << "2.5" << 1;
    QTest::newRow("sign alone reads 1") << "-" << "-" << 1;
    QTest::newRow("zero reads min") << "0" << "0" << 1;
    // A valid integer, unlike the lone sign above, but below the minimum.
    QTest::newRow("negative reads min") << "-5" << "-5" << 1;
    // 99'999'999'999 reads as 1, not as the maximum.
    QTest::newRow("beyond 32 bits reads 1") << "99999999999" << "99999999999" << 1;
}

void TstOptions::typedCount()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);

    TQuorvaneOptions dlg;
    // Selects seconds and leaves a 3 in the field, so a stale count cannot pass for the 1 that
    // many rows expect.
    dlg.SetPrecision(30'000'000); // 3 seconds
    typeInto(dlg, typed);
    QCOMPARE(dlg.SpinEdit1->text(), shown);
    QCOMPARE(dlg.SpinEdit1->Value(), value);
    // The cast comes before the multiplication: 250 * 10'000'000 is 2'500'000'000, too large for
    // an int.
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(value) * 10'000'000);
    QCOMPARE(dlg.LbCurrent->text(), QString::number(value) + QStringLiteral(" seconds"));
}

void TstOptions::focusLossPullsTextIntoRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty") << "" << "1";
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("decimal") << "2.5" << "1";
    QTest::newRow("in range") << "17" << "17";
}

// While typing, an unusable text stays in the field and only its value is corrected. Leaving the
// field replaces the text with the count it stands for, so "2.5" becomes "1".
void TstOptions::focusLossPullsTextIntoRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);

    TQuorvaneOptions dlg;
    dlg.SetPrecision(30'000'000);
    typeInto(dlg, typed);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(dlg.SpinEdit1, &out);
    QCOMPARE(dlg.SpinEdit1->text(), after);
    QCOMPARE(dlg.SpinEdit1->Value(), after.toInt());
}

void TstOptions::arrowKeysStepByOne()
{
    TQuorvaneOptions dlg;
    dlg.SetPrecision(50'000'000);
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Up);
    QCOMPARE(dlg.SpinEdit1->Value(), 6);
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Down);
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Down);
    QCOMPARE(dlg.SpinEdit1->Value(), 4);
    QCOMPARE(dlg.LbCurrent->text(), QStringLiteral("4 seconds"));

    // Stepping starts from what the text reads as.
    typeInto(dlg, QString());
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Up);
    QCOMPARE(dlg.SpinEdit1->text(), QStringLiteral("2"));

    // Up from an empty text after the maximum: the text reads as 1, so it steps to 2.
    dlg.SetPrecision(21'474'836'470'000'000);
    // A count remembered from before the clearing would keep the field at the maximum.
    typeInto(dlg, QString());
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Up);
    QCOMPARE(dlg.SpinEdit1->text(), QStringLiteral("2"));

    dlg.SetPrecision(21'474'836'470'000'000);
    // Stepping stops at both ends of the range; it neither overflows the int nor wraps round.
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Up);
    QCOMPARE(dlg.SpinEdit1->Value(), 2147483647);
    dlg.SetPrecision(10'000'000);
    QTest::keyClick(dlg.SpinEdit1, Qt::Key_Down);
    QCOMPARE(dlg.SpinEdit1->Value(), 1);
}

// The four low bits of mask each drive one check box, so all 16 combinations are covered and two
// swapped boxes would be noticed.
void TstOptions::preferencesRoundTrip()
{
    TQuorvaneOptions dlg;
    for (int mask = 0; mask < 16; ++mask) {
        TPreferences in;
        in.Precision = 250'000'000;
        in.StopOnMove = mask & 1;
        in.StopOnEnd = mask & 2;
        in.RememberPosition = mask & 4;
        in.RestoreLayout = mask & 8;
        dlg.SetPreferences(in);
        QCOMPARE(dlg.CBStopOnMove->isChecked(), in.StopOnMove);
        QCOMPARE(dlg.CBStopOnEnd->isChecked(), in.StopOnEnd);
        QCOMPARE(dlg.CBRemPosition->isChecked(), in.RememberPosition);
        QCOMPARE(dlg.CBRestoreLayout->isChecked(), in.RestoreLayout);
        TPreferences out;
        // Every field starts out different from the expected one, so a field that GetPreferences
        // left unset would fail the comparison.
        out.Precision = 1;
        out.StopOnMove = !in.StopOnMove;
        out.StopOnEnd = !in.StopOnEnd;
        out.RememberPosition = !in.RememberPosition;
        out.RestoreLayout = !in.RestoreLayout;
        dlg.GetPreferences(out);
        QCOMPARE(out, in);
    }
}

void TstOptions::enterInCountClosesWithOk()
{
    TQuorvaneOptions dlg;
    dlg.SetPrecision(10'000'000);
    const bool ok = execWith(dlg, [&] {
        // Return is pressed in the count field, so the typed text must be taken over as well as
        // the dialog closed.
        dlg.SpinEdit1->setFocus();
        typeInto(dlg, QStringLiteral("42"));
        QTest::keyClick(dlg.SpinEdit1, Qt::Key_Return);
    });
    QVERIFY(ok);
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(420'000'000));
    QCOMPARE(dlg.SpinEdit1->text(), QStringLiteral("42"));

    // The keypad's Enter as well, typed while the text is out of range: the count is pulled into range.
    QVERIFY(execWith(dlg, [&] {
        typeInto(dlg, QStringLiteral("0"));
        QTest::keyClick(dlg.SpinEdit1, Qt::Key_Enter, Qt::KeypadModifier);
    }));
    // The unit is still seconds, so the 0 is stored as one second.
    QCOMPARE(dlg.GetPrecision(), REFERENCE_TIME(10'000'000));
}

void TstOptions::escapeClosesWithCancel()
{
    TQuorvaneOptions dlg;
    QVERIFY(!execWith(dlg, [&] { QTest::keyClick(dlg.SpinEdit1, Qt::Key_Escape); }));
    QVERIFY(!execWith(dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }));
    QVERIFY(!execWith(dlg, [&] { dlg.BCancel->click(); }));
    // The same dialog is accepted after three rejections; an earlier result must not carry over.
    QVERIFY(execWith(dlg, [&] { dlg.BOK->click(); }));
    // Enter presses the button that has the focus, and OK from anywhere else.
    QVERIFY(!execWith(dlg, [&] {
        dlg.BCancel->setFocus();
        QTest::keyClick(dlg.BCancel, Qt::Key_Return);
    }));
    QVERIFY(execWith(dlg, [&] {
        dlg.CBStopOnEnd->setFocus();
        QTest::keyClick(dlg.CBStopOnEnd, Qt::Key_Return);
    }));
}

void TstOptions::tabOrderStartsAtOk()
{
    TQuorvaneOptions dlg;
    dlg.show();
    // Qt reports a focus widget only for an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // BOK appears again at the end, which shows that the tab chain has exactly these nine stops
    // and then wraps round.
    const QList<QWidget *> order{dlg.BOK, dlg.BCancel, dlg.SpinEdit1, dlg.ComboBox1, dlg.CBStopOnEnd,
                                 dlg.CBStopOnMove, dlg.CBRemPosition, dlg.CBRestoreLayout, dlg.BCustomize, dlg.BOK};
    QList<QWidget *> visited;
    for (int i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        visited << focus;
        // The null is already in the list, so stopping here makes the comparison below fail
        // instead of sending a key to no widget.
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
}

// Customize ends the dialog as rejected, which tells the caller to drop the edits, and the handler
// runs only once the dialog is hidden.
void TstOptions::customizeDropsEditsAndRunsHandler()
{
    TQuorvaneOptions dlg;
    int runs = 0;
    // Starts as true, so a handler that did not run cannot satisfy the last check.
    bool visibleInHandler = true;
    dlg.setCustomizeHandler([&] {
        ++runs;
        visibleInHandler = dlg.isVisible();
    });
    TPreferences prefs;
    dlg.SetPreferences(prefs);
    const bool ok = execWith(dlg, [&] {
        dlg.CBStopOnMove->setChecked(true);
        dlg.CBRestoreLayout->setChecked(true);
        dlg.BCustomize->click();
    });
    QVERIFY(!ok);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(runs, 1);
    QVERIFY(!visibleInHandler);
}

void TstOptions::widestReadOutFits()
{
    TQuorvaneOptions dlg;
    // Thousandths with a ten-digit count give the longest label, "2147483.647 seconds"; the same
    // count in seconds has no separator.
    dlg.SetPrecision(21'474'836'470'000);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.LbCurrent->width() >= dlg.LbCurrent->sizeHint().width());
    QVERIFY(dlg.LbCurrent->geometry().right() < dlg.GroupBox1->contentsRect().right());
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        // QAbstractButton covers the check boxes as well as the push buttons. A width below the
        // size hint would cut the text off.
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w))
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    }
}

QTEST_MAIN(TstOptions)
#include "tst_options.moc"
