/*
 * Tests the editing of the menus and the toolbar through the customize dialog, on a main window
 * built anew for each test and data row. A Path names an item by its bar (0 the menu bar, 1 the
 * toolbar) and then by one index per menu level; a drag event or a call on the dialog acts on it,
 * and the result is read back from the manager's bars and from the live widgets. Drag events are
 * sent straight to the target widget, so no pointer moves. A test that changes the bars or options
 * directly has to call rebuild before it looks at the widgets.
 */
#include "core/Translations.h"
#include "settings/SettingsKey.h"
#include "support/TestSupport.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/commands/FileDialog.h"
#include "ui/commands/RecentlyUsed.h"
#include "ui/customize/CustomizeDlg.h"
#include "ui/customize/LayoutEdit.h"
#include "ui/customize/LayoutFile.h"
#include "ui/QuorvaneMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QDropEvent>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include "ui/ExplorerDrop.h"
#include <QScopeGuard>
#include <QtTest>

using LayoutEdit::Path;
// addColumn and QFETCH need Path as a known metatype. The macro specializes a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Path)

namespace {
// The bars as JSON text, with default options and no usage, so that two layouts compare in one
// step. Only what toJson writes takes part in the comparison.
QByteArray saved(const QList<TActionBar> &bars)
{
    return LayoutFile::toJson({bars, {}, {}});
}
// Uses "-" for a separator, the notation of the drop table's layouts, so that the result compares
// directly with a split row of that table.
QStringList toolBarNames(const QToolBar *bar)
{
    QStringList names;
    for (const QAction *action : bar->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}
// findChild also finds hidden widgets, so null means that the marker is gone from the host and not
// just out of sight.
QWidget *dropMarker(QWidget *host)
{
    return host->findChild<QWidget *>(QStringLiteral("DropMarker"));
}
// A drag over a widget, as the window passes it on: it enters, moves, then is dropped or leaves.
bool dragOver(QWidget *target, const QPoint &at, const QMimeData *mime)
{
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Both events have to be accepted: a widget that takes the enter but refuses the move does not
    // count as a drop target.
    return enter.isAccepted() && move.isAccepted();
}
// Tells whether the drop was taken, not whether the layout changed: a bar item that cannot go to a
// place is taken there too and stays where it was.
bool dropOn(QWidget *target, const QPoint &at, const QMimeData *mime)
{
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
void leave(QWidget *target)
{
    QDragLeaveEvent left;
    QCoreApplication::sendEvent(target, &left);
}
QStringList names(const QString &list)
{
    // Splitting an empty string would give a list with one empty name, and the empty toolbar of
    // the drop table would then get a nameless button.
    return list.isEmpty() ? QStringList{} : list.split(QLatin1Char(' '));
}
} // namespace

class TestCustomize : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    std::unique_ptr<TQuorvaneMain> m_window;
    // Belongs to the window, which init searches for it; cleanup clears it before the window goes,
    // so that it does not dangle between tests.
    TCustomizeDlg *m_dialog = nullptr;

    TActionManager *manager() const { return m_window->ActionManager; }

private slots:
    // Set before init builds the first window, so that the windows of these tests use the
    // temporary folder for their configuration.
    void initTestCase() { ConfigDirectory::setOverride(m_config.path()); }

    void init()
    {
        m_window = std::make_unique<TQuorvaneMain>();
        m_window->show();
        // The command returns while the dialog is still open, which lets the next line find it
        // among the window's children and the tests work on both at once.
        QVERIFY(m_window->CustomizeActionBars1->execute());
        m_dialog = m_window->findChild<TCustomizeDlg *>();
        QVERIFY(m_dialog);
    }
    void cleanup()
    {
        m_dialog = nullptr;
        m_window.reset();
    }

    // The default layout's limits: the File and Help menus neither move nor go; the Options menu and
    // its Preferences entry move but stay; other items do anything.
    void changesAllowedAreEnforced_data()
    {
        QTest::addColumn<Path>("item");
        QTest::addColumn<bool>("canMove");
        QTest::addColumn<bool>("canRemove");
        // The bar comes first, then an index per level: {0, {4, 2}} below is the third entry of
        // the fifth menu, and {1, {0}} is the first toolbar button.
        QTest::newRow("File menu") << Path{0, {0}} << false << false;
        QTest::newRow("Help menu") << Path{0, {5}} << false << false;
        QTest::newRow("Options menu") << Path{0, {4}} << true << false;
        QTest::newRow("Preferences entry") << Path{0, {4, 2}} << true << false;
        QTest::newRow("Open in File menu") << Path{0, {0, 0}} << true << true;
        QTest::newRow("About in Help menu") << Path{0, {5, 0}} << true << true;
        QTest::newRow("Edit menu") << Path{0, {1}} << true << true;
        QTest::newRow("toolbar Open") << Path{1, {0}} << true << true;
    }
    void changesAllowedAreEnforced()
    {
        QFETCH(Path, item);
        QFETCH(bool, canMove);
        QFETCH(bool, canRemove);
        // A refused edit must leave the layout exactly as it was, so the refusals below are
        // compared with this text and not just by their return value.
        const QByteArray before = saved(manager()->bars());

        // The arrangement shows one bar at a time, so the item's bar has to be chosen before the
        // item can be selected in it.
        m_dialog->arrangedBar()->setCurrentIndex(item.bar);
        m_dialog->selectPath(item);
        QCOMPARE(m_dialog->selectedPath(), item);
        QCOMPARE(m_dialog->removeSelected(), canRemove);
        if (!canRemove)
            QCOMPARE(saved(manager()->bars()), before);
        // Back to the defaults after each attempt. If the toolbar's Open stayed removed, the path
        // {1, {0}} would name the next button in the following steps.
        manager()->setBars(manager()->defaultBars());
        manager()->rebuild();

        // Moving, by the keyboard and by a drag within the arrangement.
        m_dialog->selectPath(item);
        const TActionBarItem *parent = nullptr;
        // A menu's only entry has no neighbour to change places with, so moveSelected must return
        // false for it even where moving is allowed. `alone` is worked out before the move because
        // `parent` points into the list that the move changes.
        if (item.indices.size() > 1)
            parent = LayoutEdit::itemAt(manager()->bars(), Path{item.bar, {item.indices[0]}});
        const bool alone = parent && parent->items.size() == 1;
        // Moves up, or down when the item is first: {4, 2} goes to {4, 1}, while {0} tries to go
        // to {1}.
        const bool moved = m_dialog->moveSelected(item.indices.last() > 0 ? -1 : 1);
        QCOMPARE(moved, canMove && !alone);
        if (!canMove)
            QCOMPARE(saved(manager()->bars()), before);
        manager()->setBars(manager()->defaultBars());
        manager()->rebuild();
        std::unique_ptr<QMimeData> mime(TCustomizeDlg::itemMime(item));
        // The place after the last item of the bar's top level. An entry such as Open thus leaves
        // its menu and lands on the menu bar itself, which its limits allow.
        const Path end{item.bar, {int(manager()->bars()[item.bar].items.size())}};
        QCOMPARE(m_dialog->dropAt(mime.get(), end), canMove);
        manager()->setBars(manager()->defaultBars());
        manager()->rebuild();
        // Dropping an item off the bars follows the limit for removing, not the one for moving:
        // the Options menu passes the drop above and is refused here.
        QCOMPARE(m_dialog->dropRemove(mime.get()), canRemove);
    }

    void editsKeepThePlaceOfEveryItem()
    {
        // A copy, so the edits below touch neither the manager nor the window, and no rebuild is
        // needed.
        QList<TActionBar> bars = manager()->defaultBars();
        const qsizetype editEntries = bars[0].items[1].items.size();
        // Move Play (toolbar 3) to the end, then Open (0) before Stop.
        QVERIFY(LayoutEdit::move(bars, {1, {3}}, {1, {13}}));
        QCOMPARE(bars[1].items.last().command, QStringLiteral("Play"));
        QVERIFY(LayoutEdit::move(bars, {1, {0}}, {1, {3}}));
        // The target counts places before the item is taken out. Stop is at 3 when Open leaves 0,
        // so "before place 3" puts Open at 2, and Stop is at 3 again.
        QCOMPARE(bars[1].items[2].command, QStringLiteral("Open"));
        QCOMPARE(bars[1].items[3].command, QStringLiteral("Stop"));
        // A menu cannot go into itself, nor onto the toolbar.
        QVERIFY(!LayoutEdit::move(bars, {0, {1}}, {0, {1, 0}}));
        QVERIFY(!LayoutEdit::move(bars, {0, {1}}, {1, {0}}));
        // Out of a menu onto the toolbar, and into another menu.
        QVERIFY(LayoutEdit::move(bars, {0, {1, 0}}, {1, {0}}));
        QCOMPARE(bars[1].items[0].command, QStringLiteral("MarkStart"));
        QCOMPARE(bars[0].items[1].items.size(), editEntries - 1);
        // Source and target are different menus, so taking the entry out shifts nothing in the
        // target and it lands exactly at index 2.
        QVERIFY(LayoutEdit::move(bars, {0, {2, 0}}, {0, {3, 2}}));
        QCOMPARE(bars[0].items[3].items[2].command, QStringLiteral("GotoStart"));
        // Places out of range are refused, not clamped: 99 does not append to the toolbar, and a
        // menu at index 7 does not exist to be removed.
        QVERIFY(!LayoutEdit::insert(bars, {1, {99}}, TActionBarItem::separatorItem()));
        QVERIFY(!LayoutEdit::remove(bars, {0, {7}}));
    }

    void commandsDropOntoTheRealBars()
    {
        QToolBar *tools = m_window->ToolBar;
        QVERIFY(tools->acceptDrops()); // while the dialog is open
        // Onto the toolbar, on the left half of the first button: before it.
        const QRect first = tools->actionGeometry(tools->actions().first());
        // The drag events only refer to the data and do not take it over, so the test deletes it
        // after the drop.
        QMimeData *mime = TCustomizeDlg::commandMime(QStringLiteral("About"));
        QDragEnterEvent enter(first.topLeft() + QPoint(2, 2), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(first.topLeft() + QPoint(2, 2)), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(toolBarNames(tools).first(), QStringLiteral("About"));
        delete mime;

        // Onto a menu's title on the menu bar: at the end of that menu.
        QMenuBar *menuBar = m_window->MainMenu;
        QAction *playback = menuBar->actions().at(3);
        // Taken before the drop: with n entries the end of the menu is index n, and after the drop
        // both the layout and the live menu must hold the separator as entry n + 1.
        const int playbackEntries = int(manager()->bars()[0].items[3].items.size());
        std::unique_ptr<QMimeData> separator(TCustomizeDlg::separatorMime());
        const QPoint at = menuBar->actionGeometry(playback).center();
        QCOMPARE(m_dialog->barDropPoint(menuBar, at), (Path{0, {3, playbackEntries}}));
        QVERIFY(menuBar->acceptDrops());
        QDragEnterEvent enterMenu(at, Qt::CopyAction, separator.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &enterMenu);
        QVERIFY(enterMenu.isAccepted());
        QDropEvent onMenu(QPointF(at), Qt::CopyAction, separator.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &onMenu);
        QVERIFY(onMenu.isAccepted());
        QVERIFY(manager()->bars()[0].items[3].items.last().isSeparator());
        QCOMPARE(menuBar->actions().at(3)->menu()->actions().size(), playbackEntries + 1);

        // Anything else is refused, and the bars take no drops once the dialog is closed.
        QMimeData files;
        // Plain text is neither a command nor a bar item, so the bar has to refuse the drag at its
        // enter event.
        files.setText(QStringLiteral("x"));
        QDragEnterEvent other(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &other);
        QVERIFY(!other.isAccepted());
        m_dialog->close();
        QVERIFY(!tools->acceptDrops());
    }

    // A command or a button released on the toolbar lands before the button under it or nearest to it
    // along the bar when left of that button's middle, after it when right of it: also in the gap
    // between two buttons and below them. While it is dragged a vertical line stands between the
    // buttons it will land between.
    void toolBarDropLandsWhereReleased_data()
    {
        QTest::addColumn<QString>("layout");  // the toolbar before, "-" a separator
        QTest::addColumn<QString>("dragged"); // a button of it, or a command from the dialog's list
        QTest::addColumn<int>("onButton");    // the toolbar button released on or beside; -1: the empty bar
        QTest::addColumn<QString>("where");   // "left", "right" (halves), "gap" (right of it), "below" (right half)
        QTest::addColumn<QString>("order");   // the toolbar after
        // The separator counts in the button numbers: Open 0, SaveAs 1, the separator 2, Play 3,
        // Stop 4, MarkStart 5.
        const QString five = QStringLiteral("Open SaveAs - Play Stop MarkStart");
        QTest::newRow("left by two") << five << "Stop" << 1 << "left"
                                     << "Open Stop SaveAs - Play MarkStart";
        // A separator has halves like a button. The right half of number 2 means place 3, and Stop
        // comes from behind that place, so nothing shifts and it ends at 3, before Play.
        QTest::newRow("left by one, right half") << five << "Stop" << 2 << "right"
                                                 << "Open SaveAs - Stop Play MarkStart";
        // The left half of MarkStart means place 5. Play leaves 3, which moves the rest down by
        // one, so it ends at 4. The next two rows reach the same place from Stop's right half and
        // from the gap after it.
        QTest::newRow("right by one, left half of the next but one") << five << "Play" << 5 << "left"
                                                                     << "Open SaveAs - Stop Play MarkStart";
        QTest::newRow("right by one, right half of the next") << five << "Play" << 4 << "right"
                                                              << "Open SaveAs - Stop Play MarkStart";
        QTest::newRow("right by one, in the gap after the next") << five << "Play" << 4 << "gap"
                                                                 << "Open SaveAs - Stop Play MarkStart";
        QTest::newRow("right by several") << five << "Open" << 4 << "right"
                                          << "SaveAs - Play Stop Open MarkStart";
        QTest::newRow("right by several, below the button") << five << "Open" << 4 << "below"
                                                            << "SaveAs - Play Stop Open MarkStart";
        QTest::newRow("right by several, in a gap") << five << "SaveAs" << 3 << "gap"
                                                    << "Open - Play SaveAs Stop MarkStart";
        QTest::newRow("first button, left half") << five << "MarkStart" << 0 << "left"
                                                 << "MarkStart Open SaveAs - Play Stop";
        QTest::newRow("first button, right half") << five << "MarkStart" << 0 << "right"
                                                  << "Open MarkStart SaveAs - Play Stop";
        QTest::newRow("last button, left half") << five << "Open" << 5 << "left"
                                                << "SaveAs - Play Stop Open MarkStart";
        QTest::newRow("last button, right half") << five << "Open" << 5 << "right"
                                                 << "SaveAs - Play Stop MarkStart Open";
        QTest::newRow("last button, in the gap after it") << five << "SaveAs" << 5 << "gap"
                                                          << "Open - Play Stop MarkStart SaveAs";
        QTest::newRow("new command, right half") << five << "About" << 3 << "right"
                                                 << "Open SaveAs - Play About Stop MarkStart";
        QTest::newRow("new command, in a gap") << five << "About" << 0 << "gap"
                                               << "Open About SaveAs - Play Stop MarkStart";
        // With no button to measure from, the release point is the middle of the bar and the
        // command becomes its only item.
        QTest::newRow("onto an empty toolbar") << QString() << "About" << -1 << "left"
                                               << "About";
    }
    void toolBarDropLandsWhereReleased()
    {
        QFETCH(QString, layout);
        QFETCH(QString, dragged);
        QFETCH(int, onButton);
        QFETCH(QString, where);
        QFETCH(QString, order);
        QList<TActionBarItem> items;
        for (const QString &name : names(layout))
            items << (name == QLatin1String("-") ? TActionBarItem::separatorItem() : TActionBarItem::commandItem(name));
        manager()->bars()[1].items = items;
        manager()->rebuild();
        QToolBar *tools = m_window->ToolBar;
        // After rebuild the new buttons have no places until the layout runs; without this the
        // geometry read below would not be that of the buttons on show.
        tools->layout()->activate();
        QCOMPARE(toolBarNames(tools), names(layout));

        QPoint at = tools->contentsRect().center();
        if (onButton >= 0) {
            const QRect button = tools->actionGeometry(tools->actions().at(onButton));
            // Two pixels above the bar's lower edge lies beneath the buttons, where only the
            // position along the bar can decide the place.
            const int y = where == QLatin1String("below") ? tools->height() - 2 : button.center().y();
            if (where == QLatin1String("left"))
                at = QPoint(button.left() + 2, y);
            else if (where == QLatin1String("gap"))
                at = QPoint(button.right() + 3, y);
            else
                at = QPoint(button.right() - 2, y);
            // These two check the test's own points: if the gap or the strip below were covered by
            // a button, those rows would just repeat the tests of the halves.
            QVERIFY(where != QLatin1String("gap") || !tools->actionAt(at));
            QVERIFY(where != QLatin1String("below") || !tools->actionAt(at));
        }
        // A name found on the bar is dragged as that bar item, which moves; a name that is not
        // there, such as About, is dragged as a new command from the dialog's list.
        const int from = int(names(layout).indexOf(dragged));
        std::unique_ptr<QMimeData> mime(from >= 0 ? TCustomizeDlg::itemMime({1, {from}})
                                                  : TCustomizeDlg::commandMime(dragged));
        QVERIFY(dragOver(tools, at, mime.get()));

        // The marker stands between the buttons that will be the dropped one's neighbours, as they are now.
        QWidget *marker = dropMarker(tools);
        QVERIFY(marker);
        QVERIFY(marker->isVisible());
        const QRect line = marker->geometry();
        QVERIFY2(line.width() < line.height(), "a vertical line");
        QVERIFY(tools->rect().contains(line));
        const QStringList after = names(order);
        // The expected index of the dropped button. The marker is checked against it before the
        // drop, so the place shown and the place used have to agree.
        const qsizetype landed = after.indexOf(dragged);
        // Separators share a name: the neighbours are found by their place among the buttons that stay.
        QList<QRect> neighbours;
        // The bar without the dragged button. It differs from `after` only by that button, so the
        // neighbours of index `landed` in `after` are landed - 1 and landed here.
        QStringList rest = names(layout);
        if (from >= 0)
            rest.removeAt(from);
        // Turns an index in `rest` into one on the bar, where the dragged button still stands.
        // With Play dragged from 3, rest index 2 stays 2 (the separator) and rest index 3 becomes
        // 4 (Stop).
        auto geometryOfRest = [&](qsizetype restIndex) {
            const qsizetype original = from >= 0 && restIndex >= from ? restIndex + 1 : restIndex;
            return tools->actionGeometry(tools->actions().at(int(original)));
        };
        if (landed > 0) {
            const QRect previous = geometryOfRest(landed - 1);
            QVERIFY2(line.center().x() >= previous.right(), "right of the button before it");
            neighbours << previous;
        }
        // Open dropped after Stop gives landed 4 of 6. In `rest` index 3 is Stop and index 4 is
        // MarkStart, so the line has to stand between those two. A button that lands last has no
        // next neighbour, and this part is left out.
        if (landed + 1 < after.size()) {
            const QRect next = geometryOfRest(landed);
            QVERIFY2(line.center().x() <= next.left(), "left of the button after it");
            neighbours << next;
        }
        for (const QRect &neighbour : std::as_const(neighbours))
            QVERIFY2(line.top() <= neighbour.top() && line.bottom() >= neighbour.bottom(), "as high as the buttons");
        // Only a bar that was empty leaves no neighbours at all; the line then has to mark the
        // bar's left end, give or take 2 pixels.
        if (neighbours.isEmpty())
            QVERIFY2(line.left() <= tools->contentsRect().left() + 2 && line.height() > 0, "at the start of the bar");

        QVERIFY(dropOn(tools, at, mime.get()));
        QVERIFY(!dropMarker(tools));
        QCOMPARE(toolBarNames(tools), after);
    }

    // A drag that leaves the toolbar takes its marker along, and one that cannot land there shows none.
    void dropMarkerGoesWhenTheDragLeaves()
    {
        QToolBar *tools = m_window->ToolBar;
        tools->layout()->activate();
        // Hovering and leaving must not edit anything, so the layout is compared with this text
        // once the drag has left.
        const QByteArray before = saved(manager()->bars());
        const QRect play = tools->actionGeometry(tools->actions().at(3));
        std::unique_ptr<QMimeData> mime(TCustomizeDlg::itemMime({1, {0}}));
        // Three pixels right of Play's middle is its right half, so the marker stands after Play.
        // Three pixels left of the middle, below, has to bring it before Play.
        QVERIFY(dragOver(tools, play.center() + QPoint(3, 0), mime.get()));
        QVERIFY(dropMarker(tools));
        const QRect first = dropMarker(tools)->geometry();
        QVERIFY(dragOver(tools, play.center() - QPoint(3, 0), mime.get())); // it follows the pointer
        QVERIFY(dropMarker(tools));
        QVERIFY(dropMarker(tools)->geometry().center().x() < first.center().x());
        leave(tools);
        QVERIFY(!dropMarker(tools));
        QCOMPARE(saved(manager()->bars()), before);

        std::unique_ptr<QMimeData> menu(TCustomizeDlg::itemMime({0, {1}}));
        QVERIFY(dragOver(tools, play.center(), menu.get())); // taken, so that it stays on the menu bar
        QVERIFY(!dropMarker(tools));
        std::unique_ptr<QMimeData> command(TCustomizeDlg::commandMime(QStringLiteral("About")));
        // No leave is sent after the menu's drag, so showing or not showing the marker has to
        // follow the data of the current drag and not that of the one before.
        QVERIFY(dragOver(tools, play.center(), command.get()));
        QVERIFY(dropMarker(tools));
        m_dialog->close(); // the dialog closing mid-drag takes it too
        QVERIFY(!dropMarker(tools));
    }

    // The menu bar places a drop the same way: the middle of a menu's title takes it into the menu, at its
    // end, with a line under the title; the outer quarters put it between the menus.
    void menuBarDropLandsWhereReleased_data()
    {
        QTest::addColumn<double>("across"); // where on the Playback title, 0 its left edge, 1 its right
        QTest::addColumn<Path>("landing");
        QTest::addColumn<bool>("vertical"); // the marker
        QTest::newRow("left quarter") << 0.1 << Path{0, {3}} << true;
        // -1 stands for the end of the Playback menu. The test replaces it with the number of
        // entries, so the table does not depend on how long that menu is.
        QTest::newRow("middle") << 0.5 << Path{0, {3, -1}} << false;
        QTest::newRow("right quarter") << 0.9 << Path{0, {4}} << true;
    }
    void menuBarDropLandsWhereReleased()
    {
        QFETCH(double, across);
        QFETCH(Path, landing);
        QFETCH(bool, vertical);
        QMenuBar *menuBar = m_window->MainMenu;
        // A path with two indices goes into the menu. Its last index becomes the entry count
        // before the drop, which is the new item's own index after it.
        if (landing.indices.size() > 1)
            landing.indices.last() = int(manager()->bars()[0].items[3].items.size());
        const QRect title = menuBar->actionGeometry(menuBar->actions().at(3));
        // `across` is a share of the title's width: on a title 80 pixels wide, 0.1 is 8 pixels
        // from its left edge and falls in the outer quarter.
        const QPoint at(title.left() + int(title.width() * across), title.center().y());
        QCOMPARE(m_dialog->barDropPoint(menuBar, at), landing);
        std::unique_ptr<QMimeData> mime(TCustomizeDlg::commandMime(QStringLiteral("About")));
        QVERIFY(dragOver(menuBar, at, mime.get()));
        QWidget *marker = dropMarker(menuBar);
        QVERIFY(marker);
        const QRect line = marker->geometry();
        QCOMPARE(line.width() < line.height(), vertical);
        if (vertical) {
            // The left quarter is checked against the title's left edge and the right quarter
            // against its right one. The line may stand in the style's spacing between two titles,
            // so that spacing is added to the 2 pixels allowed.
            const int edge = across < 0.5 ? title.left() : title.right();
            QVERIFY(std::abs(line.center().x() - edge)
                    <= 2 + menuBar->style()->pixelMetric(QStyle::PM_MenuBarItemSpacing));
        } else {
            // For a drop into the menu the line has to lie in the lower half of the title and
            // within its width, so that it cannot be taken for a place between two menus.
            QVERIFY(line.left() >= title.left() && line.right() <= title.right());
            QVERIFY(line.bottom() <= title.bottom() && line.top() >= title.center().y());
        }
        QVERIFY(dropOn(menuBar, at, mime.get()));
        QVERIFY(!dropMarker(menuBar));
        QCOMPARE(LayoutEdit::itemAt(manager()->bars(), landing)->command, QStringLiteral("About"));
    }

    // In the arrangement the marker is a horizontal line between the entries, at the level the item lands on.
    void arrangementMarksWhereTheDropLands_data()
    {
        QTest::addColumn<Path>("onto");    // the entry released on
        QTest::addColumn<double>("down");  // where on it, 0 its top, 1 its bottom
        QTest::addColumn<Path>("landing"); // -1: the end of that menu
        QTest::newRow("upper half of an entry") << Path{0, {3, 1}} << 0.3 << Path{0, {3, 1}};
        QTest::newRow("lower half of an entry") << Path{0, {3, 1}} << 0.7 << Path{0, {3, 2}};
        // The two -1 differ: in `onto` it is the last entry there is, in `landing` the place after
        // it. With n entries they become n - 1 and n.
        QTest::newRow("lower half of a menu's last entry") << Path{0, {1, -1}} << 0.8 << Path{0, {1, -1}};
        QTest::newRow("middle of a menu") << Path{0, {2}} << 0.5 << Path{0, {2, -1}};
        QTest::newRow("top of a menu") << Path{0, {2}} << 0.1 << Path{0, {2}};
    }
    void arrangementMarksWhereTheDropLands()
    {
        QFETCH(Path, onto);
        QFETCH(double, down);
        QFETCH(Path, landing);
        // Replaces a last index of -1 inside a menu with the place after the last entry: {2, -1}
        // becomes {2, n} for a third menu of n entries. It reads the layout, so it has to run
        // before the drop adds an entry.
        auto resolve = [this](Path path) {
            if (path.indices.size() > 1 && path.indices.last() < 0)
                path.indices.last() = int(manager()->bars()[0].items[path.indices[0]].items.size())
                    - (path.indices.size() == 2 ? 0 : 1);
            return path;
        };
        if (onto.indices.last() < 0)
            onto.indices.last() = int(manager()->bars()[0].items[onto.indices[0]].items.size()) - 1;
        landing = resolve(landing);
        // The arrangement has to be on the visible page, with the dialog sized, laid out and
        // shown, before its row rectangles can be used as drop points.
        m_dialog->findChild<QTabWidget *>()->setCurrentIndex(1);
        m_dialog->resize(600, 700);
        m_dialog->layout()->activate();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        m_dialog->arrangedBar()->setCurrentIndex(0);
        QTreeWidget *tree = m_dialog->arrangement();
        QTreeWidgetItem *item = tree->topLevelItem(onto.indices[0]);
        if (onto.indices.size() > 1)
            item = item->child(onto.indices[1]);
        // At the top, so that a menu's entries below its title are in view with it.
        tree->scrollToItem(item, QAbstractItemView::PositionAtTop);
        const QRect rect = tree->visualItemRect(item);
        // `down` is a share of the row's height: 0.3 of a row 20 pixels high is 6 pixels below its
        // top, in the upper half.
        const QPoint at(rect.center().x(), rect.top() + int(rect.height() * down));
        std::unique_ptr<QMimeData> mime(TCustomizeDlg::separatorMime());
        // An item view gets its drag events on the viewport, and visualItemRect is in viewport
        // coordinates too, so neither the point nor the marker needs mapping.
        QVERIFY(dragOver(tree->viewport(), at, mime.get()));
        QWidget *marker = dropMarker(tree->viewport());
        QVERIFY(marker);
        const QRect line = marker->geometry();
        QVERIFY2(line.width() > line.height(), "a horizontal line");

        // The line lies on the top edge of what will follow the dropped entry, or under what precedes it.
        QTreeWidgetItem *parent = landing.indices.size() > 1 ? tree->topLevelItem(landing.indices[0]) : nullptr;
        const int index = landing.indices.last();
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        // When something will follow the dropped entry, that row gives the edge. At the end of a
        // level there is none, so the last row is used and its lower edge counts.
        QTreeWidgetItem *neighbour = index < count
            ? (parent ? parent->child(index) : tree->topLevelItem(index))
            : (parent ? parent->child(count - 1) : tree->topLevelItem(count - 1));
        const QRect edge = tree->visualItemRect(neighbour);
        // QRect::bottom is the last pixel inside the row (top + height - 1), so one more gives the
        // edge between the rows.
        const int y = index < count ? edge.top() : edge.bottom() + 1;
        // The line may lie across the edge or touch it from either side, as long as its top is not
        // below y and its bottom not above y - 1.
        QVERIFY2(line.top() <= y && line.bottom() >= y - 1,
                 qPrintable(QStringLiteral("line %1-%2, edge %3").arg(line.top()).arg(line.bottom()).arg(y)));
        // Rows are indented by level, so the same left edge shows whether the item goes into a
        // menu or beside it.
        QCOMPARE(line.left(), edge.left());

        QVERIFY(dropOn(tree->viewport(), at, mime.get()));
        QVERIFY(!dropMarker(tree->viewport()));
        QVERIFY(LayoutEdit::itemAt(manager()->bars(), landing)->isSeparator());

        // The same drag again, now left instead of dropped, because the drop and the leave each
        // have to take the marker away.
        QVERIFY(dragOver(tree->viewport(), at, mime.get()));
        QVERIFY(dropMarker(tree->viewport()));
        leave(tree->viewport());
        QVERIFY(!dropMarker(tree->viewport()));
    }

    // A bar item released on a bar, or on a bar's arrangement, where it cannot go is taken there and stays in
    // place, so that the end of its drag does not remove it as dropped off the bars.
    void barItemRefusedOnABarStays_data()
    {
        QTest::addColumn<Path>("item");
        QTest::addColumn<int>("onToolBarButton"); // the toolbar button whose left edge it is released on
        // The left edge of button 2 means place 2, which is where that button already is, so there
        // is nothing to move.
        QTest::newRow("toolbar button on itself") << Path{1, {2}} << 2;
        QTest::newRow("menu onto the toolbar") << Path{0, {1}} << 0;
    }
    void barItemRefusedOnABarStays()
    {
        QFETCH(Path, item);
        QFETCH(int, onToolBarButton);
        QToolBar *tools = m_window->ToolBar;
        const QByteArray before = saved(manager()->bars());
        const QRect button = tools->actionGeometry(tools->actions().at(onToolBarButton));
        const QPoint at = button.topLeft() + QPoint(2, button.height() / 2);
        std::unique_ptr<QMimeData> mime(TCustomizeDlg::itemMime(item));
        // Offers only the move action, so the action that reaches dragEnded below is either a move
        // or none.
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &drop);
        QVERIFY(drop.isAccepted());
        // dragEnded takes an item off its bar when the drag ended with IgnoreAction. A drop that
        // changed nothing therefore has to report another action, or the item would vanish.
        QVERIFY(!m_dialog->dragEnded(item, drop.dropAction()));
        QCOMPARE(saved(manager()->bars()), before);

        // The same on the toolbar's arrangement in the dialog, at the top.
        m_dialog->arrangedBar()->setCurrentIndex(1);
        QWidget *arrangement = m_dialog->arrangement()->viewport();
        // A toolbar item is released on its own row and a menu on the first row. One pixel below
        // the top is in the upper half, so the place is the one before that row.
        QTreeWidgetItem *onto = m_dialog->arrangement()->topLevelItem(item.bar == 1 ? item.indices[0] : 0);
        const QPoint top = m_dialog->arrangement()->visualItemRect(onto).topLeft() + QPoint(2, 1);
        QDragEnterEvent enterList(top, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(arrangement, &enterList);
        QDropEvent dropList(QPointF(top), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(arrangement, &dropList);
        QVERIFY(dropList.isAccepted());
        QVERIFY(!m_dialog->dragEnded(item, dropList.dropAction()));
        QCOMPARE(saved(manager()->bars()), before);
    }

    // Files from the file manager still open when dropped on a bar while the dialog is open.
    void filesStillDropOnTheBarsWhileCustomizing()
    {
        QStringList dropped;
        // Replaces the handler of this window only, which init builds anew for the next test.
        m_window->ExplorerDrop1->OnDropped = [&](QObject *, const QStringList &files, int, int, int) { dropped = files; };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("b.ogg"));
        QVERIFY(TestSupport::writeFile(file, {}));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QToolBar *tools = m_window->ToolBar;
        QVERIFY(tools->acceptDrops());
        QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tools, &drop);
        // Waits with a retry because the files may be reported after the drop event itself has
        // returned.
        QTRY_COMPARE(dropped, QStringList{file});
        // The file drop went past the dialog's own handling: no item was added to the bars.
        QCOMPARE(saved(manager()->bars()), saved(manager()->defaultBars()));
    }

    // While customizing, a toolbar button is picked up instead of running its command.
    void barsAreInCustomizeModeWhileTheDialogIsOpen()
    {
        // A command that can be checked is used because running it leaves a trace: the click below
        // must leave it off while customizing, and the same click turns it on after the dialog is
        // closed.
        QVERIFY(LayoutEdit::insert(manager()->bars(), {1, {0}}, TActionBarItem::commandItem(QStringLiteral("AlwaysOnTop"))));
        manager()->rebuild();
        QToolBar *tools = m_window->ToolBar;
        // A toolbar button stands for the manager's proxy action and not for the command itself,
        // so the widget is looked up by the proxy.
        QWidget *button = tools->widgetForAction(manager()->toolBarProxy(QStringLiteral("AlwaysOnTop")));
        QVERIFY(button);
        tools->layout()->activate(); // the buttons get their places
        const QPoint center = button->rect().center();
        // barItemAt takes a point in the bar's coordinates, so the button's centre is mapped to
        // the toolbar first.
        QCOMPARE(m_dialog->barItemAt(tools, button->mapTo(tools, center)), (Path{1, {0}}));
        QCOMPARE(m_dialog->barItemAt(m_window->MainMenu, m_window->MainMenu->actionGeometry(
                                                               m_window->MainMenu->actions().at(5)).center()),
                 (Path{0, {5}}));

        QTest::mouseClick(button, Qt::LeftButton, {}, center);
        QVERIFY(!m_window->AlwaysOnTop->isChecked());
        // The click was used to pick the button up, which selects the same item in the dialog.
        QCOMPARE(m_dialog->selectedPath(), (Path{1, {0}}));

        // Dropped nowhere, an item leaves its bar where it may; the Help menu stays.
        QVERIFY(!m_dialog->dragEnded({0, {5}}, Qt::IgnoreAction));
        // MoveAction says that a target took the item, so it stays on the bars and the result is
        // false. IgnoreAction on the next line is a drop off the bars: the item goes and the
        // result is true.
        QVERIFY(!m_dialog->dragEnded({1, {0}}, Qt::MoveAction));
        QVERIFY(m_dialog->dragEnded({1, {0}}, Qt::IgnoreAction));
        QVERIFY(!manager()->toolBarProxy(QStringLiteral("AlwaysOnTop")));

        // Closed, the bars work again.
        QVERIFY(LayoutEdit::insert(manager()->bars(), {1, {0}}, TActionBarItem::commandItem(QStringLiteral("AlwaysOnTop"))));
        manager()->rebuild();
        m_dialog->close();
        tools->layout()->activate();
        // Looked up again because the earlier button went away with its item; the old pointer must
        // not be used here.
        button = tools->widgetForAction(manager()->toolBarProxy(QStringLiteral("AlwaysOnTop")));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(m_window->AlwaysOnTop->isChecked());
    }

    void keyboardAddsMovesAndRemoves()
    {
        // Add Allow Resize after the selected toolbar item.
        m_dialog->arrangedBar()->setCurrentIndex(1);
        // A new command goes in after the selected item, so with Open selected at 0 it lands at 1.
        m_dialog->selectPath({1, {0}});
        m_dialog->groupBy()->setCurrentIndex(0);
        QListWidget *groups = m_dialog->groupList();
        const auto options = groups->findItems(QStringLiteral("Options"), Qt::MatchExactly);
        QCOMPARE(options.size(), 1);
        groups->setCurrentItem(options.first());
        const auto allow = m_dialog->commandList()->findItems(QStringLiteral("Allow Resize"), Qt::MatchExactly);
        QCOMPARE(allow.size(), 1);
        m_dialog->commandList()->setCurrentItem(allow.first());
        QVERIFY(m_dialog->addSelectedCommand());
        QCOMPARE(toolBarNames(m_window->ToolBar).mid(0, 2), (QStringList{QStringLiteral("Open"), QStringLiteral("AllowResize")}));
        // The selection goes along with the added item and with its moves, so the calls below act
        // on Allow Resize without selecting it again.
        QCOMPARE(m_dialog->selectedPath(), (Path{1, {1}}));
        QVERIFY(m_dialog->moveSelected(-1));
        QCOMPARE(toolBarNames(m_window->ToolBar).first(), QStringLiteral("AllowResize"));
        // From the first place two steps right: past Open to 1, then past SaveAs to 2.
        QVERIFY(m_dialog->moveSelected(1));
        QVERIFY(m_dialog->moveSelected(1));
        QCOMPARE(toolBarNames(m_window->ToolBar).mid(0, 3),
                 (QStringList{QStringLiteral("Open"), QStringLiteral("SaveAs"), QStringLiteral("AllowResize")}));
        QVERIFY(m_dialog->removeSelected());
        QVERIFY(!toolBarNames(m_window->ToolBar).contains(QStringLiteral("AllowResize")));

        // Grouped by list: the lists and the manager's own commands.
        m_dialog->groupBy()->setCurrentIndex(1);
        QStringList lists;
        for (int i = 0; i < groups->count(); ++i)
            lists << groups->item(i)->text();
        QVERIFY(lists.contains(QStringLiteral("File Actions")));
        QVERIFY(lists.contains(QStringLiteral("Media Actions")));
        QCOMPARE(lists.size(), 3);
        // The third group holds the manager's own commands, which belong to neither of the two
        // action lists.
        groups->setCurrentRow(2);
        QVERIFY(!m_dialog->commandList()->findItems(QStringLiteral("Customize..."), Qt::MatchExactly).isEmpty());
    }

    void barListShowsHidesAndResets()
    {
        QListWidget *bars = m_dialog->barList();
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->item(0)->text(), QStringLiteral("Main Menu"));
        QCOMPARE(bars->item(1)->text(), QStringLiteral("ToolBar"));
        bars->item(1)->setCheckState(Qt::Unchecked);
        // isHidden asks about the toolbar's own state, so the answer does not depend on whether
        // the window around it is on screen.
        QVERIFY(m_window->ToolBar->isHidden());
        QVERIFY(!manager()->isBarVisible(1));
        bars->item(1)->setCheckState(Qt::Checked);
        QVERIFY(!m_window->ToolBar->isHidden());

        // Takes Open off first, so that the reset has something to put back. The reset works on
        // the bar whose row is current, hence row 1 below.
        QVERIFY(LayoutEdit::remove(manager()->bars(), {1, {0}}));
        manager()->rebuild();
        bars->setCurrentRow(1);
        m_dialog->findChild<QPushButton *>(QStringLiteral("ResetBar"))->click();
        QCOMPARE(saved(manager()->bars()), saved(manager()->defaultBars()));
        QCOMPARE(toolBarNames(m_window->ToolBar).first(), QStringLiteral("Open"));
    }

    void captionOptionsShowCaptions()
    {
        QListWidget *bars = m_dialog->barList();
        bars->setCurrentRow(0);
        QVERIFY(!m_dialog->captionOptions()->isEnabled()); // menus have none
        bars->setCurrentRow(1);
        QVERIFY(m_dialog->captionOptions()->isEnabled());
        m_dialog->captionOptions()->setCurrentIndex(2);
        // Setting the index from code does not send activated, which Qt keeps for a choice by the
        // user, so the test sends it itself.
        emit m_dialog->captionOptions()->activated(2);
        QCOMPARE(m_window->ToolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        m_dialog->captionOptions()->setCurrentIndex(1);
        // With choice 2 the whole bar showed its captions; with choice 1 only the items with
        // showCaption set do. Play (3) is set and Stop (4) is not, so the two buttons must differ.
        emit m_dialog->captionOptions()->activated(1);
        QVERIFY(LayoutEdit::setShowCaption(manager()->bars(), {1, {3}}, true)); // Play
        manager()->rebuild();
        auto *play = qobject_cast<QToolButton *>(m_window->ToolBar->widgetForAction(m_window->ToolBar->actions().at(3)));
        auto *stop = qobject_cast<QToolButton *>(m_window->ToolBar->widgetForAction(m_window->ToolBar->actions().at(4)));
        QVERIFY(play && stop);
        QCOMPARE(play->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(play->defaultAction()->text(), QStringLiteral("Pla&y"));
        QCOMPARE(stop->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    void optionsTakeEffect()
    {
        auto box = [this](const QString &text) {
            for (QCheckBox *b : m_dialog->findChildren<QCheckBox *>()) {
                if (b->text() == text)
                    return b;
            }
            // The cast gives both returns of the lambda the same type, without which its return
            // type could not be deduced.
            return static_cast<QCheckBox *>(nullptr);
        };
        QCheckBox *large = box(QStringLiteral("&Large icons"));
        QCheckBox *tips = box(QStringLiteral("Show &tips on toolbars"));
        QCheckBox *keys = box(QStringLiteral("Show &shortcut keys in tips"));
        QVERIFY(large && tips && keys);
        large->setChecked(true);
        QCOMPARE(m_window->ToolBar->iconSize(), QSize(32, 32));
        keys->setChecked(true);
        // The key is asked of Qt and not written out, because the standard key for Open and the
        // way it is spelled depend on the platform.
        QCOMPARE(manager()->toolBarProxy(QStringLiteral("Open"))->toolTip(),
                 QStringLiteral("Open (%1)").arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
        QWidget *open = m_window->ToolBar->widgetForAction(manager()->toolBarProxy(QStringLiteral("Open")));
        const QPoint inside = open->rect().center();
        // The help event is made by hand and sent to the button, so the test does not have to wait
        // for the pointer to rest there.
        QHelpEvent shown(QEvent::ToolTip, inside, open->mapToGlobal(inside));
        QCoreApplication::sendEvent(open, &shown);
        QVERIFY(QToolTip::isVisible());
        QToolTip::hideText();
        // hideText does not take the tip away at once. The last check expects no tip, so this one
        // has to be gone before the tips are switched off.
        QTRY_VERIFY(!QToolTip::isVisible());
        tips->setChecked(false);
        // Shortcut keys are shown inside the tips, so that choice is off while there are no tips.
        QVERIFY(!keys->isEnabled());
        open = m_window->ToolBar->widgetForAction(manager()->toolBarProxy(QStringLiteral("Open")));
        QHelpEvent held(QEvent::ToolTip, inside, open->mapToGlobal(inside));
        QCoreApplication::sendEvent(open, &held);
        QVERIFY(!QToolTip::isVisible());
    }

    // A manager on bars of its own, with no main window and no layout file read: its toolbar still
    // holds back tips when they are off, and its bars still count the uses of their commands.
    void managerAloneCarriesOutItsOptions()
    {
        QMainWindow host;
        auto *menuBar = new QMenuBar(&host);
        auto *toolBar = new QToolBar(&host);
        host.setMenuBar(menuBar);
        host.addToolBar(toolBar);
        // Declared after the host, so it is destroyed first, while the bars it is attached to
        // still exist.
        TActionManager alone;
        auto *command = new TCommand(QStringLiteral("Ping"), QStringLiteral("Test"), &alone);
        command->setCaption(QStringLiteral("&Ping"));
        command->setHint(QStringLiteral("Ping|Pings"));
        alone.addCommand(command);
        TActionBar menu;
        menu.kind = TActionBarKind::MenuBar;
        menu.items = {TActionBarItem::submenuItem(QStringLiteral("&Test"),
                                                  {TActionBarItem::commandItem(QStringLiteral("Ping"))})};
        TActionBar tools;
        tools.kind = TActionBarKind::ToolBar;
        tools.items = {TActionBarItem::commandItem(QStringLiteral("Ping"))};
        alone.setBars({menu, tools});
        alone.attach(menuBar, toolBar);
        // Changed directly on the options, so it takes effect with the rebuild that follows.
        alone.options().showTips = false;
        alone.rebuild();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QWidget *button = toolBar->widgetForAction(alone.toolBarProxy(QStringLiteral("Ping")));
        QVERIFY(button);
        const QPoint inside = button->rect().center();
        QHelpEvent tip(QEvent::ToolTip, inside, button->mapToGlobal(inside));
        QCoreApplication::sendEvent(button, &tip);
        QVERIFY(!QToolTip::isVisible());

        alone.toolBarProxy(QStringLiteral("Ping"))->trigger();
        menuBar->actions().at(0)->menu()->actions().at(0)->trigger();
        // One use came from the toolbar and one from the menu; both count under the command's
        // name, which gives 2.
        QCOMPARE(alone.recentlyUsed().usage().value(QStringLiteral("Ping")), 2);
    }

    void recentlyUsedEntriesComeFirst()
    {
        manager()->options().recentlyUsedFirst = true;
        // Without the delay the short menu stays short until the test expands it, so the list of
        // visible entries does not depend on time.
        manager()->options().fullMenusAfterDelay = false;
        manager()->rebuild();
        TRecentlyUsed *recent = &manager()->recentlyUsed();
        QMenu *options = m_window->MainMenu->actions().at(4)->menu();
        recent->setUsage({});
        // prepare tells whether it shortened the menu. With no uses there would be nothing left to
        // show first, so it returns false.
        QVERIFY(!recent->prepare(options)); // nothing used yet: the full menu
        options->actions().at(0)->trigger(); // Always on Top, from its menu entry
        QCOMPARE(recent->usage().value(QStringLiteral("AlwaysOnTop")), 1);
        QVERIFY(recent->prepare(options));
        QStringList shown;
        for (QAction *a : options->actions()) {
            if (a->isVisible() && !a->isSeparator())
                shown << a->objectName();
        }
        // Preferences has not been used, so it is hidden, and an entry that brings back the full
        // menu stands at the end.
        QCOMPARE(shown, (QStringList{QStringLiteral("AlwaysOnTop"), QStringLiteral("quorvaneExpandMenu")}));
        TRecentlyUsed::expand(options);
        shown.clear();
        for (QAction *a : options->actions()) {
            if (a->isVisible() && !a->isSeparator())
                shown << a->objectName();
        }
        // Expanding shows the unused entry again and takes the extra one away.
        QCOMPARE(shown, (QStringList{QStringLiteral("AlwaysOnTop"), QStringLiteral("Preferences")}));
    }

    void layoutFileRejectsWhatIsNotALayout_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("layout");
        QTest::newRow("other format") << QByteArray(R"({"format":"x","version":1,"bars":[]})");
        QTest::newRow("newer version") << QByteArray(R"({"format":"Quorvane layout","version":2,"bars":[]})");
        // Both bars are well formed, but their order is not the one the reader is given in the
        // test: menu bar first, then toolbar.
        QTest::newRow("bars swapped")
            << QByteArray(R"({"format":"Quorvane layout","version":1,"bars":[{"kind":"toolbar","captionOptions":"none","items":[]},{"kind":"menu","captionOptions":"none","items":[]}]})");
        QTest::newRow("empty item")
            << QByteArray(R"({"format":"Quorvane layout","version":1,"bars":[{"kind":"menu","captionOptions":"none","items":[{}]},{"kind":"toolbar","captionOptions":"none","items":[]}]})");
        // An item is either a command or a menu with entries. One that has both is refused, even
        // though its list of entries is empty.
        QTest::newRow("command with entries")
            << QByteArray(R"({"format":"Quorvane layout","version":1,"bars":[{"kind":"menu","captionOptions":"none","items":[{"command":"Open","items":[]}]},{"kind":"toolbar","captionOptions":"none","items":[]}]})");
    }
    void layoutFileRejectsWhatIsNotALayout()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!LayoutFile::fromJson(text, {TActionBarKind::MenuBar, TActionBarKind::ToolBar}));
    }

    void layoutFileRoundTrip()
    {
        // The three parts are the bars, the options and the usage counts. The lines below change
        // several values from what they were, so that a field lost on the way would show.
        LayoutFile::Layout layout{manager()->defaultBars(), {}, {{QStringLiteral("Play"), 3}}};
        layout.bars[1].visible = false;
        layout.bars[1].captionOptions = TCaptionOptions::Selective;
        layout.bars[1].items[3].showCaption = true;
        layout.options.largeIcons = true;
        layout.options.menuAnimation = TMenuAnimation::Fade;
        const auto back = LayoutFile::fromJson(LayoutFile::toJson(layout), {TActionBarKind::MenuBar, TActionBarKind::ToolBar});
        QVERIFY(back);
        QCOMPARE(saved(back->bars), saved(layout.bars));
        QCOMPARE(back->options, layout.options);
        QCOMPARE(back->usage, layout.usage);
        // Checked directly and not through saved: that compares texts made by toJson, so a limit
        // toJson left out would be missing from both sides and go unnoticed.
        QCOMPARE(back->bars[0].items[0].changesAllowed, TChangesAllowed::none());
        QCOMPARE(back->bars[0].items[4].items[2].changesAllowed, TChangesAllowed::moveOnly());
    }

    void screenshot()
    {
        m_dialog->resize(m_dialog->sizeHint());
        const QString path = QDir(m_config.path()).filePath(QStringLiteral("customize.png"));
        QVERIFY(m_dialog->grab().save(path));
        // The picture above goes away with the temporary folder. With this variable set, one
        // picture per tab is kept in the named folder, from customize0.png on.
        if (qEnvironmentVariableIsSet("QUORVANE_SCREENSHOT_DIR")) {
            auto *tabs = m_dialog->findChild<QTabWidget *>();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                m_dialog->grab().save(qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR") + QStringLiteral("/customize%1.png").arg(i));
            }
        }
    }

    // In German the dialog lists the bars, and the file dialogs their filters, in German; the layout keeps
    // the captions it saves untranslated.
    void germanBarNamesAndFileFilters()
    {
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany));
        // Runs on the way out even when a check fails and returns early, so that the other tests
        // find the English texts they compare with.
        auto english = qScopeGuard([] { installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English)); });
        // A second window, built after the translation is installed; the one from init already has
        // its English texts.
        TQuorvaneMain window;
        window.show();
        QVERIFY(window.CustomizeActionBars1->execute());
        auto *dialog = window.findChild<TCustomizeDlg *>();
        QVERIFY(dialog);
        auto *bars = dialog->findChild<QListWidget *>(QStringLiteral("BarList"));
        QVERIFY(bars);
        QStringList listed;
        for (int i = 0; i < bars->count(); ++i)
            listed << bars->item(i)->text();
        QCOMPARE(listed, (QStringList{QStringLiteral("Hauptmenü"), QStringLiteral("Werkzeugleiste")}));
        auto *arranged = dialog->findChild<QComboBox *>(QStringLiteral("ArrangedBar"));
        QVERIFY(arranged);
        QCOMPARE(arranged->itemText(0), QStringLiteral("Hauptmenü"));
        // The list above shows a translated name, but the layout itself keeps the English caption,
        // so a saved layout does not depend on the language it was saved in.
        QCOMPARE(window.ActionManager->bars()[0].caption, QStringLiteral("Main Menu"));
        QCOMPARE(TFileDialog::filters(),
                 (QStringList{QStringLiteral("Ogg-Vorbis-Dateien (*.ogg)"), QStringLiteral("Ogg-Media-Dateien (*.ogm)"),
                              QStringLiteral("Ogg-Opus-Dateien (*.opus)"), QStringLiteral("Ogg-Audio-Dateien (*.oga)"),
                              QStringLiteral("Ogg-Video-Dateien (*.ogv)"),
                              QStringLiteral("Alle unterstützten Dateien (*.ogm *.ogg *.opus *.oga *.ogv *.ogx)"),
                              QStringLiteral("Alle Dateien (*)")}));
        dialog->close();
    }
};

QTEST_MAIN(TestCustomize)
#include "tst_customize.moc"
