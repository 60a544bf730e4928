#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application object and the program's one error display: its title is "Quorvane", and every
// Error (or other std::exception) that a handler lets escape ends up in one message box captioned
// with that title. The event loop goes on.
//
// Errors are caught at the edges where Qt calls the program (commands, trackbar, timers, events) by
// runGuarded(); notify() is the last line for anything that escapes an event handler elsewhere. The
// display knows no window of the program, so that every layer of the user interface can use it.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The text shown for an error message: a full stop is added when the last character sorts after ".".
    static QString errorText(const QString &message);

    // Shows message (after errorText) the way every error is shown: through the reporter.
    static void showError(const QString &message);
    // Shows the message of the exception being handled; call it from a catch block.
    static void showCurrentException();
    // Runs fn; an Error or std::exception leaving it is shown and swallowed.
    static void runGuarded(const std::function<void()> &fn);

    // Receives the final text of every error. The default shows QMessageBox::critical captioned
    // Texts::title() with an OK button. Tests install a recorder; an empty function restores the default.
    using Reporter = std::function<void(const QString &text)>;
    static void setErrorReporter(Reporter reporter);
};
