#pragma once

#include "ui/customize/LayoutEdit.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QListWidget;
class QMimeData;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TActionManager;
class TCommand;

// The customization dialog of the menu bar and the toolbar. Not modal, not stay-on-top. It works on
// the action manager's bars directly and rebuilds them after every change:
// - Toolbars: the bars with a check mark that shows or hides each, the toolbar's caption option and
//   the reset of a bar to its default layout;
// - Commands: the commands grouped by category or by list, with a separator entry; an entry is
//   dragged onto the menu bar, one of its menus or the toolbar, or onto the arrangement of a bar,
//   where items are also moved and removed (by dragging, or with the buttons) within each item's
//   allowed changes;
// - Options: recently used menu entries, large icons, tips, shortcut keys in tips, menu animations.
// While it is open the bars are being customized: a press on a toolbar button or a menu title runs
// nothing and selects the item; dragging it moves it, and dropping it off every bar removes it, each
// where its allowed changes permit. shown() and closed() let the main window run its size hooks.
class TCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *MimeType = "application/x-quorvane-bar-item";

    explicit TCustomizeDlg(TActionManager *manager, QWidget *parent = nullptr);

    // The payload of a drag: a command, a separator, or an item already on a bar.
    static QMimeData *commandMime(const QString &commandName);
    static QMimeData *separatorMime();
    static QMimeData *itemMime(const LayoutEdit::Path &path);
    // Carries the drop's effect out: inserts or moves to where. False when it is not allowed.
    bool dropAt(const QMimeData *mime, const LayoutEdit::Path &where);
    // Whether dropAt would carry it out; the bars stay as they are.
    bool canDropAt(const QMimeData *mime, const LayoutEdit::Path &where) const;
    // Removes an item the payload names (dropped on the command list). False when not allowed.
    bool dropRemove(const QMimeData *mime);

    // Where a drop at a point of the real menu bar or toolbar lands; bar -1 when nowhere. Along the bar
    // the point falls before or after the nearest item by that item's middle, whatever lies across
    // the bar and in the gaps; the middle half of a menu's title takes the drop into that menu, at its
    // end. While such a drag is over a bar, a marker (a widget named "DropMarker" on the bar) shows
    // where it will land.
    LayoutEdit::Path barDropPoint(QWidget *barWidget, const QPoint &pos) const;
    // The item shown at a point of the real menu bar or toolbar; bar -1 when none.
    LayoutEdit::Path barItemAt(QWidget *barWidget, const QPoint &pos) const;
    // The end of a drag that started on a bar: an item dropped nowhere leaves its bar, if it may.
    bool dragEnded(const LayoutEdit::Path &item, Qt::DropAction result);

    // Keyboard actions (the buttons).
    bool addSelectedCommand();
    bool moveSelected(int delta);
    bool removeSelected();

    // The widgets, for tests.
    QListWidget *barList() const { return m_barList; }
    QComboBox *captionOptions() const { return m_captionOptions; }
    QComboBox *groupBy() const { return m_groupBy; }
    QListWidget *groupList() const { return m_groupList; }
    QListWidget *commandList() const { return m_commandList; }
    QComboBox *arrangedBar() const { return m_arrangedBar; }
    QTreeWidget *arrangement() const { return m_arrangement; }
    LayoutEdit::Path selectedPath() const;
    void selectPath(const LayoutEdit::Path &path);

signals:
    void shown();
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeToolbarsPage();
    QWidget *makeCommandsPage();
    QWidget *makeOptionsPage();
    void changed(); // rebuild the bars and refresh the dialog
    void refreshBars();
    void refreshGroups();
    void refreshCommands();
    void refreshArrangement();
    void refreshButtons();
    void fillTree(QTreeWidgetItem *parent, const QList<TActionBarItem> &items, const LayoutEdit::Path &base);
    struct BarSlot {
        LayoutEdit::Path where;
        QRect marker; // in the bar's coordinates
    };
    BarSlot barSlot(QWidget *barWidget, const QPoint &pos) const;
    bool applyDrop(QList<TActionBar> &bars, const QMimeData *mime, const LayoutEdit::Path &where) const;
    void showBarMarker(QWidget *barWidget, const QRect &rect);
    void hideBarMarker();
    void setBarsAcceptDrops(bool accept);
    void hookBarButtons();
    bool barMouseEvent(QWidget *bar, QWidget *target, QEvent *event);
    int barIndexOf(QWidget *barWidget) const;
    int itemIndexOfAction(int bar, const QAction *action) const;
    QList<TCommand *> commandsOfGroup(int group) const;

    TActionManager *m_manager;
    bool m_refreshing = false;
    bool m_open = false;
    QListWidget *m_barList = nullptr;
    QComboBox *m_captionOptions = nullptr;
    QPushButton *m_reset = nullptr;
    QComboBox *m_groupBy = nullptr;
    QListWidget *m_groupList = nullptr;
    QListWidget *m_commandList = nullptr;
    QComboBox *m_arrangedBar = nullptr;
    QTreeWidget *m_arrangement = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_remove = nullptr;
    QCheckBox *m_showCaption = nullptr;
    QCheckBox *m_recentlyUsed = nullptr;
    QCheckBox *m_fullMenus = nullptr;
    QCheckBox *m_largeIcons = nullptr;
    QCheckBox *m_tips = nullptr;
    QCheckBox *m_shortcutsInTips = nullptr;
    QComboBox *m_animation = nullptr;
    LayoutEdit::Path m_pressed; // the bar item under a press, while customizing
    QPoint m_pressPos;
    bool m_holding = false; // a press on a bar item is being held back from the bar
    QPointer<QWidget> m_barMarker;
};
