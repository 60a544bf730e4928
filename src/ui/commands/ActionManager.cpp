/*
 * Turns the stored bar descriptions into the entries of one attached menu bar and one toolbar. A
 * rebuild drops what the previous one made, then gives each command entry a proxy action that
 * mirrors the command and passes a click back to it. Two records carry this: the built objects,
 * which are deleted here, and the map from proxy to command, which the queries over menus and
 * toolbar read. Commands must be registered and the widgets attached before a rebuild, because
 * names are resolved and widgets filled at that moment.
 */
#include "ui/commands/ActionManager.h"

#include "ui/commands/Command.h"
#include "ui/commands/RecentlyUsed.h"
#include "ui/commands/ToolTipGate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

TActionManager::TActionManager(QObject *parent)
    : QObject(parent)
    , m_recentlyUsed(std::make_unique<TRecentlyUsed>(*this))
    , m_toolTipGate(std::make_unique<TToolTipGate>(*this))
{
}

// The proxies are children of the menus and bars, not of the manager, and their connections
// capture `this`, so they have to go before it does.
TActionManager::~TActionManager()
{
    clearBuilt();
}

void TActionManager::addList(TActionList *list) { m_lists.append(list); }

void TActionManager::addCommand(TCommand *command) { m_ownCommands.append(command); }

QList<TCommand *> TActionManager::commands() const
{
    QList<TCommand *> all;
    for (TActionList *list : m_lists)
        all += list->commands();
    all += m_ownCommands;
    return all;
}

// Searches the lists in the order they were added, then the manager's own commands; with a
// duplicate name the first match wins.
TCommand *TActionManager::findCommand(const QString &name) const
{
    for (TCommand *command : commands()) {
        if (command->name() == name)
            return command;
    }
    return nullptr;
}

// The index must exist in both the current and the default bars. The whole bar is restored, its
// visibility and caption options included.
void TActionManager::resetBar(int index)
{
    if (index < 0 || index >= m_bars.size() || index >= m_defaultBars.size())
        return;
    m_bars[index] = m_defaultBars[index];
    rebuild();
}

// Just stores the widgets; they stay as they are until the next rebuild().
void TActionManager::attach(QMenuBar *menuBar, QToolBar *toolBar)
{
    m_menuBar = menuBar;
    m_toolBar = toolBar;
}

// Deleting a menu also deletes the proxies and submenus it owns. The QPointers to those proxies
// are then null, so reaching them later in the loop does nothing instead of deleting twice.
void TActionManager::clearBuilt()
{
    for (const QPointer<QObject> &object : std::as_const(m_built))
        delete object.data();
    m_built.clear();
    m_proxies.clear();
}

// With the caption "Pla&y" and the shortcut W, a menu entry reads "Pla&y", a tab, "W"; elsewhere
// the text stays "Pla&y" and, with shortcutsInTips, the tip ends in " (W)".
void TActionManager::syncProxy(QAction *proxy, const TActionBarItem &item, TCommand *command, bool inMenu) const
{
    QString text = item.caption.isEmpty() ? command->caption() : item.caption;
    // A menu shows the text after a tab as the entry's shortcut; the proxy itself holds no shortcut,
    // so the command's own action stays the one that reacts to the key.
    if (inMenu && !command->shortcut().isEmpty())
        text += QLatin1Char('\t') + command->shortcut().toString(QKeySequence::NativeText);
    proxy->setText(text);
    proxy->setIcon(command->icon());
    QString tip = command->shortHint();
    if (!inMenu && m_options.shortcutsInTips && !command->shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(command->shortcut().toString(QKeySequence::NativeText));
    proxy->setToolTip(!inMenu && !m_options.showTips ? QString() : tip);
    proxy->setStatusTip(command->longHint());
    proxy->setCheckable(command->action()->isCheckable());
    // setChecked() emits toggled but not triggered, so copying the state does not run the command
    // again.
    proxy->setChecked(command->isChecked());
    proxy->setEnabled(command->isEnabled());
}

QAction *TActionManager::makeProxy(const TActionBarItem &item, TCommand *command, bool inMenu, QObject *owner)
{
    auto *proxy = new QAction(owner);
    proxy->setObjectName(command->name());
    m_built.append(proxy);
    m_proxies.insert(proxy, command);
    syncProxy(proxy, item, command, inMenu);
    // The proxy is the connection's context, so deleting it ends the updates. The item is captured
    // by value: later edits to the bars reach the proxy through a rebuild.
    connect(command, &TCommand::changed, proxy,
            [this, proxy, item, command, inMenu] { syncProxy(proxy, item, command, inMenu); });
    connect(proxy, &QAction::triggered, command, [this, proxy, item, command, inMenu] {
        command->executeFromUi();
        // Qt may have toggled a checkable proxy on its own; the command's state is what counts.
        syncProxy(proxy, item, command, inMenu);
    });
    return proxy;
}

// Recurses into submenus, each of which gets its own refresh on opening. An entry whose command
// name is unknown is left out.
void TActionManager::fillMenu(QMenu *menu, const QList<TActionBarItem> &items)
{
    for (const TActionBarItem &item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
        } else if (item.isSubmenu()) {
            // The submenu is a child of `menu` and dies with it, so it needs no entry in m_built.
            QMenu *sub = menu->addMenu(item.caption);
            fillMenu(sub, item.items);
        } else if (TCommand *command = findCommand(item.command)) {
            menu->addAction(makeProxy(item, command, true, menu));
        }
    }
    // The entries of a menu that opens are refreshed before they are shown.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (TCommand *command : menuCommands(menu))
            command->update();
    });
}

void TActionManager::rebuild()
{
    clearBuilt();
    if (m_menuBar)
        m_menuBar->clear();
    if (m_toolBar)
        m_toolBar->clear();

    for (const TActionBar &bar : std::as_const(m_bars)) {
        if (bar.kind == TActionBarKind::MenuBar && m_menuBar) {
            for (const TActionBarItem &item : bar.items) {
                if (item.isSeparator()) {
                    m_menuBar->addSeparator();
                } else if (item.isSubmenu()) {
                    auto *menu = new QMenu(item.caption, m_menuBar);
                    // clear() on the menu bar merely removes a menu's entry, so the top-level menu
                    // is recorded here to be deleted by clearBuilt().
                    m_built.append(menu);
                    fillMenu(menu, item.items);
                    m_menuBar->addMenu(menu);
                } else if (TCommand *command = findCommand(item.command)) {
                    // A command placed directly on the menu bar counts as not in a menu, so its
                    // text carries no shortcut.
                    m_menuBar->addAction(makeProxy(item, command, false, m_menuBar));
                }
            }
            m_menuBar->setVisible(bar.visible);
        } else if (bar.kind == TActionBarKind::ToolBar && m_toolBar) {
            const int iconSize = m_options.largeIcons ? 32 : 16;
            m_toolBar->setIconSize(QSize(iconSize, iconSize));
            m_toolBar->setToolButtonStyle(bar.captionOptions == TCaptionOptions::All
                                              ? Qt::ToolButtonTextBesideIcon
                                              : Qt::ToolButtonIconOnly);
            for (const TActionBarItem &item : bar.items) {
                if (item.isSeparator()) {
                    m_toolBar->addSeparator();
                    continue;
                }
                // Submenus and unknown commands both end up null here and are skipped on a
                // toolbar.
                TCommand *command = item.isCommand() ? findCommand(item.command) : nullptr;
                if (!command)
                    continue;
                QAction *proxy = makeProxy(item, command, false, m_toolBar);
                m_toolBar->addAction(proxy);
                if (bar.captionOptions == TCaptionOptions::Selective && item.showCaption) {
                    // The button exists once addAction() has run. The bar's own style was set
                    // earlier, as setting it afterwards would overwrite this one.
                    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(proxy)))
                        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                }
            }
            m_toolBar->setVisible(bar.visible);
        }
    }

    // These effects apply to the whole application. Fade turns both on, None turns both off;
    // Random, Unfold and Slide all give the same result, animation without fading.
    const bool animate = m_options.menuAnimation != TMenuAnimation::None;
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, animate);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, m_options.menuAnimation == TMenuAnimation::Fade);
    // Sent last, when the new proxies are in place; proxy pointers obtained before this rebuild
    // are no longer valid.
    emit rebuilt();
}

// Updates the stored flag and the widget together without a rebuild, so existing proxies stay
// valid.
void TActionManager::setBarVisible(int index, bool visible)
{
    if (index < 0 || index >= m_bars.size())
        return;
    m_bars[index].visible = visible;
    QWidget *widget = m_bars[index].kind == TActionBarKind::MenuBar ? static_cast<QWidget *>(m_menuBar)
                                                                     : static_cast<QWidget *>(m_toolBar);
    if (widget)
        widget->setVisible(visible);
}

// Reads the stored flag, not the widget, so it holds even while the window is hidden; an index out
// of range gives false.
bool TActionManager::isBarVisible(int index) const
{
    return index >= 0 && index < m_bars.size() && m_bars[index].visible;
}

QAction *TActionManager::toolBarProxy(const QString &commandName) const
{
    if (!m_toolBar)
        return nullptr;
    for (QAction *action : m_toolBar->actions()) {
        // Separators have no entry in the map, so the lookup gives null and they are passed over.
        if (TCommand *command = m_proxies.value(action); command && command->name() == commandName)
            return action;
    }
    return nullptr;
}

// A command counts once, and only if a button of it is really on screen: one that did not fit on a
// narrow toolbar is hidden and left out.
QList<TCommand *> TActionManager::visibleToolBarCommands() const
{
    QList<TCommand *> result;
    if (!m_toolBar || !m_toolBar->isVisible())
        return result;
    for (QAction *action : m_toolBar->actions()) {
        TCommand *command = m_proxies.value(action);
        if (!command || result.contains(command))
            continue;
        QWidget *button = m_toolBar->widgetForAction(action);
        if (button && button->isVisible())
            result.append(command);
    }
    return result;
}

// Covers the menu's direct entries without duplicates; the action that opens a submenu has no
// proxy entry, so the submenu's commands are not included.
QList<TCommand *> TActionManager::menuCommands(const QMenu *menu) const
{
    QList<TCommand *> result;
    if (!menu)
        return result;
    for (QAction *action : menu->actions()) {
        if (TCommand *command = m_proxies.value(action); command && !result.contains(command))
            result.append(command);
    }
    return result;
}
