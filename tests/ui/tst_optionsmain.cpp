// The main window's Preferences and About commands over the real dialogs.
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/QuorvaneAbout.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneOptions.h"
#include "ui/QuorvaneWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Runs the commands of a real main window, so the path from State.Prefs into the dialog and back
// is covered, including errors raised on the way. Every test gets new windows; only the temporary
// folder is shared.
class TstOptionsMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okReplacesPreferencesAsAWhole();
    void cancelKeepsPreferences_data();
    void cancelKeepsPreferences();
    void customizeKeepsPreferencesAndOpensCustomization();
    void storedPrecisionTooLargeShowsRangeError();
    void newPrecisionAppliesToTheNextStep();
    void aboutIsShownModally();

private:
    // Both accessors dereference m_windows and are valid only between init and cleanup.
    TQuorvaneMain &main() { return *m_windows->QuorvaneMain; }
    TQuorvaneOptions &options() { return *m_windows->QuorvaneOptions; }
    // Runs the command; fn acts in the dialog while its modal loop runs. Returns whether the dialog
    // was shown.
    bool runWithDialog(TCommand *command, QDialog *dialog, std::function<void()> fn);

    QTemporaryDir m_dir;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TestSupport::ErrorRecorder m_errors;
};

void TstOptionsMain::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before init creates the first window, so the windows never start without the override.
    ConfigDirectory::setOverride(m_dir.path());
}

void TstOptionsMain::init()
{
    // The recorder outlives the windows, so texts of the previous test have to be cleared.
    m_errors.texts.clear();
    m_windows = std::make_unique<TQuorvaneWindows>();
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
}

void TstOptionsMain::cleanup()
{
    m_windows.reset();
}

// Queues fn to run in the dialog's modal loop, then executes the command, which blocks until the
// dialog closes. A second timer closes the dialog if fn left it open.
bool TstOptionsMain::runWithDialog(TCommand *command, QDialog *dialog, std::function<void()> fn)
{
    auto running = std::make_shared<bool>(true);
    auto shown = std::make_shared<bool>(false);
    QTimer::singleShot(0, dialog, [dialog, fn, running, shown] {
        // Reached without a dialog when the command failed before showing it. That is a valid
        // outcome, so it returns quietly and shown stays false.
        if (!*running || !dialog->isVisible())
            return;
        *shown = true;
        QVERIFY(dialog->isModal());
        fn();
        QTimer::singleShot(0, dialog, [dialog, running] {
            if (*running && dialog->isVisible())
                dialog->done(-1);
        });
    });
    // An error thrown by the command ends up in m_errors rather than in the test function.
    TApplication::runGuarded([command] { command->execute(); });
    *running = false;
    return *shown;
}

void TstOptionsMain::okReplacesPreferencesAsAWhole()
{
    TPreferences before;
    before.Precision = 15'000'000;
    before.StopOnMove = false;
    before.StopOnEnd = true;
    before.RememberPosition = true;
    before.RestoreLayout = false;
    main().State.Prefs = before;

    QString label;
    // -1 is neither a valid index nor a valid count, so values that were never read stand out.
    int unit = -1;
    int count = -1;
    QVERIFY(runWithDialog(main().Preferences, &options(), [&] {
        label = options().LbCurrent->text();
        unit = options().ComboBox1->currentIndex();
        count = options().SpinEdit1->Value();
        options().SpinEdit1->SetValue(3);
        // Index 1 is hundredths. Switching the unit after setting the count keeps the 3.
        options().ComboBox1->setCurrentIndex(1);
        options().CBStopOnMove->setChecked(true);
        options().CBStopOnEnd->setChecked(false);
        options().CBRemPosition->setChecked(false);
        options().CBRestoreLayout->setChecked(true);
        options().BOK->click();
    }));
    QCOMPARE(label, QStringLiteral("1.5 seconds"));
    QCOMPARE(unit, 2);
    QCOMPARE(count, 15);
    TPreferences want;
    // 3 hundredths are 3 * 100'000 units.
    want.Precision = 300'000;
    want.StopOnMove = true;
    want.StopOnEnd = false;
    want.RememberPosition = false;
    want.RestoreLayout = true;
    QCOMPARE(main().State.Prefs, want);
    QCOMPARE(m_errors.texts, QStringList());
}

void TstOptionsMain::cancelKeepsPreferences_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
}

// The edits are made before the dialog is cancelled, so the test would notice if they were written
// to State.Prefs at once.
void TstOptionsMain::cancelKeepsPreferences()
{
    QFETCH(bool, escape);
    TPreferences before;
    before.Precision = 600'000'000;
    main().State.Prefs = before;
    QVERIFY(runWithDialog(main().Preferences, &options(), [&] {
        options().SpinEdit1->SetValue(9);
        options().CBRestoreLayout->setChecked(true);
        options().CBStopOnEnd->setChecked(false);
        if (escape)
            QTest::keyClick(options().SpinEdit1, Qt::Key_Escape);
        else
            options().BCancel->click();
    }));
    QVERIFY(!options().isVisible());
    QCOMPARE(main().State.Prefs, before);

    // The next run loads the controls afresh from the window's preferences.
    int count = -1;
    // Starts as true, the value edited into the cancelled dialog, so it has to be overwritten by a
    // fresh load.
    bool restore = true;
    QVERIFY(runWithDialog(main().Preferences, &options(), [&] {
        count = options().SpinEdit1->Value();
        restore = options().CBRestoreLayout->isChecked();
        options().BCancel->click();
    }));
    // 600'000'000 units are 60 s; the cancelled 9 must not survive in the reused dialog.
    QCOMPARE(count, 60);
    QVERIFY(!restore);
}

void TstOptionsMain::customizeKeepsPreferencesAndOpensCustomization()
{
    TPreferences before;
    main().State.Prefs = before;
    QVERIFY(runWithDialog(main().Preferences, &options(), [&] {
        options().CBStopOnMove->setChecked(true);
        options().CBRemPosition->setChecked(false);
        options().BCustomize->click();
    }));
    // Customize counts as a cancel for the edits made before it.
    QCOMPARE(main().State.Prefs, before);
    QVERIFY(!options().isVisible());
    auto *customize = main().findChild<TCustomizeDlg *>();
    QVERIFY(customize);
    QVERIFY(customize->isVisible());
    // Not modal: the command has returned while this window is still open.
    QVERIFY(!customize->isModal());
    QCOMPARE(m_errors.texts, QStringList());
}

// The error arises while the dialog is being loaded, so it never appears and the click on OK does
// not run. The stored value stays as it was.
void TstOptionsMain::storedPrecisionTooLargeShowsRangeError()
{
    TPreferences stored;
    stored.Precision = 21'474'836'480'000; // 2^31 milliseconds
    stored.StopOnMove = true;
    main().State.Prefs = stored;
    const bool shown = runWithDialog(main().Preferences, &options(), [&] { options().BOK->click(); });
    QVERIFY(!shown);
    // The dialog's error text has no full stop; the application adds it when showing the message.
    QCOMPARE(m_errors.texts, QStringList{QStringLiteral("Range check error.")});
    QCOMPARE(main().State.Prefs, stored);
}

void TstOptionsMain::newPrecisionAppliesToTheNextStep()
{
    const QString file = QDir(m_dir.path()).filePath(QStringLiteral("steps.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(file, 44100, 1, 3.0, {}, &error), qPrintable(error));
    main().OpenDialog->FileName = file;
    main().OpenExecute();
    QVERIFY(main().State.IsFileOpen());

    QVERIFY(runWithDialog(main().Preferences, &options(), [&] {
        options().ComboBox1->setCurrentIndex(0);
        options().SpinEdit1->SetValue(250);
        options().BOK->click();
    }));
    // 250 thousandths, a quarter of a second; the next step must move by exactly this amount
    // without the file being reopened.
    QCOMPARE(main().State.Prefs.Precision, REFERENCE_TIME(2'500'000));
    const REFERENCE_TIME from = main().State.Current;
    QVERIFY(main().GotoNext->execute());
    QCOMPARE(main().State.Current, from + 2'500'000);
    QCOMPARE(m_errors.texts, QStringList());
}

void TstOptionsMain::aboutIsShownModally()
{
    TAbout *about = main().AboutBox;
    QVERIFY(about);
    int opacity = -1;
    // The timer runs while the box is shown and must have stopped once Return has closed it.
    QVERIFY(runWithDialog(main().About, about, [&] {
        QVERIFY(about->Timer1->isActive());
        opacity = about->AlphaBlendValue();
        QTest::keyClick(about, Qt::Key_Return);
    }));
    QCOMPARE(opacity, 255);
    QVERIFY(!about->isVisible());
    QVERIFY(!about->Timer1->isActive());
}

// QTEST_MAIN would create a plain QApplication, but the windows here run under TApplication.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TstOptionsMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsmain.moc"
