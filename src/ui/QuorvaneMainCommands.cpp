// The main window's commands, as one table: a row gives a command's member, its list, name, texts, key,
// image, handlers and its places in the default menus and toolbar. The commands, the lists' entries, the
// window's lookups and the default layout are all made from it.
#include "ui/QuorvaneMain.h"

#include "ui/commands/ActionBars.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/WaveformView.h"

#include <QIcon>
#include <QKeySequence>
#include <QMap>

#include <type_traits>

// A row holds pointers to members and plain functions, never an object, so one constant table
// serves the class and each use supplies the window. It is an aggregate whose defaults stand for
// whatever a row leaves out. Designated initializers must follow the order of declaration, so
// moving a field here means reordering it in the rows that name it.
struct TQuorvaneMain::CommandRow {
    // The menus of the default menu bar (createDefaultLayout gives their order and captions).
    enum Menu { NoMenu, FileMenu, EditMenu, GoMenu, PlaybackMenu, OptionsMenu, HelpMenu };
    // What the customization dialog may change on an item of a default bar (TChangesAllowed).
    enum Changes { AllChanges, MoveOnly, NoChanges };

    // Where createCommands stores the command it makes. commands() and findCommand() read the same
    // member back, so what they return depends on createCommands having run.
    TCommand *TQuorvaneMain::*member;
    // Names the window's list pointer rather than a list, since the table exists apart from any
    // window. It is followed only in createCommands, after the lists have been made.
    TActionList *TQuorvaneMain::*list; // null: held by the action manager itself
    // The key that ties the parts together: the command is created with it, the default bars refer
    // to the command by it, and findCommand() compares against it. It must be unique, because a
    // lookup stops at the first match.
    const char *name;
    const char *category = nullptr; // this and the other texts untranslated, in the window's context
    const char *caption = nullptr;
    const char *hint = nullptr; // "short|long", or one text for both
    int shortcut = 0;           // a QKeyCombination, combined; 0: none
    // An index into imageFiles. The default -1 is out of range there and so gives an empty icon.
    int image = -1;
    bool autoCheck = false;
    // A plain function pointer, so handlers of other shapes need an adapter: call<> wraps a member
    // function without arguments, and the small functions below cover the commands that take more
    // than one step.
    void (*execute)(TQuorvaneMain &) = nullptr;
    void (*update)(TQuorvaneMain &, TCommand &) = nullptr; // null: the command keeps its state
    // Places on the default bars. A position counts from 1 with the separators: a position that no
    // command takes is a separator. A bar's caption for the command replaces its own there.
    Menu menu = NoMenu;
    // Must be above 0 when a menu is set, and unique within that menu. Rows need not stand in this
    // order: RemoveSelection, at 21, is listed before SaveSegmentsAsOneFile, at 20, yet comes
    // after it in the menu.
    int menuAt = 0;
    const char *menuCaption = nullptr;
    Changes menuChanges = AllChanges;
    // Counted apart from menuAt, so a command can have one place, both or neither. GotoStart is
    // first in the Go menu and seventh on the toolbar; EachChannel is on neither by default.
    int toolBarAt = 0; // 0: not on the toolbar
    const char *toolBarCaption = nullptr;
};

namespace {
// The handler is a template argument, not a stored value, so each instantiation is an ordinary
// function whose address fits the execute field. call<&TQuorvaneMain::PlayExecute> is thus a void
// function of the window alone.
template <void (TQuorvaneMain::*Handler)()>
void call(TQuorvaneMain &window)
{
    (window.*Handler)();
}

// The same adapter for the update field. The command is dropped because these handlers take no
// argument, so they have to find their command through the window.
template <void (TQuorvaneMain::*Handler)()>
void callRule(TQuorvaneMain &window, TCommand &)
{
    (window.*Handler)();
}

// A rule of the editing state that says whether the command is enabled.
template <auto Rule>
void enabledBy(TQuorvaneMain &window, TCommand &command)
{
    // A rule may be an ordinary member of the editing state or a static one. The address of a
    // static member is a plain function pointer, which cannot be applied to an object with .*, so
    // the choice is made at compile time and only the matching branch is instantiated. Either way
    // the result must convert to the argument of setEnabled.
    if constexpr (std::is_member_function_pointer_v<decltype(Rule)>)
        command.setEnabled((window.State.*Rule)());
    else
        command.setEnabled(Rule());
}

// The file commands show their dialog first and run their handler only when the user accepts it.
void openWithDialog(TQuorvaneMain &window)
{
    // Does not return until the dialog is done. On cancel nothing further is called, so
    // OpenExecute can count on an accepted dialog when it is reached from here.
    if (window.OpenDialog->Execute())
        window.OpenExecute();
}

// Used directly as the row's handler, since call<> can run only a single member function.
void saveAsWithDialog(TQuorvaneMain &window)
{
    // Runs before the dialog is shown, and therefore also when the user then cancels. Anything
    // that must happen only on acceptance belongs in SaveAsExecute.
    window.SaveAsBeforeExecute();
    if (window.SaveDialog->Execute())
        window.SaveAsExecute();
}

// The zoom commands are enabled while the waveform can go that way.
void canZoomIn(TQuorvaneMain &window, TCommand &command)
{
    command.setEnabled(window.Waveform->canZoomIn());
}

// Serves ZoomWholeFile as well as ZoomOut: going to the whole file is a way of zooming out, so
// both commands are enabled and disabled together.
void canZoomOut(TQuorvaneMain &window, TCommand &command)
{
    command.setEnabled(window.Waveform->canZoomOut());
}

// Named because the text is used twice, as the row's first hint and by the update function, which
// passes it on at each update. The translation context is spelled out because this is outside the
// class, where QT_TR_NOOP has none to take; it must match the one text() looks in.
constexpr const char *SaveSegmentsHint
    = QT_TRANSLATE_NOOP("TQuorvaneMain", "Save segments as one file|Saves the segments, in order, as one chained file, each with its own headers");
constexpr const char *RemoveSelectionHint
    = QT_TRANSLATE_NOOP("TQuorvaneMain", "Remove selection|Saves everything but the selection as one chained file");

// Binds the hint to the window's rule, which needs it besides the command. The text goes over as
// the untranslated source, not as the translated hint that createCommands set.
void saveSegmentsUpdate(TQuorvaneMain &window, TCommand &command)
{
    window.SaveSegmentsAsOneFileUpdate(command, SaveSegmentsHint);
}

// The selection is tested anew at each update and handed over as the condition for this command,
// next to the hint, so JoinCommandUpdate itself needs no knowledge of which command it is dealing
// with.
void removeSelectionUpdate(TQuorvaneMain &window, TCommand &command)
{
    window.JoinCommandUpdate(command, RemoveSelectionHint, window.State.HasValidSelection());
}

// Shared by DeleteSegment, MoveSegmentUp and MoveSegmentDown. The command is passed along because
// it is the only thing that tells the three apart.
void segmentRow(TQuorvaneMain &window, TCommand &command)
{
    window.SegmentRowUpdate(command);
}

// QWidget::close returns a bool, so it does not fit call<>, which takes members returning void.
// Closing goes through the window's close event, which may still refuse it; the result is ignored
// here.
void closeWindow(TQuorvaneMain &window)
{
    window.close();
}

// Packs modifiers and key into the int that the row stores and QKeySequence accepts. A bare key
// converts to a QKeyCombination by itself, so key(Qt::Key_A) works too. Ctrl+Z, for example, is
// 0x04000000 for the modifier plus 0x5A for the key, giving 0x0400005A.
constexpr int key(QKeyCombination combination)
{
    return combination.toCombined();
}

// Translates at the moment of the call, so a translator has to be installed before createCommands
// and createDefaultLayout run for its texts to appear. Null gives a null string without a lookup,
// which is how a row leaves a text out.
QString text(const char *source)
{
    return source ? TQuorvaneMain::tr(source) : QString();
}

// The 13 images of the window, by index.
const char *const imageFiles[] = {
    "goto-start", "goto-end", "play", "stop", "mark-start", "mark-end", "save",
    "step-forward", "step-back", "close", "open", "exit", "preferences",
    "play-pause", "play-selection", "preview-start", "preview-end", "undo", "redo", "goto-time",
};

// Index 19, for example, gives ":/icons/goto-time.svg". The order of imageFiles is therefore part
// of the table: inserting a name in the middle shifts the image of each row with a higher index,
// while appending one is harmless.
QIcon image(int index)
{
    // Takes in the default -1 as well as an index past the end, so a row without an image needs no
    // special case in createCommands.
    if (index < 0 || index >= int(std::size(imageFiles)))
        return {};
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(imageFiles[index])));
}

// A default bar's items from the positions its commands take.
QList<TActionBarItem> itemsAt(const QMap<int, TActionBarItem> &placed)
{
    // The Playback menu takes positions 1, 2, 3, 5, 6 and 7, so it becomes seven items with a
    // separator as the fourth. Two free positions in a row would give two separators in a row.
    QList<TActionBarItem> items;
    // QMap keeps its keys sorted, so the last key is the highest position taken. Stopping there
    // means that a bar never ends in a separator. With nothing placed the bound is 0, the loop
    // does not run and the list stays empty.
    const int last = placed.isEmpty() ? 0 : placed.lastKey();
    for (int at = 1; at <= last; ++at)
        items.append(placed.value(at, TActionBarItem::separatorItem()));
    return items;
}
} // namespace

// A member of the class, so that QT_TR_NOOP in the rows marks the texts in the window's context,
// the one text() translates them in. The span refers to a static array and stays valid for the
// rest of the program.
std::span<const TQuorvaneMain::CommandRow> TQuorvaneMain::commandTable()
{
    using T = TQuorvaneMain;
    using R = CommandRow;
    using S = TEditState;
    // Built once, on the first call, and the same for later ones. The order of the rows is the
    // order in which commands are created, added to their lists and returned by commands(); it has
    // no effect on the menus or toolbar, which go by position. Shortcuts must differ between rows,
    // since the actions are added to the same window and Qt triggers none of them when a key is
    // ambiguous. Z is an example: alone, with Ctrl and with Shift it belongs to three commands.
    static const CommandRow rows[] = {
        // Media commands: the list-level rule OggActionListUpdate runs before each one's own.
        {.member = &T::GotoStart, .list = &T::OggActionList, .name = "GotoStart",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("&Start"), .hint = QT_TR_NOOP("Go to beginning"),
         .shortcut = key(Qt::Key_A), .image = 0,
         .execute = call<&T::GotoStartExecute>, .update = enabledBy<&S::GotoStartUpdate>,
         .menu = R::GoMenu, .menuAt = 1, .toolBarAt = 7, .toolBarCaption = QT_TR_NOOP("Sta&rt")},
        {.member = &T::GotoEnd, .list = &T::OggActionList, .name = "GotoEnd",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("&End"), .hint = QT_TR_NOOP("Go to end"),
         .shortcut = key(Qt::Key_S), .image = 1,
         .execute = call<&T::GotoEndExecute>, .update = enabledBy<&S::GotoEndUpdate>,
         .menu = R::GoMenu, .menuAt = 2, .toolBarAt = 10, .toolBarCaption = QT_TR_NOOP("En&d")},
        {.member = &T::Play, .list = &T::OggActionList, .name = "Play",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("&Play"), .hint = QT_TR_NOOP("Play|Play file"),
         .shortcut = key(Qt::Key_W), .image = 2,
         .execute = call<&T::PlayExecute>, .update = enabledBy<&S::PlayUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 1, .toolBarAt = 4, .toolBarCaption = QT_TR_NOOP("Pla&y")},
        {.member = &T::Stop, .list = &T::OggActionList, .name = "Stop",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("&Stop"), .hint = QT_TR_NOOP("Stop|Stop playback"),
         .shortcut = key(Qt::Key_Q), .image = 3,
         .execute = call<&T::StopExecute>, .update = enabledBy<&S::StopUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 2, .toolBarAt = 5, .toolBarCaption = QT_TR_NOOP("S&top")},
        {.member = &T::MarkStart, .list = &T::OggActionList, .name = "MarkStart",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Mark &Start"),
         .hint = QT_TR_NOOP("Mark selection start"), .shortcut = key(Qt::CTRL | Qt::Key_Z), .image = 4,
         .execute = call<&T::MarkStartExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 1, .toolBarAt = 12},
        {.member = &T::MarkEnd, .list = &T::OggActionList, .name = "MarkEnd",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Mark &End"),
         .hint = QT_TR_NOOP("Mark selection end"), .shortcut = key(Qt::CTRL | Qt::Key_X), .image = 5,
         .execute = call<&T::MarkEndExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 2, .toolBarAt = 13},
        {.member = &T::GotoNext, .list = &T::OggActionList, .name = "GotoNext",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("&Next"), .hint = QT_TR_NOOP("Next|Step forward"),
         .shortcut = key(Qt::Key_X), .image = 7,
         .execute = call<&T::GotoNextExecute>, .update = enabledBy<&S::GotoEndUpdate>,
         .menu = R::GoMenu, .menuAt = 6, .toolBarAt = 9},
        {.member = &T::GotoPrev, .list = &T::OggActionList, .name = "GotoPrev",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("&Previous"), .hint = QT_TR_NOOP("Previous|Step back"),
         .shortcut = key(Qt::Key_Z), .image = 8,
         .execute = call<&T::GotoPrevExecute>, .update = enabledBy<&S::GotoStartUpdate>,
         .menu = R::GoMenu, .menuAt = 5, .toolBarAt = 8},
        {.member = &T::GotoMarkStart, .list = &T::OggActionList, .name = "GotoMarkStart",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("Se&lection Start"),
         .hint = QT_TR_NOOP("Go to selection start"), .shortcut = key(Qt::SHIFT | Qt::Key_Z), .image = 4,
         .execute = call<&T::GotoMarkStartExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::GoMenu, .menuAt = 3},
        {.member = &T::GotoMarkEnd, .list = &T::OggActionList, .name = "GotoMarkEnd",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("Selec&tion End"),
         .hint = QT_TR_NOOP("Go to selection end"), .shortcut = key(Qt::SHIFT | Qt::Key_X), .image = 5,
         .execute = call<&T::GotoMarkEndExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::GoMenu, .menuAt = 4},
        {.member = &T::PlayPause, .list = &T::OggActionList, .name = "PlayPause",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("Play/P&ause"),
         .hint = QT_TR_NOOP("Play/Pause|Play, or pause while playing"), .shortcut = key(Qt::Key_Space),
         .image = 13, .execute = call<&T::PlayPauseExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 3},
        {.member = &T::PlaySelection, .list = &T::OggActionList, .name = "PlaySelection",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("Play Se&lection"),
         .hint = QT_TR_NOOP("Play selection|Play from the start mark and stop at the end mark"),
         .shortcut = key(Qt::SHIFT | Qt::Key_W), .image = 14,
         .execute = call<&T::PlaySelectionExecute>, .update = enabledBy<&S::PlaySelectionUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 5},
        {.member = &T::PreviewStart, .list = &T::OggActionList, .name = "PreviewStart",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("Preview S&tart"),
         .hint = QT_TR_NOOP("Preview start|Play the first two seconds of the selection"),
         .shortcut = key(Qt::SHIFT | Qt::Key_A), .image = 15,
         .execute = call<&T::PreviewStartExecute>, .update = enabledBy<&S::PlaySelectionUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 6},
        {.member = &T::PreviewEnd, .list = &T::OggActionList, .name = "PreviewEnd",
         .category = QT_TR_NOOP("Playback"), .caption = QT_TR_NOOP("Preview &End"),
         .hint = QT_TR_NOOP("Preview end|Play the last two seconds of the selection"),
         .shortcut = key(Qt::SHIFT | Qt::Key_S), .image = 16,
         .execute = call<&T::PreviewEndExecute>, .update = enabledBy<&S::PlaySelectionUpdate>,
         .menu = R::PlaybackMenu, .menuAt = 7},
        {.member = &T::GotoTime, .list = &T::OggActionList, .name = "GotoTime",
         .category = QT_TR_NOOP("Go"), .caption = QT_TR_NOOP("&Go to Time..."),
         .hint = QT_TR_NOOP("Go to time|Go to a time typed in"), .shortcut = key(Qt::CTRL | Qt::Key_G),
         .image = 19, .execute = call<&T::GotoTimeExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::GoMenu, .menuAt = 8},
        {.member = &T::TypeSelStart, .list = &T::OggActionList, .name = "TypeSelStart",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Type Start Time"),
         .hint = QT_TR_NOOP("Type start time|Type the time of the selection start"), .shortcut = key(Qt::Key_F2),
         .execute = call<&T::TypeSelStartExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 7},
        {.member = &T::TypeSelEnd, .list = &T::OggActionList, .name = "TypeSelEnd",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Type E&nd Time"),
         .hint = QT_TR_NOOP("Type end time|Type the time of the selection end"),
         .shortcut = key(Qt::SHIFT | Qt::Key_F2),
         .execute = call<&T::TypeSelEndExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 8},
        {.member = &T::RemoveSelection, .list = &T::OggActionList, .name = "RemoveSelection",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Re&move Selection..."), .hint = RemoveSelectionHint,
         .execute = call<&T::RemoveSelectionExecute>, .update = removeSelectionUpdate,
         .menu = R::EditMenu, .menuAt = 21},
        {.member = &T::SaveSegmentsAsOneFile, .list = &T::OggActionList, .name = "SaveSegmentsAsOneFile",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Save Segments as &One File..."),
         .hint = SaveSegmentsHint, .execute = call<&T::SaveSegmentsAsOneFileExecute>, .update = saveSegmentsUpdate,
         .menu = R::EditMenu, .menuAt = 20},
        {.member = &T::Undo, .list = &T::OggActionList, .name = "Undo",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Undo"),
         .hint = QT_TR_NOOP("Undo|Undo the last change of the selection"),
         .shortcut = key(Qt::ALT | Qt::Key_Backspace), .image = 17,
         .execute = call<&T::UndoExecute>, .update = enabledBy<&S::UndoMarksUpdate>,
         .menu = R::EditMenu, .menuAt = 4},
        {.member = &T::Redo, .list = &T::OggActionList, .name = "Redo",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Redo"),
         .hint = QT_TR_NOOP("Redo|Redo the change of the selection last undone"),
         .shortcut = key(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace), .image = 18,
         .execute = call<&T::RedoExecute>, .update = enabledBy<&S::RedoMarksUpdate>,
         .menu = R::EditMenu, .menuAt = 5},
        {.member = &T::ZoomIn, .list = &T::OggActionList, .name = "ZoomIn",
         .category = QT_TR_NOOP("View"), .caption = QT_TR_NOOP("Zoom &In"),
         .hint = QT_TR_NOOP("Zoom in|Show less of the sound, around the position"), .shortcut = key(Qt::Key_Plus),
         .execute = call<&T::ZoomInExecute>, .update = canZoomIn,
         .menu = R::GoMenu, .menuAt = 10},
        {.member = &T::ZoomOut, .list = &T::OggActionList, .name = "ZoomOut",
         .category = QT_TR_NOOP("View"), .caption = QT_TR_NOOP("Zoom &Out"),
         .hint = QT_TR_NOOP("Zoom out|Show more of the sound, around the position"), .shortcut = key(Qt::Key_Minus),
         .execute = call<&T::ZoomOutExecute>, .update = canZoomOut,
         .menu = R::GoMenu, .menuAt = 11},
        {.member = &T::ZoomWholeFile, .list = &T::OggActionList, .name = "ZoomWholeFile",
         .category = QT_TR_NOOP("View"), .caption = QT_TR_NOOP("&Whole File"),
         .hint = QT_TR_NOOP("Whole file|Show the sound of the whole file"), .shortcut = key(Qt::Key_0),
         .execute = call<&T::ZoomWholeFileExecute>, .update = canZoomOut,
         .menu = R::GoMenu, .menuAt = 12},
        {.member = &T::EachChannel, .list = &T::OggActionList, .name = "EachChannel",
         .category = QT_TR_NOOP("View"), .caption = QT_TR_NOOP("Each &Channel"),
         .hint = QT_TR_NOOP("Each channel|Show each channel of the sound on its own, not mixed"),
         .autoCheck = true, .execute = call<&T::EachChannelExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>},
        {.member = &T::AddSelection, .list = &T::OggActionList, .name = "AddSelection",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Add Selection"),
         .hint = QT_TR_NOOP("Add selection|Add the selection to the segment list"), .shortcut = key(Qt::Key_Insert),
         .execute = call<&T::AddSelectionExecute>, .update = callRule<&T::AddSelectionUpdate>,
         .menu = R::EditMenu, .menuAt = 10},
        {.member = &T::DeleteSegment, .list = &T::OggActionList, .name = "DeleteSegment",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Delete Segment"),
         .hint = QT_TR_NOOP("Delete segment|Delete the chosen segments from the list"), .shortcut = key(Qt::Key_Delete),
         .execute = call<&T::DeleteSegmentExecute>, .update = segmentRow,
         .menu = R::EditMenu, .menuAt = 11},
        {.member = &T::MoveSegmentUp, .list = &T::OggActionList, .name = "MoveSegmentUp",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Move Segment U&p"),
         .hint = QT_TR_NOOP("Move segment up|Move the chosen segment up the list"),
         .shortcut = key(Qt::ALT | Qt::Key_Up),
         .execute = call<&T::MoveSegmentUpExecute>, .update = segmentRow,
         .menu = R::EditMenu, .menuAt = 12},
        {.member = &T::MoveSegmentDown, .list = &T::OggActionList, .name = "MoveSegmentDown",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Move Segment Do&wn"),
         .hint = QT_TR_NOOP("Move segment down|Move the chosen segment down the list"),
         .shortcut = key(Qt::ALT | Qt::Key_Down),
         .execute = call<&T::MoveSegmentDownExecute>, .update = segmentRow,
         .menu = R::EditMenu, .menuAt = 13},
        {.member = &T::SplitHere, .list = &T::OggActionList, .name = "SplitHere",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Sp&lit Here"),
         .hint = QT_TR_NOOP("Split here|Split the file, or the segment under the position, at the position"),
         .shortcut = key(Qt::CTRL | Qt::Key_T),
         .execute = call<&T::SplitHereExecute>, .update = callRule<&T::SplitHereUpdate>,
         .menu = R::EditMenu, .menuAt = 15},
        {.member = &T::SplitByCue, .list = &T::OggActionList, .name = "SplitByCue",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Split by Cue S&heet..."),
         .hint = QT_TR_NOOP("Split by cue sheet|Split into the tracks of a cue sheet"),
         .execute = call<&T::SplitByCueExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 16},
        {.member = &T::SplitByChapters, .list = &T::OggActionList, .name = "SplitByChapters",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("Split by &Chapters"),
         .hint = QT_TR_NOOP("Split by chapters|Split into the chapters that the file's comments name"),
         .execute = call<&T::SplitByChaptersExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 17},
        {.member = &T::FindSilences, .list = &T::OggActionList, .name = "FindSilences",
         .category = QT_TR_NOOP("Edit"), .caption = QT_TR_NOOP("&Find Silences..."),
         .hint = QT_TR_NOOP("Find silences|Split into the sound between silences"),
         .execute = call<&T::FindSilencesExecute>, .update = enabledBy<&S::AlwaysEnabledUpdate>,
         .menu = R::EditMenu, .menuAt = 18},

        // File commands. SaveAs has no rule of its own: the idle refresh enables it.
        {.member = &T::Open, .list = &T::FileActionList, .name = "Open",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("&Open..."),
         .hint = QT_TR_NOOP("Open|Opens an existing file"), .shortcut = key(Qt::CTRL | Qt::Key_O), .image = 10,
         .execute = openWithDialog,
         .menu = R::FileMenu, .menuAt = 1, .toolBarAt = 1},
        {.member = &T::OpenRecent, .list = &T::FileActionList, .name = "OpenRecent",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("Open &Recent"),
         .hint = QT_TR_NOOP("Open Recent|Opens a recently used file"),
         .execute = call<&T::OpenRecentExecute>, .update = callRule<&T::OpenRecentUpdate>,
         .menu = R::FileMenu, .menuAt = 2},
        {.member = &T::SaveAs, .list = &T::FileActionList, .name = "SaveAs",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("&Save As..."),
         .hint = QT_TR_NOOP("Save As|Saves selection with a new name"), .shortcut = key(Qt::CTRL | Qt::Key_S),
         .image = 6, .execute = saveAsWithDialog,
         .menu = R::FileMenu, .menuAt = 3, .toolBarAt = 2, .toolBarCaption = QT_TR_NOOP("S&ave As...")},
        {.member = &T::SaveAll, .list = &T::FileActionList, .name = "SaveAll",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("Save A&ll..."),
         .hint = QT_TR_NOOP("Save all|Saves each segment of the list to its own file"),
         .shortcut = key(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         .execute = call<&T::SaveAllExecute>, .update = callRule<&T::SaveAllUpdate>,
         .menu = R::FileMenu, .menuAt = 4},
        {.member = &T::Close, .list = &T::FileActionList, .name = "Close",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("&Close"),
         .hint = QT_TR_NOOP("Close|Closes opened file"), .shortcut = key(Qt::CTRL | Qt::Key_K), .image = 9,
         .execute = call<&T::CloseExecute>, .update = enabledBy<&S::CloseUpdate>,
         .menu = R::FileMenu, .menuAt = 5},
        {.member = &T::FileExit, .list = &T::FileActionList, .name = "FileExit",
         .category = QT_TR_NOOP("File"), .caption = QT_TR_NOOP("&Exit"),
         .hint = QT_TR_NOOP("Exit|Quits the application"), .image = 11, .execute = closeWindow,
         .menu = R::FileMenu, .menuAt = 7},

        // Commands held by the action manager.
        {.member = &T::AlwaysOnTop, .list = nullptr, .name = "AlwaysOnTop",
         .category = QT_TR_NOOP("Options"), .caption = QT_TR_NOOP("Always on &Top"),
         .hint = QT_TR_NOOP("Keeps window always on top"),
         .autoCheck = true, .execute = call<&T::AlwaysOnTopExecute>,
         .menu = R::OptionsMenu, .menuAt = 1},
        {.member = &T::Preferences, .list = nullptr, .name = "Preferences",
         .category = QT_TR_NOOP("Options"), .caption = QT_TR_NOOP("&Preferences..."),
         .hint = QT_TR_NOOP("Configure program options"), .shortcut = key(Qt::CTRL | Qt::Key_P), .image = 12,
         .execute = call<&T::Configuracin1Click>,
         .menu = R::OptionsMenu, .menuAt = 3, .menuChanges = R::MoveOnly},
        {.member = &T::About, .list = nullptr, .name = "About",
         .category = QT_TR_NOOP("Help"), .caption = QT_TR_NOOP("About"),
         .hint = QT_TR_NOOP("Shows program information"), .execute = call<&T::AboutExecute>,
         .menu = R::HelpMenu, .menuAt = 1, .menuCaption = QT_TR_NOOP("&About")},
        {.member = &T::CustomizeActionBars1, .list = nullptr, .name = "CustomizeActionBars1",
         .category = QT_TR_NOOP("Options"), .caption = QT_TR_NOOP("&Customize..."),
         .hint = QT_TR_NOOP("Customize toolbar and menu items"),
         .execute = call<&T::CustomizeActionBars1Execute>},
        {.member = &T::AllowResize, .list = nullptr, .name = "AllowResize",
         .category = QT_TR_NOOP("Options"), .caption = QT_TR_NOOP("Allow &Resize"),
         .hint = QT_TR_NOOP("Makes window full resizable"),
         .autoCheck = true, .execute = call<&T::AllowResizeExecute>, .update = callRule<&T::AllowResizeUpdate>},

        // The window's own command: its rule is the idle refresh.
        {.member = &T::DummyUpdateAction, .list = &T::DummyActionList, .name = "DummyUpdateAction",
         .execute = call<&T::UpdateDummyActionExecute>, .update = callRule<&T::UpdateDummyActionUpdate>},
    };
    // The span takes its length from the array, so adding or removing a row needs no count to be
    // kept in step.
    return rows;
}

// Needs ActionManager to exist already, because commands without a list are created under it and
// added to it. Meant to run once per window: a second run would make new lists and commands and
// point the members at those.
void TQuorvaneMain::createCommands()
{
    // The lists come first because the loop reads them through row.list.
    OggActionList = new TActionList(QStringLiteral("OggActionList"), tr("Media Actions"), this);
    FileActionList = new TActionList(QStringLiteral("FileActionList"), tr("File Actions"), this);
    DummyActionList = new TActionList(QStringLiteral("DummyActionList"), QString(), this);
    // The list-level rule's result is passed back to the list. The other two lists get no such
    // rule, so their commands depend on the update function in their own row alone.
    OggActionList->setOnUpdate([this](TCommand &command) { return OggActionListUpdate(command); });

    for (const CommandRow &row : commandTable()) {
        // A null pointer to member must not be applied to an object, so it is tested first. From
        // here on a null list means that the command belongs to the action manager.
        TActionList *list = row.list ? this->*row.list : nullptr;
        // The cast gives both branches of the conditional a common type; a list pointer and the
        // manager's pointer have none of their own.
        auto *command = new TCommand(QLatin1String(row.name), text(row.category),
                                     list ? static_cast<QObject *>(list) : ActionManager);
        command->setCaption(text(row.caption));
        command->setHint(text(row.hint));
        // A shortcut of 0 makes an empty key sequence, so rows without a key need no test.
        command->setShortcut(QKeySequence(row.shortcut));
        // The index goes along with the icon made from it. Without an image these are -1 and an
        // empty icon.
        command->setImage(row.image, image(row.image));
        command->setAutoCheck(row.autoCheck);
        // The function pointer is copied into the closure, which then depends only on the window
        // and not on the loop's row.
        if (row.execute)
            command->setOnExecute([this, execute = row.execute] { execute(*this); });
        // Without a rule no callback is set at all, so Open and AlwaysOnTop, for example, are not
        // changed from here.
        if (row.update)
            command->setOnUpdate([this, update = row.update](TCommand &c) { update(*this, c); });
        // Each command goes to exactly one holder. Those in the file and media lists reach the
        // manager later, when their list is added below.
        if (list)
            list->add(command);
        else
            ActionManager->addCommand(command);
        // The command's own action carries the shortcut; it works while this window is active. The
        // window's own command is on no bar and has no key.
        if (list != DummyActionList)
            addAction(command->action());
        // From here on the rest of the window, commands() and findCommand() can reach the command.
        this->*row.member = command;
    }

    // Done after the loop, so both lists are complete when handed over. DummyActionList is left
    // out, which keeps the window's own command away from the action manager.
    ActionManager->addList(FileActionList);
    ActionManager->addList(OggActionList);
}

// Works in two passes: the first sorts the table's commands into maps by position, the second
// turns each map into a finished bar. Items refer to commands by name, so no command pointer is
// needed here.
void TQuorvaneMain::createDefaultLayout()
{
    // The changes field applies to the menu's own entry in the menu bar. The commands inside
    // follow menuChanges of their rows: in the Options menu, which may itself only be moved,
    // Preferences is limited likewise while AlwaysOnTop keeps the default of all changes.
    struct DefaultMenu {
        CommandRow::Menu menu;
        const char *caption;
        CommandRow::Changes changes;
    };
    // The order here is the order in the menu bar; the values of the enum play no part in it. A
    // new menu needs an entry here as well as an enumerator, since rows that name a menu missing
    // from this array are collected but never placed.
    static const DefaultMenu menus[] = {
        {CommandRow::FileMenu, QT_TR_NOOP("&File"), CommandRow::NoChanges},
        {CommandRow::EditMenu, QT_TR_NOOP("&Edit"), CommandRow::AllChanges},
        {CommandRow::GoMenu, QT_TR_NOOP("&Go"), CommandRow::AllChanges},
        {CommandRow::PlaybackMenu, QT_TR_NOOP("&Playback"), CommandRow::AllChanges},
        {CommandRow::OptionsMenu, QT_TR_NOOP("&Options"), CommandRow::MoveOnly},
        {CommandRow::HelpMenu, QT_TR_NOOP("&Help"), CommandRow::NoChanges},
    };
    // Turns the table's plain enum into the value the bar items take. The switch has no default,
    // so a compiler can warn about a new enumerator that is not handled; until it is, that value
    // ends up at all(), like AllChanges.
    const auto allowed = [](CommandRow::Changes changes) {
        switch (changes) {
        case CommandRow::AllChanges:
            break;
        case CommandRow::MoveOnly:
            return TChangesAllowed::moveOnly();
        case CommandRow::NoChanges:
            return TChangesAllowed::none();
        }
        return TChangesAllowed::all();
    };

    // Keyed by int because the unscoped enum converts to it. The inner maps come into being with
    // the first command of their menu.
    QMap<int, QMap<int, TActionBarItem>> menuEntries; // by menu, then by position
    QMap<int, TActionBarItem> toolBarItems;           // by position
    for (const CommandRow &row : commandTable()) {
        const QString name = QLatin1String(row.name);
        if (row.menu != CommandRow::NoMenu) {
            // Checked in debug builds only. With assertions off, a later row with the same
            // position would replace the earlier one, and a command at position 0 would not show
            // up, as itemsAt starts counting at 1.
            Q_ASSERT(row.menuAt > 0 && !menuEntries[row.menu].contains(row.menuAt));
            // A row without menuCaption passes a null string, which leaves the command's own
            // caption in use. About has one: "&About" in the Help menu, plain "About" elsewhere.
            menuEntries[row.menu].insert(
                row.menuAt, TActionBarItem::commandItem(name, text(row.menuCaption), allowed(row.menuChanges)));
        }
        // Unlike menu items, toolbar items are made without a value for the allowed changes, since
        // a row has no field for it. Positions run up to 13 with 3, 6 and 11 free, so the toolbar
        // gets ten commands and three separators.
        if (row.toolBarAt > 0) {
            Q_ASSERT(!toolBarItems.contains(row.toolBarAt));
            toolBarItems.insert(row.toolBarAt, TActionBarItem::commandItem(name, text(row.toolBarCaption)));
        }
    }

    TActionBar menu;
    // The captions of the two bars are fixed strings, while those of the menus inside go through
    // tr().
    menu.caption = QStringLiteral("Main Menu");
    menu.kind = TActionBarKind::MenuBar;
    for (const DefaultMenu &entry : menus) {
        // value() returns an empty map for a menu that no row names, so such a menu would still
        // appear, with nothing in it.
        menu.items.append(TActionBarItem::submenuItem(tr(entry.caption), itemsAt(menuEntries.value(entry.menu)),
                                                      allowed(entry.changes)));
    }

    TActionBar tools;
    tools.caption = QStringLiteral("ToolBar");
    tools.kind = TActionBarKind::ToolBar;
    tools.captionOptions = TCaptionOptions::None;
    tools.items = itemsAt(toolBarItems);

    // The same two bars serve as the defaults and as the current layout, so the window starts out
    // uncustomized. Each call gets its own list, with the menu bar first.
    ActionManager->setDefaultBars({menu, tools});
    ActionManager->setBars({menu, tools});
}

// In table order and without exceptions, so DummyUpdateAction is included although it is on no bar
// and has no caption. Callers that show the result to the user have to allow for that.
QList<TCommand *> TQuorvaneMain::commands() const
{
    QList<TCommand *> all;
    for (const CommandRow &row : commandTable())
        all.append(this->*row.member);
    return all;
}

// The whole name must match, including case: "Play" finds Play and not PlayPause. The names are
// those of the table, not the translated captions.
TCommand *TQuorvaneMain::findCommand(const QString &name) const
{
    for (const CommandRow &row : commandTable()) {
        if (QLatin1String(row.name) == name)
            return this->*row.member;
    }
    // Reached for an unknown or empty name, so callers that take names from outside the table must
    // check for null.
    return nullptr;
}
