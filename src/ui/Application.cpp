#include "ui/Application.h"

#include "core/BuildConfig.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <QMessageBox>

namespace {
TApplication::Reporter &reporter()
{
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
    // The desktop matches the window to its desktop entry by this name.
    setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return true;
    }
}

QString TApplication::errorText(const QString &message)
{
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
