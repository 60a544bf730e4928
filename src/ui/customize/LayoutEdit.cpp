/*
 * Finds items and insertion points in the nested item lists of the bars, and edits those lists in
 * place. Each edit first asks the matching check, which also proves that the path leads to a list,
 * and only then takes the mutable list; so a refused edit changes nothing and the pointer used
 * afterwards is not null. Paths count positions, so after an edit a path held by a caller may name
 * another item.
 */
#include "ui/customize/LayoutEdit.h"

namespace LayoutEdit {
namespace {

// The list that holds the item at path (or the insertion point), and its index in that list.
template <typename Bars, typename Items>
Items *containerOf(Bars &bars, const Path &path, int *index)
{
    if (path.bar < 0 || path.bar >= bars.size() || path.indices.isEmpty())
        return nullptr;
    Items *items = &bars[path.bar].items;
    // Follows every index but the last, each of which must name a submenu. For {2, 0, 3} it enters
    // item 2, then that item's child 0, and returns the child's list with index 3. That last index
    // is not checked here: itemAt wants it below the size, canInsertAt also takes the size itself.
    for (qsizetype level = 0; level + 1 < path.indices.size(); ++level) {
        const int i = path.indices[level];
        if (i < 0 || i >= items->size() || !(*items)[i].isSubmenu())
            return nullptr;
        items = &(*items)[i].items;
    }
    *index = path.indices.last();
    return items;
}

QList<TActionBarItem> *mutableContainer(QList<TActionBar> &bars, const Path &path, int *index)
{
    return containerOf<QList<TActionBar>, QList<TActionBarItem>>(bars, path, index);
}

const QList<TActionBarItem> *constContainer(const QList<TActionBar> &bars, const Path &path, int *index)
{
    return containerOf<const QList<TActionBar>, const QList<TActionBarItem>>(bars, path, index);
}

// A path is a prefix of itself, so move also refuses a target equal to the item's own path.
bool isPrefix(const Path &outer, const Path &inner)
{
    if (outer.bar != inner.bar || outer.indices.size() > inner.indices.size())
        return false;
    for (qsizetype i = 0; i < outer.indices.size(); ++i) {
        if (outer.indices[i] != inner.indices[i])
            return false;
    }
    return true;
}

} // namespace

const TActionBarItem *itemAt(const QList<TActionBar> &bars, const Path &path)
{
    int index = -1;
    const QList<TActionBarItem> *items = constContainer(bars, path, &index);
    if (!items || index < 0 || index >= items->size())
        return nullptr;
    return &items->at(index);
}

bool canMove(const QList<TActionBar> &bars, const Path &item)
{
    const TActionBarItem *found = itemAt(bars, item);
    return found && found->changesAllowed.move;
}

bool canRemove(const QList<TActionBar> &bars, const Path &item)
{
    const TActionBarItem *found = itemAt(bars, item);
    return found && found->changesAllowed.remove;
}

bool canModify(const QList<TActionBar> &bars, const Path &item)
{
    const TActionBarItem *found = itemAt(bars, item);
    return found && found->changesAllowed.modify;
}

bool canInsertAt(const QList<TActionBar> &bars, const Path &where, const TActionBarItem &item)
{
    int index = -1;
    const QList<TActionBarItem> *items = constContainer(bars, where, &index);
    if (!items || index < 0 || index > items->size())
        return false;
    const bool onToolBar = bars[where.bar].kind == TActionBarKind::ToolBar;
    return !(onToolBar && item.isSubmenu());
}

bool insert(QList<TActionBar> &bars, const Path &where, const TActionBarItem &item)
{
    if (!canInsertAt(bars, where, item))
        return false;
    int index = -1;
    mutableContainer(bars, where, &index)->insert(index, item);
    return true;
}

bool remove(QList<TActionBar> &bars, const Path &item)
{
    if (!canRemove(bars, item))
        return false;
    int index = -1;
    mutableContainer(bars, item, &index)->removeAt(index);
    return true;
}

bool move(QList<TActionBar> &bars, const Path &item, const Path &where)
{
    if (!canMove(bars, item) || isPrefix(item, where))
        return false; // not allowed, or into itself
    // A copy, because itemAt points into the list that removeAt changes below.
    const TActionBarItem moved = *itemAt(bars, item);
    if (!canInsertAt(bars, where, moved))
        return false;
    // Removing the item first shifts a later insertion point in the same list, or below a later sibling.
    Path target = where;
    // Only an index at the item's own depth, under the same parent, can shift. Moving {2} to {5}
    // inserts at {4} once item 2 is gone; moving {1} to {3, 0} inserts at {2, 0}. A target
    // shallower than the item stays as it is.
    const qsizetype level = item.indices.size() - 1;
    if (target.bar == item.bar && target.indices.size() > level) {
        bool sameParent = true;
        for (qsizetype i = 0; i < level; ++i)
            sameParent = sameParent && target.indices[i] == item.indices[i];
        if (sameParent && target.indices[level] > item.indices[level])
            --target.indices[level];
    }
    int index = -1;
    mutableContainer(bars, item, &index)->removeAt(index);
    // Looked up after the removal, since target now counts positions without the item.
    QList<TActionBarItem> *destination = mutableContainer(bars, target, &index);
    destination->insert(index, moved);
    return true;
}

bool setShowCaption(QList<TActionBar> &bars, const Path &item, bool show)
{
    if (!canModify(bars, item))
        return false;
    int index = -1;
    (*mutableContainer(bars, item, &index))[index].showCaption = show;
    return true;
}

} // namespace LayoutEdit
