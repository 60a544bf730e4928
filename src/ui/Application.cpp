/*
 * Turns exceptions into one displayed error and builds the program's windows. runGuarded() and
 * notify() both hand over to showCurrentException(), which picks the text by exception type and
 * passes it through showError() to the installed reporter or the default message box.
 * TQuorvaneWindows makes the main window first, because the dialogs take it as parent and it then
 * receives pointers to them.
 */
#include "ui/Application.h"

#include "core/Error.h"
#include "core/Texts.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneAbout.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneOptions.h"
#include "ui/QuorvaneSave.h"

#include <QMessageBox>

namespace {
TApplication::Reporter &reporter()
{
    // Made on the first call, so setErrorReporter() works even before the application object
    // exists.
    static TApplication::Reporter r;
    return r;
}

void defaultReport(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), Texts::title(), text, QMessageBox::Ok);
}
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quorvane"));
    setDesktopFileName(QStringLiteral("quorvane"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        // The event counts as handled, and the exception does not travel on into Qt's event loop.
        return true;
    }
}

QString TApplication::errorText(const QString &message)
{
    // "Disk full" becomes "Disk full.", while "Done." stays as it is. The empty check comes first
    // because back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TApplication::showError(const QString &message)
{
    const QString text = errorText(message);
    if (reporter())
        reporter()(text);
    else
        defaultReport(text);
}

void TApplication::showCurrentException()
{
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this would end
        // in std::terminate().
        throw;
    } catch (const Error &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QString());
    }
}

void TApplication::runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (...) {
        showCurrentException();
    }
}

void TApplication::setErrorReporter(Reporter r)
{
    reporter() = std::move(r);
}

TQuorvaneWindows::TQuorvaneWindows()
{
    QuorvaneMain = std::make_unique<TQuorvaneMain>();
    Progress = new TProgress(QuorvaneMain.get());
    About = new TAbout(QuorvaneMain.get());
    QuorvaneOptions = new TQuorvaneOptions(QuorvaneMain.get());
    QuorvaneMain->ProgressDialog = Progress;
    QuorvaneMain->AboutBox = About;
    QuorvaneMain->OptionsDialog = QuorvaneOptions;
    // Customize runs from a button of the dialog: an error is shown like any other.
    QuorvaneOptions->setCustomizeHandler(
        [main = QuorvaneMain.get()] { main->CustomizeActionBars1->executeFromUi(); });
}

TQuorvaneWindows::~TQuorvaneWindows() = default;
