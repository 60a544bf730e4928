#pragma once

#include <memory>

class TQuorvaneMain;
class TProgress;
class TAbout;
class TQuorvaneOptions;

// The program's four windows, created in this order: the main window, the save-progress dialog, the
// About box, the preferences dialog. The dialogs are hidden until used and reused for the whole run;
// the main window reaches them through its ProgressDialog, AboutBox and OptionsDialog pointers, and
// errors they report go to the application's error display (TApplication).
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
