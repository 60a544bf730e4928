// The main window's settings, size policy and menu/toolbar layout.
#include "ui/QuorvaneMain.h"

#include "core/FileNames.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsKey.h"
#include "settings/StoredSettings.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/commands/RecentlyUsed.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/customize/LayoutFile.h"
#include "ui/SizeConstraints.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

namespace {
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
    *m_recent = RecentFiles::load(ConfigDirectory::path());
    // The Open dialog starts where it was last used (a folder that has gone leaves it where Qt puts it);
    // the Save As dialog always starts at its proposal (SaveAsBeforeExecute).
    if (isFolder(m_recent->openFolder))
        OpenDialog->dialog()->setDirectory(m_recent->openFolder);
    const StoredSettings::Loaded stored = StoredSettings::load(ConfigDirectory::path());
    if (!stored.keyFound)
        return;
    State.Prefs = stored.prefs;
    // A place stored on a screen that is gone, or a size larger than any screen, would keep the
    // window out of sight run after run: the stored bounds are brought onto the nearest screen.
    const QRect current = m_constraints->outerBounds();
    QRect wanted(stored.left.value_or(current.left()), stored.top.value_or(current.top()),
                 stored.width.value_or(current.width()), stored.height.value_or(current.height()));
    const bool placed = stored.top || stored.left || stored.width || stored.height;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (placed)
        wanted = SizeConstraints::placeOnScreens(wanted, screens);
    // Width and height pass through the constraints LockSize has just set.
    if (stored.top || wanted.top() != current.top())
        m_constraints->setTop(wanted.top());
    if (stored.left || wanted.left() != current.left())
        m_constraints->setLeft(wanted.left());
    if (stored.width)
        m_constraints->setOuterWidth(wanted.width());
    if (stored.height)
        m_constraints->setOuterHeight(wanted.height());
    if (placed)
        m_constraints->keepOnScreensAtShow();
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
    window.bounds = m_constraints->outerBounds();
    window.alwaysOnTop = AlwaysOnTop->isChecked();
    const int bar = toolBarIndex(ActionManager);
    window.toolBarVisible = bar >= 0 ? ActionManager->isBarVisible(bar) : !ToolBar->isHidden();
    StoredSettings::save(ConfigDirectory::path(), window);
    m_recent->save(ConfigDirectory::path());
}

void TQuorvaneMain::RestoreDefaultLayout()
{
    StateFile::remove(LayoutFileName()); // no file to delete is fine; a FIFO or a device stays
    ActionManager->setFileName(QString());
    StoredSettings::restoreDefaultGeometry(ConfigDirectory::path());
}

void TQuorvaneMain::LockSize()
{
    const QRect outer = m_constraints->outerBounds();
    m_constraints->setMinHeight(outer.height());
    m_constraints->setMaxHeight(outer.height());
    m_constraints->setMinWidth(outer.width());
}

void TQuorvaneMain::UnlockSize()
{
    m_constraints->setMinHeight(0);
    m_constraints->setMaxHeight(0);
    m_constraints->setMinWidth(0);
    m_constraints->setMaxWidth(0);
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
    AllowResize->setChecked(m_constraints->minHeight() == 0);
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
    // Made on first use and kept: it is not modal, and a second run brings the open one to the front.
    if (!m_customizeDlg) {
        m_customizeDlg = new TCustomizeDlg(ActionManager, this);
        connect(m_customizeDlg, &TCustomizeDlg::shown, this, [this] { UnlockSize(); });
        connect(m_customizeDlg, &TCustomizeDlg::closed, this, [this] { LockSize(); });
    }
    m_customizeDlg->show();
    m_customizeDlg->raise();
    m_customizeDlg->activateWindow();
}

QString TQuorvaneMain::LayoutFileName() const
{
    return LayoutFile::defaultPath();
}

void TQuorvaneMain::LoadLayout()
{
    QHash<QString, int> usage;
    if (LayoutFile::load(*ActionManager, LayoutFileName(), &usage)) {
        ActionManager->recentlyUsed().setUsage(usage);
        ActionManager->rebuild();
    }
}

void TQuorvaneMain::SaveLayout()
{
    LayoutFile::save(*ActionManager, ActionManager->recentlyUsed().usage());
}
