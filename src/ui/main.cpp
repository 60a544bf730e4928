#include "core/Translations.h"
#include "ui/Application.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    installTranslations(app);
    TQuorvaneWindows windows;
    windows.QuorvaneMain->show();
    const int result = app.exec();
    windows.QuorvaneMain->SaveLayout();
    return result;
}
