#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TQuorvaneMain;
class TProgress;
class TAbout;
class TQuorvaneOptions;

// The application object: its title is "Quorvane", and every Error (or other std::exception) that a
// handler lets escape ends up in one message box captioned with that title. The event loop goes on.
//
// Errors are caught at the edges where Qt calls the program (commands, trackbar, timers, events) by
// runGuarded(); notify() is the last line for anything that escapes an event handler elsewhere.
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

// The program's four windows, created in this order: the main window, the save-progress dialog, the
// About box, the preferences dialog. The dialogs are hidden until used and reused for the whole run;
// the main window reaches them through its ProgressDialog, AboutBox and OptionsDialog pointers.
struct TQuorvaneWindows {
    TQuorvaneWindows();
    ~TQuorvaneWindows();
    TQuorvaneWindows(const TQuorvaneWindows &) = delete;
    TQuorvaneWindows &operator=(const TQuorvaneWindows &) = delete;

    std::unique_ptr<TQuorvaneMain> QuorvaneMain;
    TProgress *Progress = nullptr;          // owned by the main window (its child)
    TAbout *About = nullptr;                // owned by the main window
    TQuorvaneOptions *QuorvaneOptions = nullptr; // owned by the main window
};
