/*
 * Holds back tool tips on the tool bar's buttons while the manager's showTips option is off. The
 * gate is the manager's child, found again through of, and it renews its filters whenever the
 * manager reports rebuilt.
 */
#include "ui/customize/ToolTipGate.h"

#include "ui/commands/ActionManager.h"

#include <QEvent>
#include <QToolBar>

TToolTipGate::TToolTipGate(TActionManager *manager)
    : QObject(manager)
    , m_manager(manager)
{
    connect(manager, &TActionManager::rebuilt, this, &TToolTipGate::attach);
    attach();
}

TToolTipGate *TToolTipGate::of(TActionManager *manager)
{
    if (auto *existing = manager->findChild<TToolTipGate *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TToolTipGate(manager);
}

void TToolTipGate::attach()
{
    if (QToolBar *bar = m_manager->toolBar()) {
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
    // The option is read at event time, so a change takes effect without another attach.
    if (event->type() == QEvent::ToolTip && !m_manager->options().showTips)
        return true;
    return QObject::eventFilter(watched, event);
}
