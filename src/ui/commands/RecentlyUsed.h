#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QMenu;
class TActionManager;

// The option "Menus show recently used commands first": every run of a command from a bar is
// counted (the counts live in the layout file). Part of the action manager, which owns one and
// hands it the bars after every rebuild. While the option is on, a menu opens with only the
// entries used before; the others appear after a short delay ("Show full menus after a short delay")
// or when the mouse rests on the expand entry at the menu's foot. A menu none of whose entries was
// used yet opens in full.
class TRecentlyUsed : public QObject {
    Q_OBJECT
public:
    explicit TRecentlyUsed(TActionManager &manager);

    const QHash<QString, int> &usage() const { return m_usage; }
    void setUsage(const QHash<QString, int> &usage) { m_usage = usage; }
    int delayMs() const { return 1500; }

    // Hides the rarely used entries of a menu that opens, as the options say; true when some were hidden.
    bool prepare(QMenu *menu);
    static void expand(QMenu *menu);

private:
    void attach();
    TActionManager &m_manager;
    QHash<QString, int> m_usage;
};
