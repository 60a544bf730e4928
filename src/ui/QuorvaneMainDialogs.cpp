// The main window's handlers that use its dialogs and its drop target.
#include "ui/QuorvaneMain.h"

#include "core/Error.h"
#include "core/Texts.h"
#include "ui/QuorvaneAbout.h"
#include "ui/QuorvaneOptions.h"

void TQuorvaneMain::Configuracin1Click()
{
    if (!OptionsDialog)
        return;
    OptionsDialog->SetPreferences(State.Prefs);
    if (!OptionsDialog->ExecutePreferences())
        return;
    TPreferences prefs;
    OptionsDialog->GetPreferences(prefs);
    State.Prefs = prefs;
}

void TQuorvaneMain::AboutExecute()
{
    if (AboutBox)
        AboutBox->exec();
}

void TQuorvaneMain::ExplorerDrop1Dropped(QObject *, const QStringList &files, int fileCount, int, int)
{
    if (fileCount > 1)
        throw Error(Texts::multipleDropsNotAllowed());
    // A drop in which nothing was accepted opens nothing (there is no first name to open).
    if (fileCount < 1 || files.isEmpty())
        return;
    OpenDialog->FileName = files.constFirst();
    OpenExecute();
}

void TQuorvaneMain::ExplorerDrop1FolderNotAllowed(QObject *, const QString &fileName)
{
    throw Error(fileName + QLatin1Char(' ') + Texts::isADirectory());
}
