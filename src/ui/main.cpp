#include "Application.h"
#include "QuorvaneMain.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TQuorvaneWindows windows;
    windows.QuorvaneMain->show();
    const int result = app.exec();
    windows.QuorvaneMain->SaveLayout();
    return result;
}
