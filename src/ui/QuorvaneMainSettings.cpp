// The main window's settings, size policy and menu/toolbar layout.
#include "QuorvaneMain.h"

#include "commands/Command.h"

#include <QStandardPaths>

void TQuorvaneMain::LoadSettings() {}

void TQuorvaneMain::SaveSettings() {}

void TQuorvaneMain::RestoreDefaultLayout() {}

void TQuorvaneMain::LockSize()
{
    setMinimumHeight(height());
    setMaximumHeight(height());
    setMinimumWidth(width());
}

void TQuorvaneMain::UnlockSize()
{
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
}

void TQuorvaneMain::AllowResizeExecute()
{
    if (AllowResize->isChecked())
        UnlockSize();
    else
        LockSize();
}

void TQuorvaneMain::AllowResizeUpdate()
{
    AllowResize->setChecked(minimumHeight() == 0);
}

void TQuorvaneMain::AlwaysOnTopExecute()
{
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, AlwaysOnTop->isChecked());
    if (wasVisible)
        show();
}

void TQuorvaneMain::CustomizeActionBars1Execute() {}

QString TQuorvaneMain::LayoutFileName() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1String("/layout.dat");
}

void TQuorvaneMain::LoadLayout() {}

void TQuorvaneMain::SaveLayout() {}
