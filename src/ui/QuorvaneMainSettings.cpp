// The main window's settings, size policy and menu/toolbar layout.
#include "ui/QuorvaneMain.h"

#include "settings/SettingsKey.h"
#include "settings/StoredSettings.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/customize/LayoutFile.h"
#include "ui/customize/RecentlyUsed.h"
#include "ui/customize/ToolTipGate.h"
#include "ui/SizeConstraints.h"

#include <QFile>
#include <QToolBar>

namespace {
SizeConstraints *constraintsOf(TQuorvaneMain *window)
{
    if (auto *existing = window->findChild<SizeConstraints *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SizeConstraints(window);
}

int toolBarIndex(const TActionManager *manager)
{
    const QList<TActionBar> &bars = manager->bars();
    for (int i = 0; i < bars.size(); ++i) {
        if (bars[i].kind == TActionBarKind::ToolBar)
            return i;
    }
    return -1;
}
} // namespace

void TQuorvaneMain::LoadSettings()
{
    State.Prefs = TPreferences();
    const StoredSettings::Loaded stored = StoredSettings::load(ConfigDirectory::path());
    if (!stored.keyFound)
        return;
    State.Prefs = stored.prefs;
    // Width and height pass through the constraints LockSize has just set.
    SizeConstraints *size = constraintsOf(this);
    if (stored.top)
        size->setTop(*stored.top);
    if (stored.left)
        size->setLeft(*stored.left);
    if (stored.width)
        size->setOuterWidth(*stored.width);
    if (stored.height)
        size->setOuterHeight(*stored.height);
    if (stored.alwaysOnTop)
        AlwaysOnTop->execute();
    if (stored.toolBarVisible) {
        const int bar = toolBarIndex(ActionManager);
        if (bar >= 0)
            ActionManager->setBarVisible(bar, *stored.toolBarVisible);
        else
            ToolBar->setVisible(*stored.toolBarVisible);
    }
}

void TQuorvaneMain::SaveSettings()
{
    StoredSettings::Snapshot window;
    window.prefs = State.Prefs;
    window.bounds = constraintsOf(this)->outerBounds();
    window.alwaysOnTop = AlwaysOnTop->isChecked();
    const int bar = toolBarIndex(ActionManager);
    window.toolBarVisible = bar >= 0 ? ActionManager->isBarVisible(bar) : !ToolBar->isHidden();
    StoredSettings::save(ConfigDirectory::path(), window);
}

void TQuorvaneMain::RestoreDefaultLayout()
{
    QFile::remove(LayoutFileName()); // no file to delete is fine
    ActionManager->setFileName(QString());
    StoredSettings::restoreDefaultGeometry(ConfigDirectory::path());
}

void TQuorvaneMain::LockSize()
{
    SizeConstraints *size = constraintsOf(this);
    const QRect outer = size->outerBounds();
    size->setMinHeight(outer.height());
    size->setMaxHeight(outer.height());
    size->setMinWidth(outer.width());
}

void TQuorvaneMain::UnlockSize()
{
    SizeConstraints *size = constraintsOf(this);
    size->setMinHeight(0);
    size->setMaxHeight(0);
    size->setMinWidth(0);
    size->setMaxWidth(0);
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
    AllowResize->setChecked(constraintsOf(this)->minHeight() == 0);
}

void TQuorvaneMain::AlwaysOnTopExecute()
{
    // Changing the flag gives the window a new native window; drops and posted playback events are
    // delivered to this object, so they keep arriving.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, AlwaysOnTop->isChecked());
    if (wasVisible)
        show();
}

void TQuorvaneMain::CustomizeActionBars1Execute()
{
    auto *dialog = findChild<TCustomizeDlg *>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        dialog = new TCustomizeDlg(ActionManager, this);
        connect(dialog, &TCustomizeDlg::shown, this, [this] { UnlockSize(); });
        connect(dialog, &TCustomizeDlg::closed, this, [this] { LockSize(); });
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QString TQuorvaneMain::LayoutFileName() const
{
    return LayoutFile::defaultPath();
}

void TQuorvaneMain::LoadLayout()
{
    TRecentlyUsed *recent = TRecentlyUsed::of(ActionManager);
    TToolTipGate::of(ActionManager);
    QHash<QString, int> usage;
    if (LayoutFile::load(*ActionManager, LayoutFileName(), &usage)) {
        recent->setUsage(usage);
        ActionManager->rebuild();
    }
}

void TQuorvaneMain::SaveLayout()
{
    LayoutFile::save(*ActionManager, TRecentlyUsed::of(ActionManager)->usage());
}
