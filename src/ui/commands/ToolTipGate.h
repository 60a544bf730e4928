#pragma once

#include <QObject>

class TActionManager;

// The option "Show tips on toolbars": while it is off, toolbar buttons show no tooltip. (An action
// without a tooltip of its own would show its text, so the tooltip events are held back instead.)
// Part of the action manager, which owns one.
class TToolTipGate : public QObject {
    Q_OBJECT
public:
    explicit TToolTipGate(TActionManager &manager);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    TActionManager &m_manager;
};
