#pragma once

// The data model of the menu bar and the toolbar: what TActionManager::rebuild() turns into widgets,
// what the customization dialog edits and what the layout file stores. Plain values, QtCore only.

#include <QList>
#include <QString>

// Which changes the customization dialog allows on an item.
struct TChangesAllowed {
    bool modify = true; // caption and options
    bool move = true;   // drag within or between bars
    bool remove = true; // drag off a bar

    static TChangesAllowed all() { return {}; }
    static TChangesAllowed none() { return {false, false, false}; }
    static TChangesAllowed moveOnly() { return {false, true, false}; }
    friend bool operator==(const TChangesAllowed &, const TChangesAllowed &) = default;
};

// One item of a bar: a command, a separator, or a submenu with its own items.
struct TActionBarItem {
    QString command;   // the command's name (TCommand::name); empty for a separator or a submenu
    QString caption;   // a command item: replaces the command's caption on this bar ("Pla&y"), empty = the
                       // command's own; a submenu: its caption ("&File")
    bool separator = false;
    bool showCaption = false; // a toolbar with TCaptionOptions::Selective shows this item's caption
    TChangesAllowed changesAllowed;
    QList<TActionBarItem> items; // a submenu's entries

    bool isSeparator() const { return separator; }
    bool isCommand() const { return !separator && !command.isEmpty(); }
    bool isSubmenu() const { return !separator && command.isEmpty(); }

    static TActionBarItem commandItem(const QString &name, const QString &caption = {},
                                      TChangesAllowed changes = {})
    {
        TActionBarItem item;
        item.command = name;
        item.caption = caption;
        item.changesAllowed = changes;
        return item;
    }
    static TActionBarItem separatorItem()
    {
        TActionBarItem item;
        item.separator = true;
        return item;
    }
    static TActionBarItem submenuItem(const QString &caption, const QList<TActionBarItem> &items,
                                      TChangesAllowed changes = {})
    {
        TActionBarItem item;
        item.caption = caption;
        item.items = items;
        item.changesAllowed = changes;
        return item;
    }
};

inline bool operator==(const TActionBarItem &a, const TActionBarItem &b)
{
    return a.command == b.command && a.caption == b.caption && a.separator == b.separator
           && a.showCaption == b.showCaption && a.changesAllowed == b.changesAllowed && a.items == b.items;
}

// Which captions a toolbar shows next to the images.
enum class TCaptionOptions {
    None,      // images only (a command without an image still shows its caption)
    Selective, // the items with showCaption set
    All,
};

enum class TActionBarKind {
    MenuBar,
    ToolBar,
};

struct TActionBar {
    QString caption; // "Main Menu", "ToolBar": the name the customization dialog lists
    TActionBarKind kind = TActionBarKind::ToolBar;
    bool visible = true;
    TCaptionOptions captionOptions = TCaptionOptions::None; // toolbars only
    QList<TActionBarItem> items;
};

inline bool operator==(const TActionBar &a, const TActionBar &b)
{
    return a.caption == b.caption && a.kind == b.kind && a.visible == b.visible
           && a.captionOptions == b.captionOptions && a.items == b.items;
}

enum class TMenuAnimation {
    None,
    Random,
    Unfold,
    Slide,
    Fade,
};

// Options of the action manager as a whole (the customization dialog's Options page).
struct TActionManagerOptions {
    bool recentlyUsedFirst = false;   // menus show recently used entries first
    bool fullMenusAfterDelay = true;  // the other entries appear after a short delay
    bool largeIcons = false;          // toolbar images at 32 px instead of 16 px
    bool showTips = true;             // tooltips on toolbar buttons
    bool shortcutsInTips = false;     // "Play (W)"
    TMenuAnimation menuAnimation = TMenuAnimation::None;
    friend bool operator==(const TActionManagerOptions &, const TActionManagerOptions &) = default;
};
