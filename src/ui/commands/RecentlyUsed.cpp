/*
 * Counts the runs of commands from menus and toolbar by command name, and uses the counts to
 * shorten menus as they open. After each rebuild attach() connects the new proxies and menus;
 * prepare() hides unused entries on aboutToShow, and expand() brings them back after the delay,
 * from the expand entry, or when the menu closes.
 */
#include "ui/commands/RecentlyUsed.h"

#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>

namespace {
const char *ExpandEntry = "quorvaneExpandMenu";
const char *Rare = "quorvaneRarelyUsed";
} // namespace

TRecentlyUsed::TRecentlyUsed(TActionManager &manager)
    : m_manager(manager)
{
    connect(&manager, &TActionManager::rebuilt, this, &TRecentlyUsed::attach);
    attach();
}

void TRecentlyUsed::attach()
{
    QMenuBar *bar = m_manager.menuBar();
    if (!bar)
        return;
    QList<QMenu *> menus;
    for (QAction *action : bar->actions()) {
        if (action->menu())
            menus.append(action->menu());
    }
    // Submenus are appended to the list while it is walked, so menus at any depth are reached; the
    // loop goes by index because appending may move the list's storage.
    for (qsizetype i = 0; i < menus.size(); ++i) {
        QMenu *menu = menus[i];
        for (QAction *action : menu->actions()) {
            if (action->menu())
                menus.append(action->menu());
            if (TCommand *command = m_manager.commandOf(action)) {
                const QString name = command->name();
                connect(action, &QAction::triggered, this, [this, name] { ++m_usage[name]; });
            }
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { prepare(menu); });
        // Restoring on close makes each opening start from the full menu, so prepare() judges it
        // anew by the current counts.
        connect(menu, &QMenu::aboutToHide, menu, [menu] { expand(menu); });
    }
    // Toolbar buttons count as uses too.
    if (m_manager.toolBar()) {
        for (QAction *action : m_manager.toolBar()->actions()) {
            if (TCommand *command = m_manager.commandOf(action)) {
                const QString name = command->name();
                connect(action, &QAction::triggered, this, [this, name] { ++m_usage[name]; });
            }
        }
    }
}

bool TRecentlyUsed::prepare(QMenu *menu)
{
    if (!m_manager.options().recentlyUsedFirst)
        return false;
    QList<QAction *> rare;
    bool anyUsed = false;
    for (QAction *action : menu->actions()) {
        TCommand *command = m_manager.commandOf(action);
        // Separators and submenu titles have no command and stay visible.
        if (!command)
            continue;
        if (m_usage.value(command->name()) > 0)
            anyUsed = true;
        else
            rare.append(action);
    }
    // With counts 3, 0, 0 the last two entries are hidden; with 0, 0, 0 or 3, 1, 2 nothing is.
    if (!anyUsed || rare.isEmpty())
        return false;
    for (QAction *action : rare) {
        action->setProperty(Rare, true);
        action->setVisible(false);
    }
    if (m_manager.options().fullMenusAfterDelay) {
        // The menu is the timer's context, so a rebuild that deletes the menu also cancels the
        // call.
        QTimer::singleShot(delayMs(), menu, [menu] {
            if (menu->isVisible())
                expand(menu);
        });
    } else {
        auto *more = new QAction(menu->style()->standardIcon(QStyle::SP_ArrowDown), QString(), menu);
        more->setObjectName(QLatin1String(ExpandEntry));
        connect(more, &QAction::hovered, menu, [menu] { expand(menu); });
        connect(more, &QAction::triggered, menu, [menu] { expand(menu); });
        menu->addAction(more);
    }
    return true;
}

void TRecentlyUsed::expand(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String(ExpandEntry)) {
            menu->removeAction(action);
            // Deleted later because expand() may be running inside this action's own hovered or
            // triggered signal.
            action->deleteLater();
        } else if (action->property(Rare).toBool()) {
            action->setProperty(Rare, QVariant());
            action->setVisible(true);
        }
    }
}
