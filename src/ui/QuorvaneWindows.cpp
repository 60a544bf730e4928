#include "ui/QuorvaneWindows.h"

#include "ui/commands/Command.h"
#include "ui/QuorvaneAbout.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneOptions.h"
#include "ui/QuorvaneSave.h"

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
