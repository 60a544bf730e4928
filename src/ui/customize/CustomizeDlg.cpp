/*
 * Lets the user edit the action manager's bars and options, both in the dialog's lists and by
 * dragging on the real bars. Each drag carries a small JSON payload naming a command, a separator
 * or the path of an existing item; drops and buttons alike end in dropAt() or dropRemove(), which
 * change the layout through LayoutEdit. After an edit changed() rebuilds the bars and refills the
 * dialog from the layout. While the dialog is open, an event filter on the bars and toolbar
 * buttons turns presses into drags. m_refreshing marks changes made by code, so that their signals
 * are not taken for the user's.
 */
#include "ui/customize/CustomizeDlg.h"

#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

using LayoutEdit::Path;

namespace {

// In the arrangement tree the empty name marks a submenu instead, and a separator carries "-";
// dropPoint() relies on that difference.
constexpr int NameRole = Qt::UserRole;      // command name; empty for the separator entry
constexpr int PathRole = Qt::UserRole + 1;  // a tree item's path as [bar, i, j, ...]

// The bars keep their captions untranslated (they are saved in the layout file, which outlives a change
// of language); the dialog shows them in the user's language.
const char *const barCaptions[] = {QT_TRANSLATE_NOOP("TCustomizeDlg", "Main Menu"),
                                   QT_TRANSLATE_NOOP("TCustomizeDlg", "ToolBar")};

// A caption that is not in the table is shown as it stands.
QString barCaption(const QString &caption)
{
    for (const char *known : barCaptions) {
        if (caption == QLatin1String(known))
            return QCoreApplication::translate("TCustomizeDlg", known);
    }
    return caption;
}

// Strips the accelerator marks for display: "&File" becomes "File". In "Cut && Paste" the pattern
// drops the second '&', the one not followed by another, which leaves "Cut & Paste"; the
// replacement then handles pairs that remain, as in "&&&File", which ends as "&File".
QString plainCaption(QString caption)
{
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return caption.replace(QLatin1String("&&"), QLatin1String("&"));
}

// The bar comes first, then one index per level: [0, 2, 1] is the second entry of the third menu
// on bar 0. itemMime() writes the same order into its JSON array.
QVariantList pathToVariant(const Path &path)
{
    QVariantList list{path.bar};
    for (int i : path.indices)
        list.append(i);
    return list;
}

// An empty or missing value gives a default Path, which stands for "no item"; callers recognize it
// by a bar below 0 or by empty indices.
Path pathFromVariant(const QVariant &value)
{
    const QVariantList list = value.toList();
    Path path;
    if (list.isEmpty())
        return path;
    path.bar = list.first().toInt();
    for (qsizetype i = 1; i < list.size(); ++i)
        path.indices.append(list[i].toInt());
    return path;
}

// Foreign data and text that does not parse both come back as an empty object, which the drop
// targets read as a drag that is not theirs.
QJsonObject payload(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QLatin1String(TCustomizeDlg::MimeType)))
        return {};
    return QJsonDocument::fromJson(mime->data(QLatin1String(TCustomizeDlg::MimeType))).object();
}

QMimeData *makeMime(const QJsonObject &object)
{
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(TCustomizeDlg::MimeType), QJsonDocument(object).toJson(QJsonDocument::Compact));
    return mime;
}

// Reads back the "from" array of itemMime(). A payload without one, such as a command from the
// list, gives a default Path.
Path pathOfPayload(const QJsonObject &object)
{
    Path path;
    const QJsonArray from = object.value(QStringLiteral("from")).toArray();
    if (from.isEmpty())
        return path;
    path.bar = from.first().toInt();
    for (qsizetype i = 1; i < from.size(); ++i)
        path.indices.append(from[i].toInt());
    return path;
}

// The thin line that shows where a drag will land: between the buttons of a bar, between the entries
// of an arrangement. The pointer passes through it, so that what lies under it still takes the drag.
class DropMarker : public QWidget {
public:
    explicit DropMarker(QWidget *host)
        : QWidget(host)
    {
        setObjectName(QStringLiteral("DropMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    }
};

// Keeps at most one marker per pointer. A marker is a child of the widget it lies on, so when the
// drag moves to another host the old one is deleted; the QPointer then turns null and a new marker
// is made below.
void placeMarker(QPointer<QWidget> &marker, QWidget *host, const QRect &rect)
{
    if (marker && marker->parentWidget() != host)
        delete marker.data();
    if (!marker)
        marker = new DropMarker(host);
    marker->setGeometry(rect);
    marker->raise();
    marker->show();
}

void removeMarker(QPointer<QWidget> &marker)
{
    // Deleting through the QPointer also resets it, and with no marker shown this does nothing.
    delete marker.data();
}

constexpr int MarkerThickness = 2;

// The command list: its entries are dragged onto bars; an item dragged back onto it is removed.
class CommandList : public QListWidget {
public:
    explicit CommandList(TCustomizeDlg *dialog)
        : QListWidget(dialog)
        , m_dialog(dialog)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }

protected:
    // Replaces Qt's own drag, so the payload is the dialog's JSON instead of list rows. An entry
    // with an empty name is the separator.
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem *item = currentItem();
        if (!item)
            return;
        const QString name = item->data(NameRole).toString();
        auto *drag = new QDrag(this);
        drag->setMimeData(name.isEmpty() ? TCustomizeDlg::separatorMime() : TCustomizeDlg::commandMime(name));
        drag->setPixmap(item->icon().pixmap(16, 16));
        // The entry itself stays in the list, so the same command can be dragged out again.
        drag->exec(Qt::CopyAction);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { acceptItem(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { acceptItem(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (m_dialog->dropRemove(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    void acceptItem(QDropEvent *event)
    {
        // Only an item that already sits on a bar can be dropped here, since dropping means
        // removing it; a command dragged from this very list has no "from" and is refused.
        if (payload(event->mimeData()).contains(QStringLiteral("from")))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    TCustomizeDlg *m_dialog;
};

// The arrangement of one bar: items are moved by dragging, commands dropped in from the list.
class Arrangement : public QTreeWidget {
public:
    explicit Arrangement(TCustomizeDlg *dialog)
        : QTreeWidget(dialog)
        , m_dialog(dialog)
    {
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }

    // Turns a point in the tree into the path at which a dropped item is inserted. The upper half
    // of a row means before it, the lower half after it, and the middle of a submenu's row means
    // into the submenu, at its end.
    Path dropPoint(const QPoint &pos) const
    {
        QTreeWidgetItem *item = itemAt(pos);
        // Below the last row the drop goes to the end of the bar that the tree currently shows.
        if (!item) {
            Path end;
            end.bar = m_dialog->arrangedBar()->currentIndex();
            end.indices = {topLevelItemCount()};
            return end;
        }
        Path path = pathFromVariant(item->data(0, PathRole));
        const QRect rect = visualItemRect(item);
        // Both tests are needed only to single out a submenu: fillTree() gives it an empty name
        // and makes it drop-enabled.
        const bool submenu = item->data(0, NameRole).toString().isEmpty() && item->flags() & Qt::ItemIsDropEnabled;
        const int y = pos.y() - rect.top();
        // For a row 20 pixels high, y from 6 to 14 goes into the submenu, 0 to 5 before it and 15
        // to 19 after it.
        if (submenu && y > rect.height() / 4 && y < rect.height() * 3 / 4) {
            path.indices.append(item->childCount());
            return path;
        }
        if (y >= rect.height() / 2)
            ++path.indices.last();
        return path;
    }

    // A horizontal line at the insertion point, indented to its level; at the end of a list it lies
    // under the list's last entry and everything shown below that entry.
    QRect markerRect(const Path &where) const
    {
        // Follows all indices but the last to find the parent whose list takes the item; null
        // means the top level. A path that leads nowhere gives an empty rectangle.
        QTreeWidgetItem *parent = nullptr;
        for (qsizetype level = 0; level + 1 < where.indices.size(); ++level) {
            const int i = where.indices[level];
            parent = parent ? parent->child(i) : topLevelItem(i);
            if (!parent)
                return {};
        }
        const int index = where.indices.isEmpty() ? 0 : where.indices.last();
        const int count = parent ? parent->childCount() : topLevelItemCount();
        int x = 0;
        int y = 0;
        // An existing entry at the index will be pushed down by the drop, so the line lies on its
        // upper edge.
        if (index < count) {
            const QRect rect = visualItemRect(parent ? parent->child(index) : topLevelItem(index));
            x = rect.left();
            y = rect.top();
        } else if (count > 0) {
            QTreeWidgetItem *last = parent ? parent->child(count - 1) : topLevelItem(count - 1);
            x = visualItemRect(last).left();
            // Goes down through the last child of each expanded entry, because the next free row
            // comes after everything shown below the last sibling.
            QTreeWidgetItem *bottom = last;
            while (bottom->childCount() > 0 && bottom->isExpanded())
                bottom = bottom->child(bottom->childCount() - 1);
            y = visualItemRect(bottom).bottom() + 1;
        } else if (parent) {
            // An empty submenu has no entry to align with, so the line goes under its title,
            // indented by one level.
            const QRect rect = visualItemRect(parent);
            x = rect.left() + indentation();
            y = rect.bottom() + 1;
        }
        const int width = std::max(viewport()->width() - x, MarkerThickness);
        // Keeps the line inside the viewport: at y = 0 it would start at -1 and is moved to 0. The
        // inner max() keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow.
        const int top = std::clamp(y - MarkerThickness / 2, 0, std::max(0, viewport()->height() - MarkerThickness));
        return QRect(x, top, width, MarkerThickness);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        QTreeWidgetItem *item = currentItem();
        if (!item)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(TCustomizeDlg::itemMime(pathFromVariant(item->data(0, PathRole))));
        // The result is not used: unlike an item dragged from a bar, one let go outside any target
        // keeps its place.
        drag->exec(Qt::MoveAction);
        removeMarker(m_marker);
    }
    void dragEnterEvent(QDragEnterEvent *event) override { acceptPayload(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { acceptPayload(event); }
    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        removeMarker(m_marker);
        QTreeWidget::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent *event) override
    {
        removeMarker(m_marker);
        // As on the bars: an item refused here stays where it was instead of counting as dropped off them.
        if (m_dialog->dropAt(event->mimeData(), dropPoint(event->position().toPoint()))
            || payload(event->mimeData()).contains(QStringLiteral("from")))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    void acceptPayload(QDropEvent *event)
    {
        // An empty payload means a foreign drag, which is refused outright.
        if (payload(event->mimeData()).isEmpty()) {
            removeMarker(m_marker);
            event->ignore();
            return;
        }
        // Accepted before the place is checked, because a refused drag enter would stop the move
        // events and the user could not go on to a valid row. Whether this place takes the item is
        // told by the marker alone.
        event->acceptProposedAction();
        const Path where = dropPoint(event->position().toPoint());
        if (m_dialog->canDropAt(event->mimeData(), where))
            placeMarker(m_marker, viewport(), markerRect(where));
        else
            removeMarker(m_marker);
    }
    TCustomizeDlg *m_dialog;
    QPointer<QWidget> m_marker;
};

} // namespace

TCustomizeDlg::TCustomizeDlg(TActionManager *manager, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("CustomizeDlg"));
    setWindowTitle(tr("Customize"));
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *tabs = new QTabWidget(this);
    tabs->addTab(makeToolbarsPage(), tr("&Toolbars"));
    tabs->addTab(makeCommandsPage(), tr("&Actions"));
    tabs->addTab(makeOptionsPage(), tr("&Options"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // A rebuild replaces the toolbar's buttons, so the new ones need the event filter while the
    // dialog is open. The lists are refilled here only for rebuilds started elsewhere; changed()
    // and the Reset button set m_refreshing and refill them on their own.
    connect(m_manager, &TActionManager::rebuilt, this, [this] {
        if (m_open)
            hookBarButtons();
        if (!m_refreshing)
            refreshBars(), refreshArrangement();
    });
    // Filling waits until all pages exist, since the refresh methods reach across them:
    // refreshBars() fills lists on two pages, and refreshButtons() sets controls on both.
    refreshBars();
    refreshGroups();
    refreshArrangement();
}

QWidget *TCustomizeDlg::makeToolbarsPage()
{
    auto *page = new QWidget;
    m_barList = new QListWidget(page);
    m_barList->setObjectName(QStringLiteral("BarList"));
    m_captionOptions = new QComboBox(page);
    m_captionOptions->setObjectName(QStringLiteral("CaptionOptions"));
    // The order must follow the values of TCaptionOptions, as the index is cast to that type here
    // and back in refreshButtons().
    m_captionOptions->addItems({tr("None"), tr("Selective"), tr("All")});
    m_reset = new QPushButton(tr("&Reset"), page);
    m_reset->setObjectName(QStringLiteral("ResetBar"));

    connect(m_barList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // Adding rows and setting their checks by code emits itemChanged too; without this test a
        // refill would write the visibility back to the manager.
        if (m_refreshing)
            return;
        m_manager->setBarVisible(m_barList->row(item), item->checkState() == Qt::Checked);
    });
    connect(m_barList, &QListWidget::currentRowChanged, this, [this] { refreshButtons(); });
    // activated comes from the user's choice alone, so refreshButtons() can set the index without
    // causing a rebuild.
    connect(m_captionOptions, &QComboBox::activated, this, [this](int option) {
        const int bar = m_barList->currentRow();
        if (bar < 0 || m_manager->bars()[bar].kind != TActionBarKind::ToolBar)
            return;
        m_manager->bars()[bar].captionOptions = static_cast<TCaptionOptions>(option);
        changed();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        const int bar = m_barList->currentRow();
        if (bar < 0)
            return;
        // resetBar() rebuilds the bars itself. The flag holds back the refill in the rebuilt
        // handler, so the lists are filled once, after the reset has finished.
        m_refreshing = true;
        m_manager->resetBar(bar);
        m_refreshing = false;
        refreshBars();
        refreshArrangement();
    });

    auto *side = new QVBoxLayout;
    side->addWidget(m_reset);
    auto *form = new QFormLayout;
    form->addRow(tr("Captio&ns:"), m_captionOptions);
    side->addLayout(form);
    side->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(m_barList, 1);
    layout->addLayout(side);
    return page;
}

QWidget *TCustomizeDlg::makeCommandsPage()
{
    auto *page = new QWidget;
    m_groupBy = new QComboBox(page);
    m_groupBy->setObjectName(QStringLiteral("GroupBy"));
    m_groupBy->addItems({tr("Categories"), tr("Action lists")});
    m_groupList = new QListWidget(page);
    m_groupList->setObjectName(QStringLiteral("GroupList"));
    m_commandList = new CommandList(this);
    m_commandList->setObjectName(QStringLiteral("CommandList"));
    m_commandList->setIconSize(QSize(16, 16));
    m_arrangedBar = new QComboBox(page);
    m_arrangedBar->setObjectName(QStringLiteral("ArrangedBar"));
    m_arrangement = new Arrangement(this);
    m_arrangement->setObjectName(QStringLiteral("Arrangement"));
    m_add = new QPushButton(tr("A&dd"), page);
    m_up = new QPushButton(tr("Move &Up"), page);
    m_down = new QPushButton(tr("Move Do&wn"), page);
    m_remove = new QPushButton(tr("Re&move"), page);
    m_showCaption = new QCheckBox(tr("Show capt&ion"), page);

    // Connected after the combo box is filled and the lists exist: adding the first item changes
    // the current index, and refreshGroups() would otherwise run at once with widgets not yet
    // made.
    connect(m_groupBy, &QComboBox::currentIndexChanged, this, [this] { refreshGroups(); });
    connect(m_groupList, &QListWidget::currentRowChanged, this, [this] { refreshCommands(); });
    connect(m_arrangedBar, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshing)
            refreshArrangement();
    });
    connect(m_arrangement, &QTreeWidget::currentItemChanged, this, [this] { refreshButtons(); });
    connect(m_commandList, &QListWidget::currentRowChanged, this, [this] { refreshButtons(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addSelectedCommand(); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    // Uses clicked instead of toggled because refreshButtons() sets the check by code, and that
    // must not edit the layout.
    connect(m_showCaption, &QCheckBox::clicked, this, [this](bool on) {
        const Path path = selectedPath();
        if (LayoutEdit::setShowCaption(m_manager->bars(), path, on)) {
            changed();
            selectPath(path);
        }
    });

    auto *left = new QVBoxLayout;
    left->addWidget(m_groupBy);
    left->addWidget(m_groupList);
    auto *middle = new QVBoxLayout;
    middle->addWidget(new QLabel(tr("Co&mmands:"), page));
    middle->addWidget(m_commandList);
    // The label is the layout's first item; as its buddy, the list gets the focus when the label's
    // accelerator is pressed.
    static_cast<QLabel *>(middle->itemAt(0)->widget())->setBuddy(m_commandList);
    auto *right = new QVBoxLayout;
    right->addWidget(m_arrangedBar);
    right->addWidget(m_arrangement);
    right->addWidget(m_showCaption);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 2);
    layout->addLayout(middle, 3);
    layout->addLayout(buttons);
    layout->addLayout(right, 3);
    return page;
}

QWidget *TCustomizeDlg::makeOptionsPage()
{
    auto *page = new QWidget;
    const TActionManagerOptions &o = m_manager->options();
    auto *menus = new QGroupBox(tr("Personalized menus and toolbars"), page);
    m_recentlyUsed = new QCheckBox(tr("Menus show &recently used commands first"), menus);
    m_fullMenus = new QCheckBox(tr("Show f&ull menus after a short delay"), menus);
    auto *other = new QGroupBox(tr("Other"), page);
    m_largeIcons = new QCheckBox(tr("&Large icons"), other);
    m_tips = new QCheckBox(tr("Show &tips on toolbars"), other);
    m_shortcutsInTips = new QCheckBox(tr("Show &shortcut keys in tips"), other);
    m_animation = new QComboBox(other);
    // The index is cast to TMenuAnimation and back, so the order of the entries must follow its
    // values.
    m_animation->addItems({tr("(None)"), tr("Random"), tr("Unfold"), tr("Slide"), tr("Fade")});
    // Set before the signals are connected, so that showing the stored options does not count as a
    // change and rebuild the bars.
    m_recentlyUsed->setChecked(o.recentlyUsedFirst);
    m_fullMenus->setChecked(o.fullMenusAfterDelay);
    m_largeIcons->setChecked(o.largeIcons);
    m_tips->setChecked(o.showTips);
    m_shortcutsInTips->setChecked(o.shortcutsInTips);
    m_animation->setCurrentIndex(static_cast<int>(o.menuAnimation));

    // One handler serves all controls: it copies the whole page into the options, whichever
    // control changed, and then rebuilds.
    auto apply = [this] {
        TActionManagerOptions &opt = m_manager->options();
        opt.recentlyUsedFirst = m_recentlyUsed->isChecked();
        opt.fullMenusAfterDelay = m_fullMenus->isChecked();
        opt.largeIcons = m_largeIcons->isChecked();
        opt.showTips = m_tips->isChecked();
        opt.shortcutsInTips = m_shortcutsInTips->isChecked();
        opt.menuAnimation = static_cast<TMenuAnimation>(m_animation->currentIndex());
        // The delay matters only for shortened menus, and shortcut keys only where tips are shown.
        // A disabled box keeps its check, so its value returns into play with the option it
        // depends on.
        m_fullMenus->setEnabled(opt.recentlyUsedFirst);
        m_shortcutsInTips->setEnabled(opt.showTips);
        changed();
    };
    for (QCheckBox *box : {m_recentlyUsed, m_fullMenus, m_largeIcons, m_tips, m_shortcutsInTips})
        connect(box, &QCheckBox::toggled, this, apply);
    connect(m_animation, &QComboBox::activated, this, apply);
    m_fullMenus->setEnabled(o.recentlyUsedFirst);
    m_shortcutsInTips->setEnabled(o.showTips);

    auto *menuLayout = new QVBoxLayout(menus);
    menuLayout->addWidget(m_recentlyUsed);
    menuLayout->addWidget(m_fullMenus);
    auto *otherLayout = new QFormLayout(other);
    otherLayout->addRow(m_largeIcons);
    otherLayout->addRow(m_tips);
    otherLayout->addRow(m_shortcutsInTips);
    otherLayout->addRow(tr("Menu a&nimations:"), m_animation);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(menus);
    layout->addWidget(other);
    layout->addStretch();
    return page;
}

// Payload {"command": name}. The caller owns the returned object unless it hands it to a QDrag,
// which then takes it over; the same holds for separatorMime() and itemMime().
QMimeData *TCustomizeDlg::commandMime(const QString &commandName)
{
    return makeMime(QJsonObject{{QStringLiteral("command"), commandName}});
}

QMimeData *TCustomizeDlg::separatorMime()
{
    return makeMime(QJsonObject{{QStringLiteral("separator"), true}});
}

// Payload {"from": [bar, i, j, ...]}. The path is valid only for the layout as it stands now, so
// it must be used before another edit shifts the indices.
QMimeData *TCustomizeDlg::itemMime(const Path &path)
{
    QJsonArray from{path.bar};
    for (int i : path.indices)
        from.append(i);
    return makeMime(QJsonObject{{QStringLiteral("from"), from}});
}

// Performs the edit on whatever bars it is given, the manager's or a copy, and does not rebuild.
// For a move, "where" is counted with the item still in its old place. False means that nothing of
// the payload could be put there.
bool TCustomizeDlg::applyDrop(QList<TActionBar> &bars, const QMimeData *mime, const Path &where) const
{
    const QJsonObject object = payload(mime);
    if (object.contains(QStringLiteral("from")))
        return LayoutEdit::move(bars, pathOfPayload(object), where);
    if (object.value(QStringLiteral("separator")).toBool())
        return LayoutEdit::insert(bars, where, TActionBarItem::separatorItem());
    const QString name = object.value(QStringLiteral("command")).toString();
    // A name the manager does not know is refused before it can enter the layout.
    return !name.isEmpty() && m_manager->findCommand(name)
        && LayoutEdit::insert(bars, where, TActionBarItem::commandItem(name));
}

bool TCustomizeDlg::canDropAt(const QMimeData *mime, const Path &where) const
{
    // Tries the real edit on a copy, so the marker follows the same rules as the drop itself.
    // QList shares its data until it is written to, and the manager's bars stay as they are.
    QList<TActionBar> trial = m_manager->bars();
    return applyDrop(trial, mime, where);
}

// The one way by which new and moved items enter the layout, for drags as well as for the Add,
// Move Up and Move Down buttons. On success it rebuilds and selects the item at its new place; on
// failure the dialog is not refreshed.
bool TCustomizeDlg::dropAt(const QMimeData *mime, const Path &where)
{
    const QJsonObject object = payload(mime);
    const bool done = applyDrop(m_manager->bars(), mime, where);
    Path landed = where;
    if (done && object.contains(QStringLiteral("from"))) {
        const Path from = pathOfPayload(object);
        // Only an item taken from the same level as the target or from a higher one can shift the
        // target's path. One taken out of a deeper submenu leaves these indices alone.
        if (from.bar == where.bar && from.indices.size() <= where.indices.size()) {
            // The item left its old place first: a later place in the same list moved up by one.
            const qsizetype level = from.indices.size() - 1;
            bool sameParent = true;
            for (qsizetype i = 0; i < level; ++i)
                sameParent = sameParent && from.indices[i] == where.indices[i];
            // Moving [1, 2] to [1, 5] ends at [1, 4], as the entries after 2 moved up. The index
            // may also lie further up the path: moving [0, 1] to [0, 3, 2] ends at [0, 2, 2].
            if (sameParent && where.indices[level] > from.indices[level])
                --landed.indices[level];
        }
    }
    if (done) {
        changed();
        // Comes after changed(), which has refilled the tree. The tree shows a single bar, so an
        // item dropped on the other one cannot be selected in it.
        if (landed.bar == m_arrangedBar->currentIndex())
            selectPath(landed);
    }
    return done;
}

// Takes an existing item off its bar. A command or separator from the list has no "from" and
// nothing to remove, and LayoutEdit may refuse an item; in both cases the result is false and no
// rebuild follows.
bool TCustomizeDlg::dropRemove(const QMimeData *mime)
{
    const QJsonObject object = payload(mime);
    if (!object.contains(QStringLiteral("from")))
        return false;
    if (!LayoutEdit::remove(m_manager->bars(), pathOfPayload(object)))
        return false;
    changed();
    return true;
}

// Matches by the kind of each bar, not by its position in the list. The result is -1 for any other
// widget, such as a toolbar button.
int TCustomizeDlg::barIndexOf(QWidget *barWidget) const
{
    const QList<TActionBar> &bars = m_manager->bars();
    for (int i = 0; i < bars.size(); ++i) {
        const bool menu = bars[i].kind == TActionBarKind::MenuBar;
        if ((menu && barWidget == m_manager->menuBar()) || (!menu && barWidget == m_manager->toolBar()))
            return i;
    }
    return -1;
}

// The bar's widget shows only the items it could build: map one of its actions back to its item.
int TCustomizeDlg::itemIndexOfAction(int bar, const QAction *action) const
{
    const TActionBar &model = m_manager->bars()[bar];
    QWidget *widget = model.kind == TActionBarKind::MenuBar ? static_cast<QWidget *>(m_manager->menuBar())
                                                             : static_cast<QWidget *>(m_manager->toolBar());
    const QList<QAction *> actions = widget->actions();
    const bool onToolBar = model.kind == TActionBarKind::ToolBar;
    // Counts the items that got an action, so the n-th of them belongs to the widget's n-th
    // action. With items A, unknown command, separator, B the actions are A, separator, B, and the
    // third one maps to item 3. The test for "built" must agree with what
    // TActionManager::rebuild() puts on each kind of bar; if the two differ, every later index is
    // off.
    int shown = 0;
    for (int i = 0; i < model.items.size(); ++i) {
        const TActionBarItem &item = model.items[i];
        const bool built = item.isSeparator() || (item.isSubmenu() && !onToolBar)
                           || (item.isCommand() && m_manager->findCommand(item.command));
        if (!built)
            continue;
        if (shown < actions.size() && actions[shown] == action)
            return i;
        ++shown;
    }
    return -1;
}

namespace {
// Writes the geometry only when an action lies at the point; otherwise the caller's rectangle is
// left as it was.
QAction *actionAt(QWidget *barWidget, const QPoint &pos, QRect *geometry)
{
    QAction *action = nullptr;
    if (auto *toolBar = qobject_cast<QToolBar *>(barWidget)) {
        action = toolBar->actionAt(pos);
        if (action)
            *geometry = toolBar->actionGeometry(action);
    } else if (auto *menuBar = qobject_cast<QMenuBar *>(barWidget)) {
        action = menuBar->actionAt(pos);
        if (action)
            *geometry = menuBar->actionGeometry(action);
    }
    return action;
}
} // namespace

// Finds the item under the pointer, on the bar's top level only, so the path has a single index.
// Between buttons or beside them the result is a default Path, which barMouseEvent() takes as
// nothing to pick up.
Path TCustomizeDlg::barItemAt(QWidget *barWidget, const QPoint &pos) const
{
    Path path;
    const int bar = barIndexOf(barWidget);
    QRect geometry;
    QAction *action = bar >= 0 ? actionAt(barWidget, pos, &geometry) : nullptr;
    const int index = action ? itemIndexOfAction(bar, action) : -1;
    if (index >= 0) {
        path.bar = bar;
        path.indices = {index};
    }
    return path;
}

Path TCustomizeDlg::barDropPoint(QWidget *barWidget, const QPoint &pos) const
{
    return barSlot(barWidget, pos).where;
}

// The buttons of a bar stand apart (the toolbar's spacing, its height above and below them): a point in
// a gap or beside a button still falls between two of them, so it is placed by the position along the
// bar alone.
TCustomizeDlg::BarSlot TCustomizeDlg::barSlot(QWidget *barWidget, const QPoint &pos) const
{
    // Works out both the insertion path and the marker's rectangle, so that the line and the drop
    // agree. A widget that is not one of the bars gives the default slot, whose bar is below 0.
    BarSlot slot;
    const int bar = barIndexOf(barWidget);
    if (bar < 0)
        return slot;
    slot.where.bar = bar;
    const QList<TActionBarItem> &items = m_manager->bars()[bar].items;
    auto *toolBar = qobject_cast<QToolBar *>(barWidget);
    auto *menuBar = qobject_cast<QMenuBar *>(barWidget);
    const bool vertical = toolBar && toolBar->orientation() == Qt::Vertical;
    const bool reversed = !vertical && barWidget->layoutDirection() == Qt::RightToLeft;
    // On a right-to-left bar the coordinates are negated, so that a smaller value means earlier on
    // the bar in both directions: buttons with middles at 300 and 200 compare as -300 and -200.
    const int direction = reversed ? -1 : 1;

    struct Shown {
        int item;
        QRect rect;
    };
    QList<Shown> shown; // in the order of the bar, without what went into its extension
    for (QAction *action : barWidget->actions()) {
        if (!action->isVisible())
            continue;
        QRect rect;
        if (toolBar) {
            QWidget *button = toolBar->widgetForAction(action);
            if (!button || button->isHidden())
                continue;
            rect = toolBar->actionGeometry(action);
        } else if (menuBar) {
            rect = menuBar->actionGeometry(action);
        }
        // Leaves out what does not lie wholly within the bar, as its place on screen is no guide
        // to a drop.
        if (rect.isEmpty() || !barWidget->rect().contains(rect))
            continue;
        // The model index is kept beside the rectangle because the two lists can differ: hidden
        // buttons and items that were not built are absent here.
        if (const int item = itemIndexOfAction(bar, action); item >= 0)
            shown.append({item, rect});
    }

    auto along = [vertical](const QPoint &p) {
        return vertical ? p.y() : p.x();
    };
    // The edges at which a button begins and ends in the bar's direction, in plain widget
    // coordinates. The + 1 is needed because QRect's right() and bottom() name the last pixel
    // inside.
    auto lead = [vertical, reversed](const QRect &r) {
        return vertical ? r.top() : reversed ? r.right() + 1 : r.left();
    };
    auto trail = [vertical, reversed](const QRect &r) {
        return vertical ? r.bottom() + 1 : reversed ? r.left() : r.right() + 1;
    };
    const int at = direction * along(pos);

    qsizetype next = shown.size();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect &rect = shown[i].rect;
        const int middle = direction * along(rect.center());
        // A submenu's title takes the drop into the menu across its middle half: one 80 pixels
        // wide does so up to 20 pixels on either side of its middle. Nearer to its ends the drop
        // goes beside it.
        const int quarter = (vertical ? rect.height() : rect.width()) / 4;
        if (items[shown[i].item].isSubmenu() && at >= middle - quarter && at <= middle + quarter) {
            slot.where.indices = {shown[i].item, int(items[shown[i].item].items.size())};
            // Into a menu: a line under its title, as under the last of its entries.
            slot.marker = QRect(rect.left(), rect.bottom() + 1 - MarkerThickness, rect.width(), MarkerThickness);
            return slot;
        }
        // The first button whose middle lies beyond the point is the one the item goes before; if
        // there is none, next stays at the end.
        if (at < middle) {
            next = i;
            break;
        }
    }
    // Past the last shown button the item goes right after it, not to the end of the list: with
    // items 0 to 5 and only 0 to 3 shown, the index is 4, so the item stays next to the button it
    // was dropped beside. With nothing shown it is appended.
    slot.where.indices = {next < shown.size()   ? shown[next].item
                              : shown.isEmpty() ? int(items.size())
                                                : shown.last().item + 1};

    // The line stands midway between the neighbours, across the height they take up.
    const QRect inner = barWidget->contentsRect();
    int boundary = 0;
    QRect across;
    // If one button ends at 100 and the next begins at 106, the boundary is 103 and the line
    // starts at 102.
    if (next > 0 && next < shown.size()) {
        boundary = (trail(shown[next - 1].rect) + lead(shown[next].rect)) / 2;
        across = shown[next - 1].rect | shown[next].rect;
    } else if (next < shown.size()) {
        // Before the first button, and likewise after the last, the line is set off outwards by
        // its own thickness, so that it does not cover the button's edge.
        boundary = lead(shown[next].rect) - direction * MarkerThickness;
        across = shown[next].rect;
    } else if (next > 0) {
        boundary = trail(shown[next - 1].rect) + direction * MarkerThickness;
        across = shown[next - 1].rect;
    } else {
        boundary = vertical ? inner.top() : reversed ? inner.right() + 1 : inner.left();
        across = inner;
    }
    const int length = vertical ? barWidget->height() : barWidget->width();
    // Near the ends of the bar the line is pushed back inside, where it can be seen.
    const int start = std::clamp(boundary - MarkerThickness / 2, 0, std::max(0, length - MarkerThickness));
    slot.marker = vertical ? QRect(across.left(), start, across.width(), MarkerThickness)
                           : QRect(start, across.top(), MarkerThickness, across.height());
    return slot;
}

// Both bars share m_barMarker, so a line on one disappears when the drag reaches the other.
void TCustomizeDlg::showBarMarker(QWidget *barWidget, const QRect &rect)
{
    placeMarker(m_barMarker, barWidget, rect);
}

void TCustomizeDlg::hideBarMarker()
{
    removeMarker(m_barMarker);
}

// Called after a drag from a bar. Any action but IgnoreAction means that a target has taken the
// drop and dealt with the item; otherwise it was let go off the bars and is removed, if the layout
// allows that. True when it was removed.
bool TCustomizeDlg::dragEnded(const Path &item, Qt::DropAction result)
{
    if (result != Qt::IgnoreAction)
        return false;
    std::unique_ptr<QMimeData> mime(itemMime(item));
    return dropRemove(mime.get());
}

// Grouped by category, the group is found by the text of its row, and commands without a caption
// are left out. Grouped by list, row i is the manager's list i, and the row after the last list
// stands for the commands held by the manager itself. Any other row gives an empty list.
QList<TCommand *> TCustomizeDlg::commandsOfGroup(int group) const
{
    QList<TCommand *> result;
    const QList<TCommand *> all = m_manager->commands();
    if (m_groupBy->currentIndex() == 0) {
        if (QListWidgetItem *item = m_groupList->item(group)) {
            for (TCommand *command : all) {
                if (command->category() == item->text() && !command->caption().isEmpty())
                    result.append(command);
            }
        }
    } else if (group >= 0 && group < m_manager->lists().size()) {
        result = m_manager->lists()[group]->commands();
    } else if (group == m_manager->lists().size()) {
        result = m_manager->ownCommands();
    }
    return result;
}

void TCustomizeDlg::refreshGroups()
{
    m_groupList->clear();
    if (m_groupBy->currentIndex() == 0) {
        QStringList categories;
        for (TCommand *command : m_manager->commands()) {
            // Categories appear in the order in which their first command does. One whose commands
            // all lack a caption is not listed, as commandsOfGroup() would find nothing to show
            // for it.
            if (!command->category().isEmpty() && !command->caption().isEmpty()
                && !categories.contains(command->category()))
                categories.append(command->category());
        }
        m_groupList->addItems(categories);
    } else {
        for (TActionList *list : m_manager->lists())
            m_groupList->addItem(list->caption());
        m_groupList->addItem(tr("(Action Manager)"));
    }
    m_groupList->setCurrentRow(0);
    // Called directly as well, because without any group the row does not change and no signal
    // would fill the command list with its separator entry.
    refreshCommands();
}

void TCustomizeDlg::refreshCommands()
{
    m_commandList->clear();
    auto *separator = new QListWidgetItem(tr("(Separator)"), m_commandList);
    separator->setData(NameRole, QString());
    for (TCommand *command : commandsOfGroup(m_groupList->currentRow())) {
        auto *item = new QListWidgetItem(command->icon(), plainCaption(command->caption()), m_commandList);
        item->setData(NameRole, command->name());
        item->setToolTip(command->longHint());
    }
    // Row 0 is the separator, so the first real command is preselected when the group has one.
    m_commandList->setCurrentRow(m_commandList->count() > 1 ? 1 : 0);
    refreshButtons();
}

void TCustomizeDlg::refreshBars()
{
    // Clearing and filling the lists emits the same signals as the user's clicks; the flag keeps
    // them from changing bar visibility or refilling the tree halfway. It is a plain flag that is
    // false on return, so a caller cannot rely on its own setting after this call.
    m_refreshing = true;
    // The rows are read before clear() loses them. At the first call nothing is selected and -1
    // becomes 0; below, the row is limited to what is left, which is -1 when there are no bars.
    const int current = std::max(0, m_barList->currentRow());
    const int arranged = std::max(0, m_arrangedBar->currentIndex());
    m_barList->clear();
    m_arrangedBar->clear();
    for (const TActionBar &bar : m_manager->bars()) {
        auto *item = new QListWidgetItem(barCaption(bar.caption), m_barList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(bar.visible ? Qt::Checked : Qt::Unchecked);
        m_arrangedBar->addItem(barCaption(bar.caption));
    }
    m_barList->setCurrentRow(std::min(current, int(m_barList->count()) - 1));
    m_arrangedBar->setCurrentIndex(std::min(arranged, int(m_arrangedBar->count()) - 1));
    m_refreshing = false;
    refreshButtons();
}

// Adds one node per item below the parent, or at the top level when the parent is null, and calls
// itself for submenus. Each node stores its path, base plus its own index, which is how selections
// and drags find the item in the layout again. The paths hold only until the next edit, so the
// tree has to be refilled after each one.
void TCustomizeDlg::fillTree(QTreeWidgetItem *parent, const QList<TActionBarItem> &items, const Path &base)
{
    for (int i = 0; i < items.size(); ++i) {
        const TActionBarItem &item = items[i];
        Path path = base;
        path.indices.append(i);
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_arrangement);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (item.changesAllowed.move)
            flags |= Qt::ItemIsDragEnabled;
        if (item.isSeparator()) {
            node->setText(0, QStringLiteral("\u2014\u2014\u2014"));
            // Not empty, so that dropPoint() does not mistake a separator for a submenu.
            node->setData(0, NameRole, QStringLiteral("-"));
        } else if (item.isSubmenu()) {
            node->setText(0, plainCaption(item.caption));
            node->setData(0, NameRole, QString());
            flags |= Qt::ItemIsDropEnabled;
            fillTree(node, item.items, path);
        } else {
            TCommand *command = m_manager->findCommand(item.command);
            // The item's own caption wins over the command's. An item whose command is unknown
            // still appears, under the bare command name, so it can be selected and removed
            // although the bar does not show it.
            const QString caption = !item.caption.isEmpty() ? item.caption : command ? command->caption() : item.command;
            node->setText(0, plainCaption(caption));
            if (command)
                node->setIcon(0, command->icon());
            node->setData(0, NameRole, item.command);
        }
        node->setFlags(flags);
        node->setData(0, PathRole, pathToVariant(path));
    }
}

void TCustomizeDlg::refreshArrangement()
{
    // The selection is kept as a path because the nodes are about to be deleted. After an edit the
    // same path may name a neighbour, which is why dropAt() selects the moved item itself
    // afterwards.
    const Path keep = selectedPath();
    m_arrangement->clear();
    const int bar = m_arrangedBar->currentIndex();
    if (bar >= 0 && bar < m_manager->bars().size()) {
        Path base;
        base.bar = bar;
        fillTree(nullptr, m_manager->bars()[bar].items, base);
    }
    m_arrangement->expandAll();
    selectPath(keep);
    refreshButtons();
}

Path TCustomizeDlg::selectedPath() const
{
    if (QTreeWidgetItem *item = m_arrangement->currentItem())
        return pathFromVariant(item->data(0, PathRole));
    return {};
}

// Selects the node at the path, or the deepest one that still exists on the way: with [1, 2, 9]
// and only three children in the submenu, the submenu [1, 2] is selected. A path on another bar,
// or an empty one, clears the selection.
void TCustomizeDlg::selectPath(const Path &path)
{
    QTreeWidgetItem *node = nullptr;
    if (path.bar == m_arrangedBar->currentIndex()) {
        for (int i = 0; i < path.indices.size(); ++i) {
            const int index = path.indices[i];
            const int count = node ? node->childCount() : m_arrangement->topLevelItemCount();
            if (index < 0 || index >= count)
                break;
            node = node ? node->child(index) : m_arrangement->topLevelItem(index);
        }
    }
    m_arrangement->setCurrentItem(node);
}

// Sets the state of all buttons from the two selections and the layout, without changing the
// layout. It has to run after each change of either, and the selection signals and refresh methods
// see to that.
void TCustomizeDlg::refreshButtons()
{
    const QList<TActionBar> &bars = m_manager->bars();
    const int bar = m_barList->currentRow();
    const bool toolBar = bar >= 0 && bar < bars.size() && bars[bar].kind == TActionBarKind::ToolBar;
    m_captionOptions->setEnabled(toolBar);
    if (toolBar)
        m_captionOptions->setCurrentIndex(static_cast<int>(bars[bar].captionOptions));
    // A bar without a default layout has nothing to go back to.
    m_reset->setEnabled(bar >= 0 && bar < m_manager->defaultBars().size());

    const Path path = selectedPath();
    const TActionBarItem *item = LayoutEdit::itemAt(bars, path);
    const bool movable = LayoutEdit::canMove(bars, path);
    // The test of movable comes first because last() must not be called on the empty path of a
    // missing selection.
    m_up->setEnabled(movable && path.indices.last() > 0);
    int siblings = 0;
    if (item) {
        // Cutting the last index gives the parent: [0, 2, 1] has its siblings in [0, 2]. For a
        // top-level item nothing remains, and the bar itself holds the siblings.
        Path parent = path;
        parent.indices.removeLast();
        siblings = parent.indices.isEmpty() ? int(bars[path.bar].items.size())
                                            : int(LayoutEdit::itemAt(bars, parent)->items.size());
    }
    m_down->setEnabled(movable && path.indices.last() + 1 < siblings);
    m_remove->setEnabled(LayoutEdit::canRemove(bars, path));
    m_add->setEnabled(m_commandList->currentItem() != nullptr && m_arrangedBar->currentIndex() >= 0);
    // A caption of its own is a choice only on a toolbar set to Selective, and only for a command;
    // elsewhere the box is disabled but still shows the item's setting.
    const bool selectiveToolBar = item && bars[path.bar].kind == TActionBarKind::ToolBar
                                  && bars[path.bar].captionOptions == TCaptionOptions::Selective && item->isCommand();
    m_showCaption->setEnabled(selectiveToolBar && item->changesAllowed.modify);
    m_showCaption->setChecked(item && item->showCaption);
}

bool TCustomizeDlg::addSelectedCommand()
{
    QListWidgetItem *entry = m_commandList->currentItem();
    if (!entry)
        return false;
    Path where;
    where.bar = m_arrangedBar->currentIndex();
    const Path selected = selectedPath();
    const TActionBarItem *item = LayoutEdit::itemAt(m_manager->bars(), selected);
    // Nothing selected means the end of the bar, a selected submenu its own end, and any other
    // item the place right after it.
    if (!item) {
        where.indices = {where.bar >= 0 ? int(m_manager->bars()[where.bar].items.size()) : 0};
    } else if (item->isSubmenu()) {
        where.indices = selected.indices;
        where.indices.append(item->items.size());
    } else {
        where.indices = selected.indices;
        ++where.indices.last();
    }
    // The button builds the same payload as a drag, so that both follow one set of rules. No QDrag
    // takes the data here, so the unique_ptr frees it; dropAt() only reads it.
    const QString name = entry->data(NameRole).toString();
    std::unique_ptr<QMimeData> mime(name.isEmpty() ? separatorMime() : commandMime(name));
    return dropAt(mime.get(), where);
}

bool TCustomizeDlg::moveSelected(int delta)
{
    const Path path = selectedPath();
    if (path.indices.isEmpty())
        return false;
    // The target is counted before the item leaves its place, so one step down adds 2: item 3 goes
    // to 5 and, once removed from 3, lands at 4. One step up just subtracts 1.
    Path where = path;
    where.indices.last() += delta > 0 ? delta + 1 : delta;
    if (where.indices.last() < 0)
        return false;
    std::unique_ptr<QMimeData> mime(itemMime(path));
    return dropAt(mime.get(), where);
}

bool TCustomizeDlg::removeSelected()
{
    const Path path = selectedPath();
    std::unique_ptr<QMimeData> mime(itemMime(path));
    if (!dropRemove(mime.get()))
        return false;
    // The same path now names the entry that moved up. If the last entry of a submenu was removed,
    // selectPath() falls back to the submenu; at the top level the selection is cleared.
    Path next = path;
    selectPath(next);
    return true;
}

// Must follow each edit of the bars or options. The flag keeps the rebuilt handler from refilling
// the lists, which happens here once the rebuild is complete; the bars go first, because the tree
// depends on which one is chosen in m_arrangedBar.
void TCustomizeDlg::changed()
{
    m_refreshing = true;
    m_manager->rebuild();
    m_refreshing = false;
    refreshBars();
    refreshArrangement();
}

// Switches the real bars into customizing and back. Called when the dialog opens and closes; both
// ways it forgets a press in progress and removes the marker, so that nothing is left over from
// the last session.
void TCustomizeDlg::setBarsAcceptDrops(bool accept)
{
    for (QWidget *bar : {static_cast<QWidget *>(m_manager->menuBar()), static_cast<QWidget *>(m_manager->toolBar())}) {
        if (!bar)
            continue;
        bar->setAcceptDrops(accept);
        bar->removeEventFilter(this);
        if (accept)
            bar->installEventFilter(this);
    }
    m_pressed = {};
    hideBarMarker();
    if (accept)
        hookBarButtons();
    else if (QToolBar *tools = m_manager->toolBar()) {
        // The buttons have to be released too, or their clicks would still pass through this
        // dialog's filter.
        for (QAction *action : tools->actions()) {
            if (QWidget *button = tools->widgetForAction(action))
                button->removeEventFilter(this);
        }
    }
}

// While customizing, a press on a toolbar button runs no command: the button is picked up instead.
void TCustomizeDlg::hookBarButtons()
{
    if (QToolBar *tools = m_manager->toolBar()) {
        for (QAction *action : tools->actions()) {
            if (QWidget *button = tools->widgetForAction(action)) {
                button->removeEventFilter(this);
                button->installEventFilter(this);
            }
        }
    }
}

// Handles a press, move or release on a bar; returning true keeps the event from the widget, so
// that no menu opens and no command runs. The target is the bar itself or one of its buttons, and
// positions are mapped to the bar to be comparable.
bool TCustomizeDlg::barMouseEvent(QWidget *bar, QWidget *target, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = target->mapTo(bar, mouse->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressed = barItemAt(bar, pos);
        m_pressPos = pos;
        // Kept apart from m_pressed, which is cleared for other mouse buttons and once a drag
        // starts; the moves and the release that belong to the press must still be held back then.
        m_holding = m_pressed.bar >= 0;
        if (!m_holding)
            return false; // the toolbar's extension button, the empty part of a bar
        if (mouse->button() != Qt::LeftButton)
            m_pressed = {};
        // The bar is switched first, since selectPath() finds nothing for a bar the tree does not
        // show.
        m_arrangedBar->setCurrentIndex(m_pressed.bar >= 0 ? m_pressed.bar : m_arrangedBar->currentIndex());
        selectPath(m_pressed);
        return true;
    case QEvent::MouseMove:
        if (m_pressed.bar >= 0 && (mouse->buttons() & Qt::LeftButton)
            && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Copied and cleared before exec(), which runs its own event loop: a further move
            // arriving meanwhile must not start a second drag.
            const Path item = m_pressed;
            m_pressed = {};
            // An item that may neither move nor go away gives no drag, but the event is still held
            // back.
            if (!LayoutEdit::canMove(m_manager->bars(), item) && !LayoutEdit::canRemove(m_manager->bars(), item))
                return true;
            auto *drag = new QDrag(bar);
            drag->setMimeData(itemMime(item));
            // Returns after the drop, which may have rebuilt the bars, so the button that was
            // pressed is not used from here on.
            const Qt::DropAction result = drag->exec(Qt::MoveAction);
            hideBarMarker();
            dragEnded(item, result);
        }
        return m_holding;
    case QEvent::MouseButtonRelease: {
        // Read before it is cleared: the release belongs to the bar's widget only if its press
        // did.
        const bool held = m_holding;
        m_pressed = {};
        m_holding = false;
        return held;
    }
    default:
        return false;
    }
}

bool TCustomizeDlg::eventFilter(QObject *watched, QEvent *event)
{
    auto *bar = qobject_cast<QWidget *>(watched);
    if (bar && m_open) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            QWidget *barWidget = bar;
            // The filter sits on the toolbar's buttons as well; for those, the parent tells which
            // bar is meant.
            if (bar != m_manager->menuBar() && bar != m_manager->toolBar())
                barWidget = bar->parentWidget(); // a toolbar button
            if (barWidget == m_manager->menuBar() || barWidget == m_manager->toolBar())
                return barMouseEvent(barWidget, bar, event);
            break;
        }
        default:
            break;
        }
    }
    if (bar && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // A foreign payload is given the default slot, so it takes the refusing branch below
        // without any position being worked out.
        const BarSlot slot = payload(drag->mimeData()).isEmpty() ? BarSlot{} : barSlot(bar, drag->position().toPoint());
        if (slot.where.bar >= 0) {
            drag->acceptProposedAction();
            // Only where the drop would change the bars: a place the item cannot go shows nothing.
            if (canDropAt(drag->mimeData(), slot.where))
                showBarMarker(bar, slot.marker);
            else
                hideBarMarker();
        } else {
            drag->ignore();
            hideBarMarker();
        }
        // The bar's own drag handling is skipped in either case, so that it cannot change the
        // answer given here.
        return true;
    }
    if (bar && event->type() == QEvent::DragLeave)
        hideBarMarker();
    if (bar && event->type() == QEvent::Drop) {
        hideBarMarker();
        auto *drop = static_cast<QDropEvent *>(event);
        // An item of a bar that lands on a bar where it cannot go (a menu on the toolbar, its own place)
        // stays where it was: only a drop off every bar removes it, so the drop still counts as taken.
        if (dropAt(drop->mimeData(), barDropPoint(bar, drop->position().toPoint()))
            || payload(drop->mimeData()).contains(QStringLiteral("from")))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCustomizeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events also come when the window system restores a minimized window; the dialog is
    // still open then and must not announce itself again.
    if (m_open)
        return;
    // Set before the bars are hooked, as the event filter ignores mouse events while this is
    // false.
    m_open = true;
    refreshBars();
    refreshArrangement();
    setBarsAcceptDrops(true);
    emit shown();
}

void TCustomizeDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimizing: customizing goes
    // on, and the bars stay hooked until the dialog is really closed.
    if (!m_open || event->spontaneous())
        return;
    m_open = false;
    setBarsAcceptDrops(false);
    emit closed();
}
