// The main window's list of recent files: the Open Recent entries on the bars, and what each file
// remembers from one opening to the next.
#include "ui/QuorvaneMain.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "settings/RecentFiles.h"
#include "ui/Application.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/SegmentPanel.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {
// Long paths are shortened in the middle for the menu; the status bar shows them whole.
constexpr qsizetype MenuPathLength = 80;

QString menuText(int number, const QString &file)
{
    QString path = QDir::toNativeSeparators(file);
    if (path.size() > MenuPathLength) {
        const qsizetype half = (MenuPathLength - 3) / 2;
        path = path.left(half) + QStringLiteral("...") + path.right(MenuPathLength - 3 - half);
    }
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The number is the accelerator: &1 to &9, then 1&0.
    const QString digits = QString::number(number);
    const QString numbered = digits.size() == 1 ? QLatin1Char('&') + digits
                                                : digits.left(digits.size() - 1) + QLatin1Char('&') + digits.right(1);
    return numbered + QLatin1Char(' ') + path;
}
} // namespace

void TQuorvaneMain::attachRecentMenus()
{
    QList<QAction *> proxies = MainMenu->findChildren<QAction *>();
    proxies += ToolBar->actions();
    for (QAction *proxy : std::as_const(proxies)) {
        if (ActionManager->commandOf(proxy) != OpenRecent || proxy->menu())
            continue;
        QMenu *menu = makeRecentMenu();
        connect(proxy, &QObject::destroyed, menu, &QObject::deleteLater);
        proxy->setMenu(menu);
        // On the toolbar the button opens the list at once.
        if (auto *button = qobject_cast<QToolButton *>(ToolBar->widgetForAction(proxy)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
}

QMenu *TQuorvaneMain::makeRecentMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RecentMenu"));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillRecentMenu(menu); });
    return menu;
}

void TQuorvaneMain::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    int number = 0;
    for (const RecentEntry &entry : m_recent->entries()) {
        QAction *action = menu->addAction(menuText(++number, entry.File));
        action->setStatusTip(QDir::toNativeSeparators(entry.File));
        action->setData(entry.File);
        connect(action, &QAction::triggered, this, [this, file = entry.File] {
            TApplication::runGuarded([this, &file] { OpenRecentFile(file); });
        });
    }
}

void TQuorvaneMain::OpenRecentExecute()
{
    if (!m_recentPopup)
        m_recentPopup = makeRecentMenu();
    m_recentPopup->popup(QCursor::pos());
}

void TQuorvaneMain::OpenRecentUpdate()
{
    OpenRecent->setEnabled(!m_recent->isEmpty());
}

void TQuorvaneMain::OpenRecentFile(const QString &file)
{
    if (!fileExists(file)) {
        m_recent->remove(file);
        OpenRecent->update();
        showStatusNote(Texts::recentFileGone(QDir::toNativeSeparators(file)));
        return;
    }
    OpenDialog->FileName = file;
    OpenExecute();
}

void TQuorvaneMain::recentFileOpened(const QString &file)
{
    m_openFile = QFileInfo(file).absoluteFilePath();
    // What the file remembers comes back when it still fits the file; otherwise it opens as it is.
    if (const RecentEntry *entry = m_recent->find(m_openFile);
        entry && entry->State && entry->State->fitsDuration(State.Duration)) {
        State.SelStart = entry->State->SelStart;
        State.SelEnd = entry->State->SelEnd;
        State.SeekTo(entry->State->Position);
        ShowSelection();
        ShowCurrent();
        // A list that no longer fits the file is left out; the marks still come back.
        if (entry->State->segmentsFitDuration(State.Duration))
            setSegmentList(entry->State->Segments, entry->State->NamePattern);
    }
    m_recent->touch(m_openFile);
}

void TQuorvaneMain::rememberOpenFile()
{
    if (m_openFile.isEmpty())
        return;
    if (State.IsFileOpen()) {
        // The position a playing file has reached, not the one read at the last tick.
        Stop->execute();
        m_recent->remember(m_openFile, RecentState{State.SelStart, State.SelEnd, State.Current, Segments->segments(),
                                                   SegmentPanel->namePattern()});
    }
    m_openFile.clear();
}

void TQuorvaneMain::showStatusNote(const QString &note)
{
    m_noteShown = true;
    m_noteSettled = false;
    setPanelText(3, note);
}
