#pragma once

#include "ui/commands/ActionBars.h"

#include <QList>

// Edits of the bars' layout as the customization dialog makes them, within each item's allowed
// changes. An item is found by its path: the bar, then its index on the bar, then within submenus.
namespace LayoutEdit {

struct Path {
    int bar = -1;
    QList<int> indices; // at least one for an item; an insertion point is the index to insert before
    friend bool operator==(const Path &, const Path &) = default;
};

const TActionBarItem *itemAt(const QList<TActionBar> &bars, const Path &path);
bool canMove(const QList<TActionBar> &bars, const Path &item);
bool canRemove(const QList<TActionBar> &bars, const Path &item);
bool canModify(const QList<TActionBar> &bars, const Path &item);

// Whether an insertion point exists: a position on a bar, or in a submenu, up to its end. Toolbars
// take commands and separators only.
bool canInsertAt(const QList<TActionBar> &bars, const Path &where, const TActionBarItem &item);

// Each returns false and leaves the bars as they were when the edit is not allowed.
bool insert(QList<TActionBar> &bars, const Path &where, const TActionBarItem &item);
bool remove(QList<TActionBar> &bars, const Path &item);
// Moves the item so that it lands before what is at `where` now (the end when past the last).
bool move(QList<TActionBar> &bars, const Path &item, const Path &where);
bool setShowCaption(QList<TActionBar> &bars, const Path &item, bool show);

} // namespace LayoutEdit
