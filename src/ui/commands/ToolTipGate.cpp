/*
 * Swallows the tooltip events of the toolbar's buttons while the showTips option is off, and hooks
 * the current buttons again whenever the manager reports a rebuild.
 */
#include "ui/commands/ToolTipGate.h"

#include "ui/commands/ActionManager.h"

#include <QEvent>
#include <QToolBar>

TToolTipGate::TToolTipGate(TActionManager &manager)
    : m_manager(manager)
{
    connect(&manager, &TActionManager::rebuilt, this, &TToolTipGate::attach);
    attach();
}

void TToolTipGate::attach()
{
    if (QToolBar *bar = m_manager.toolBar()) {
        for (QAction *action : bar->actions()) {
            if (QWidget *button = bar->widgetForAction(action)) {
                button->removeEventFilter(this);
                button->installEventFilter(this);
            }
        }
    }
}

bool TToolTipGate::eventFilter(QObject *watched, QEvent *event)
{
    // The option is read at each event, so switching it takes effect without hooking again.
    if (event->type() == QEvent::ToolTip && !m_manager.options().showTips)
        return true;
    return QObject::eventFilter(watched, event);
}
