#pragma once

#include "ui/commands/ActionBars.h"

#include <QHash>
#include <QList>
#include <QMenuBar>
#include <QToolBar>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class TActionList;
class TCommand;
class TRecentlyUsed;
class TToolTipGate;

// Owns the layout of the menu bar and the toolbar as data (bars(), options()) and builds the widgets
// from it: rebuild() re-creates the content of the attached QMenuBar and QToolBar. Each bar item shows a
// proxy QAction of its command: caption (or the item's own caption), image, hints, enabled and checked
// state follow the command; triggering the proxy runs TCommand::execute (rules first).
//
// Bar 0 is the menu bar ("Main Menu"), bar 1 the toolbar ("ToolBar"). Whoever edits bars() or options()
// calls rebuild() afterwards. fileName() is the layout file's path; the manager itself neither reads
// nor writes it.
//
// Two helpers of its own carry out options on the bars it builds: the recently-used menus and the
// gate that holds back toolbar tips. They live as long as the manager and follow every rebuild.
class TActionManager : public QObject {
    Q_OBJECT
public:
    explicit TActionManager(QObject *parent = nullptr);
    ~TActionManager() override;

    // Commands: those of the linked lists and those held by the manager itself.
    void addList(TActionList *list);
    const QList<TActionList *> &lists() const { return m_lists; }
    void addCommand(TCommand *command);
    const QList<TCommand *> &ownCommands() const { return m_ownCommands; }
    QList<TCommand *> commands() const; // lists first, in order, then the manager's own
    TCommand *findCommand(const QString &name) const;

    // The layout.
    QList<TActionBar> &bars() { return m_bars; }
    const QList<TActionBar> &bars() const { return m_bars; }
    void setBars(const QList<TActionBar> &bars) { m_bars = bars; }
    const QList<TActionBar> &defaultBars() const { return m_defaultBars; }
    void setDefaultBars(const QList<TActionBar> &bars) { m_defaultBars = bars; }
    void resetBar(int index); // back to its default layout, then rebuild()
    TActionManagerOptions &options() { return m_options; }
    const TActionManagerOptions &options() const { return m_options; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The widgets built from bar 0 and bar 1.
    void attach(QMenuBar *menuBar, QToolBar *toolBar);
    QMenuBar *menuBar() const { return m_menuBar; }
    QToolBar *toolBar() const { return m_toolBar; }
    void rebuild();
    // A bar's visibility, in the model and on screen.
    void setBarVisible(int index, bool visible);
    bool isBarVisible(int index) const;

    // The command that a proxy on a bar shows, or null.
    TCommand *commandOf(QAction *proxy) const { return m_proxies.value(proxy); }
    // The proxy of the first toolbar item of this command, or null.
    QAction *toolBarProxy(const QString &commandName) const;
    // The commands of the toolbar buttons shown right now (toolbar visible, button not hidden).
    QList<TCommand *> visibleToolBarCommands() const;
    // The commands of the entries of this menu.
    QList<TCommand *> menuCommands(const QMenu *menu) const;

    // The use counts of the commands and the menus that show the used entries first.
    TRecentlyUsed &recentlyUsed() const { return *m_recentlyUsed; }

signals:
    void rebuilt();

private:
    QAction *makeProxy(const TActionBarItem &item, TCommand *command, bool inMenu, QObject *owner);
    void syncProxy(QAction *proxy, const TActionBarItem &item, TCommand *command, bool inMenu) const;
    void fillMenu(QMenu *menu, const QList<TActionBarItem> &items);
    void clearBuilt();

    QList<TActionList *> m_lists;
    QList<TCommand *> m_ownCommands;
    QList<TActionBar> m_bars;
    QList<TActionBar> m_defaultBars;
    TActionManagerOptions m_options;
    QString m_fileName;
    QPointer<QMenuBar> m_menuBar;
    QPointer<QToolBar> m_toolBar;
    QHash<QAction *, TCommand *> m_proxies;
    QList<QPointer<QObject>> m_built; // proxies and menus of the last rebuild
    // Last, so that they attach to a manager whose members exist, and go before its children do.
    std::unique_ptr<TRecentlyUsed> m_recentlyUsed;
    std::unique_ptr<TToolTipGate> m_toolTipGate;
};
