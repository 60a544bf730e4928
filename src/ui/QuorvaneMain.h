#pragma once

#include "core/EditState.h"
#include "cut/CutJob.h"
#include "cut/CutPreview.h"
#include "playback/PlaybackView.h"
#include "ui/commands/FileDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class PlaybackSession;
class QMenu;
class RecentFiles;
class SaveNotifier;
class QLabel;
class QLineEdit;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class SizeConstraints;
class TAbout;
class TActionList;
class TActionManager;
class TCommand;
class TCustomizeDlg;
class TExplorerDrop;
class TGotoTimeDlg;
class TProgress;
class TBatchProgress;
class TSegmentModel;
class TSegmentPanel;
class TSilenceDialog;
struct RecentSegment;
struct Segment;
class TQuorvaneOptions;
class TTrackBar;
class TVideoView;
class TViewArea;
class TWaveformView;
class ExcerptPreviewer;

// The main window: menu bar, trackbar, toolbar and a status bar of four panels (selection start,
// selection end, current position, hint). It owns the editing state and, through it, the playback
// graph of the open file; every user action is a TCommand run through the command model.
//
// The window refreshes its display whenever the UI thread's event queue runs empty
// (QAbstractEventDispatcher::aboutToBlock) and reads the playback position once a second while playing.
class TQuorvaneMain : public QMainWindow, public IPlaybackView {
    Q_OBJECT
public:
    explicit TQuorvaneMain(QWidget *parent = nullptr);
    ~TQuorvaneMain() override;

    // The editing state: graph, selection, cursor, preferences (State.Prefs).
    TEditState State;

    // Components, created with the window.
    QMenuBar *MainMenu = nullptr;
    // Above the trackbar: the picture of a file with video, and the waveform's place (ViewArea.h).
    TViewArea *ViewArea = nullptr;
    TVideoView *VideoView = nullptr;
    TWaveformView *Waveform = nullptr; // the sound of the file, above the trackbar
    TTrackBar *TrackBar = nullptr;
    QToolBar *ToolBar = nullptr;
    QStatusBar *StatusBar = nullptr;
    QTimer *Update = nullptr; // position timer: 1000 ms, running only while playing
    TActionManager *ActionManager = nullptr;
    TActionList *OggActionList = nullptr;
    TActionList *FileActionList = nullptr;
    TActionList *DummyActionList = nullptr;
    TExplorerDrop *ExplorerDrop1 = nullptr;
    std::unique_ptr<TFileDialog> OpenDialog; // the Open command's dialog; FileName is the file to open
    std::unique_ptr<TFileDialog> SaveDialog; // the Save As command's dialog

    // Commands. Media commands (OggActionList):
    TCommand *GotoStart = nullptr;
    TCommand *GotoEnd = nullptr;
    TCommand *Play = nullptr;
    TCommand *Stop = nullptr;
    TCommand *MarkStart = nullptr;
    TCommand *MarkEnd = nullptr;
    TCommand *GotoNext = nullptr;
    TCommand *GotoPrev = nullptr;
    TCommand *GotoMarkStart = nullptr;
    TCommand *GotoMarkEnd = nullptr;
    TCommand *PlayPause = nullptr;     // Space: Play while not playing, else Stop
    TCommand *PlaySelection = nullptr; // from the excerpt's start to the end mark
    TCommand *PreviewStart = nullptr;  // the excerpt's first two seconds
    TCommand *PreviewEnd = nullptr;    // its last two seconds, to the end mark
    TCommand *GotoTime = nullptr;      // Ctrl+G: a typed time
    TCommand *TypeSelStart = nullptr;  // F2: type the start mark into its read-out
    TCommand *TypeSelEnd = nullptr;    // Shift+F2: the same for the end mark
    TCommand *Undo = nullptr;          // the marks' last change
    TCommand *Redo = nullptr;
    TCommand *ZoomIn = nullptr;       // the waveform, around the position
    TCommand *ZoomOut = nullptr;
    TCommand *ZoomWholeFile = nullptr;
    TCommand *EachChannel = nullptr;  // the waveform's channels each in its own lane, or mixed
    // The segment list (QuorvaneMainSegments.cpp).
    TCommand *AddSelection = nullptr;    // Insert: the selection becomes the list's last row
    TCommand *DeleteSegment = nullptr;   // Delete: the chosen rows go
    TCommand *MoveSegmentUp = nullptr;   // Alt+Up
    TCommand *MoveSegmentDown = nullptr; // Alt+Down
    TCommand *SplitHere = nullptr;       // the file, or the segment under the position, in two at the position
    TCommand *SplitByCue = nullptr;      // the tracks of a cue sheet
    TCommand *SplitByChapters = nullptr; // the chapters of the file's comments
    TCommand *FindSilences = nullptr;    // the sound between silences
    // File commands (FileActionList):
    TCommand *Open = nullptr;
    TCommand *OpenRecent = nullptr; // its entries on a bar open the list of recent files
    TCommand *SaveAs = nullptr;
    TCommand *SaveSegmentsAsOneFile = nullptr; // the segments, in order, as one chained file
    TCommand *RemoveSelection = nullptr;       // everything but the selection as one chained file
    TCommand *SaveAll = nullptr; // each segment of the list to its own file
    TCommand *Close = nullptr;
    TCommand *FileExit = nullptr;
    // Commands held by the action manager:
    TCommand *AlwaysOnTop = nullptr;
    TCommand *Preferences = nullptr;
    TCommand *About = nullptr;
    TCommand *CustomizeActionBars1 = nullptr;
    TCommand *AllowResize = nullptr;
    // The window's own command, whose update is the idle refresh (DummyActionList):
    TCommand *DummyUpdateAction = nullptr;

    // The dialogs created after the main window (see TQuorvaneWindows in QuorvaneWindows.h); null until then.
    TProgress *ProgressDialog = nullptr;
    TAbout *AboutBox = nullptr;
    TQuorvaneOptions *OptionsDialog = nullptr;
    // Made at their first use.
    TBatchProgress *BatchProgress = nullptr;
    TSilenceDialog *SilenceDialog = nullptr;

    // The segment list of the open file and its panel below the waveform (shown while the list has rows).
    // The list is kept with the file in the recent files and comes back when it is opened again.
    TSegmentModel *Segments = nullptr;
    TSegmentPanel *SegmentPanel = nullptr;

    // The questions of the segment commands. Empty: the window's own dialogs; tests answer them.
    enum class ReplaceAnswer { Replace, Skip, Cancel };
    struct SegmentPrompts {
        std::function<QString(const QString &startFolder)> chooseFolder; // Save all's folder; empty: cancelled
        std::function<QString()> chooseCueSheet;                         // empty: cancelled
        std::function<ReplaceAnswer(const QString &folder, const QStringList &existing)> askReplace;
        std::function<bool(int rows)> confirmReplaceList; // a split replaces the rows there are
        std::function<void(const QString &summary, bool allWritten)> showSummary;
    };
    SegmentPrompts Prompts;

    // Every command of the window, in table order (media, file, action manager, then the dummy).
    QList<TCommand *> commands() const;
    TCommand *findCommand(const QString &name) const;

    // Status bar: the text of a panel (0..3), and the panels' widgets.
    QString panelText(int panel) const;
    QLabel *panel(int panel) const;
    // The read-out beside the start and end: the selection's length, or why Save As is off.
    QLabel *LengthPanel = nullptr;
    // The editor that TypeSelStart and TypeSelEnd open over a read-out, and the message of a refused text
    // beside it; both hidden while nobody types.
    QLineEdit *TimeEditor = nullptr;
    QLabel *TimeMessage = nullptr;
    // The Go to time dialog, made at its first use.
    TGotoTimeDlg *GotoTimeDialog = nullptr;
    // The application's hint (the long part of the hint under the mouse), shown in panel 3.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    // Shows a note in panel 3 in place of the hint; it stays until the hint under the mouse changes.
    void showStatusNote(const QString &note);

    // The size of the window as designed, grown where the desktop's font needs more room.
    QSize designSize() const;

    // The picture of the open file (QuorvaneMainVideo.cpp). ShowVideo, after Open: a file with video
    // shows its picture above the waveform and the window grows by the height the picture needs at the
    // window's width (within the screen), a video without a decoder shows a note instead, a file without
    // video shows neither. HideVideo, at Close, takes the picture away and gives the height back.
    void ShowVideo();
    void HideVideo();

    // Display operations.
    void SetStatusTime(int panel, const QString &label, REFERENCE_TIME t);
    void ShowCurrent();
    void ShowSelection();
    void SetTrackPositionSilently(int position);
    void FitStatusPanels();

    // Creation and closing. FormCreate runs at the end of the constructor.
    void FormCreate();
    void FormClose();

    // Execute handlers.
    void GotoStartExecute();
    void GotoEndExecute();
    void GotoNextExecute();
    void GotoPrevExecute();
    void GotoMarkStartExecute();
    void GotoMarkEndExecute();
    void MarkStartExecute();
    void MarkEndExecute();
    void PlayExecute();
    void StopExecute();
    void OpenExecute();  // opens OpenDialog->FileName (the drop target calls it directly)
    void OpenRecentExecute(); // shows the list of recent files at the mouse
    void OpenRecentUpdate();
    // Opens a file of the list; one that has gone is dropped from the list with a note in the status bar.
    void OpenRecentFile(const QString &file);
    void CloseExecute();
    void SaveAsBeforeExecute();
    void SaveAsExecute();
    void SaveSegmentsAsOneFileExecute();
    void RemoveSelectionExecute();
    // The rule of both: `ready` (a selection to remove, segments in the list), and no video in the file
    // (players do not play chained video reliably). A disabled command's tooltip says why: the video, or
    // `whyNot` when there is one.
    void JoinCommandUpdate(TCommand &command, const char *hint, bool ready, const QString &whyNot = {});
    void SaveSegmentsAsOneFileUpdate(TCommand &command, const char *hint);
    // The segment list's rows as ranges, in list order.
    std::vector<CutTimeRange> segmentRanges() const;
    // Asks for the output's name as Save As does and writes `ranges` of the open file, in their order, as one
    // chained file, each range a link with its own headers. What the segment list gives its rows to.
    // True when the file was written (and verified).
    bool SaveRangesAsOneFile(const std::vector<CutTimeRange> &ranges);
    void UpdateDummyActionExecute();
    void PlayPauseExecute();
    void PlaySelectionExecute();
    void PreviewStartExecute();
    void PreviewEndExecute();
    void GotoTimeExecute();
    void TypeSelStartExecute();
    void TypeSelEndExecute();
    void UndoExecute();
    void RedoExecute();
    void ZoomInExecute();
    void ZoomOutExecute();
    void ZoomWholeFileExecute();
    void EachChannelExecute();
    bool OpenFileHasPicture();
    void AddSelectionExecute();
    void AddSelectionUpdate();
    void DeleteSegmentExecute();
    void MoveSegmentUpExecute();
    void MoveSegmentDownExecute();
    void SegmentRowUpdate(TCommand &command); // Delete, Move up, Move down: a row to act on
    void SplitHereExecute();
    void SplitHereUpdate();
    void SplitByCueExecute();
    void SplitByChaptersExecute();
    void FindSilencesExecute();
    void SaveAllExecute();
    void SaveAllUpdate();
    // A row chosen in the list: its range becomes the selection (one change for Undo), the position its start.
    void SegmentRowChosen(int row);

    // Where the excerpt of a selection that starts at `selStart` really begins, which Play selection and the
    // previews start from: for video (OGM, Theora) the last key frame at or before it, where the cut must
    // begin (CutPreview, as the cut finds it); selStart itself for sound.
    REFERENCE_TIME ExcerptStartFor(REFERENCE_TIME selStart) const;
    // One line on what Save As will write for the marks as the display last showed them: the excerpt's
    // length and, for video, the key frame it starts at. Empty without a file or a valid selection. It is the
    // tooltip of the selection (waveform, length read-out) and the status bar's note when the marks change.
    QString excerptSummary() const { return m_excerptSummary; }

    // Rules.
    bool OggActionListUpdate(TCommand &command); // true when it settled the update (no file open)
    void UpdateDummyActionUpdate();               // the idle refresh of the display

    // Events.
    void TrackBarChange();
    // A click or drag in the waveform: the trackbar's rules (Stop on move, then the seek).
    void WaveformChange(REFERENCE_TIME t);
    // A mark dragged in the waveform, set as a typed mark is (clamped, recorded for Undo).
    void WaveformMarkMoved(bool endMark, REFERENCE_TIME t);
    void UpdateTimer();
    void AppShowHint();
    void PlaybackEvent();

    // The idle handler: hint under the mouse, then the refresh of the commands of this window (the
    // dummy command, then the visible toolbar buttons and the entries of an open menu). Runs on every
    // aboutToBlock of the UI thread's event dispatcher; tests may call it directly.
    void ApplicationIdle();

    // Handlers defined with the dialogs (QuorvaneMainDialogs.cpp).
    void Configuracin1Click();
    void AboutExecute();
    void ExplorerDrop1Dropped(QObject *sender, const QStringList &files, int fileCount, int x, int y);
    void ExplorerDrop1FolderNotAllowed(QObject *sender, const QString &fileName);

    // The recent files, what they remember and the folders the dialogs were last used in (loaded by
    // LoadSettings, saved by SaveSettings), and what tells the desktop about a long save.
    RecentFiles &recentFiles() const { return *m_recent; }
    SaveNotifier &saveNotifier() const { return *m_saveNotifier; }
    // True when no window of this one's family (itself, its dialogs) is the active window.
    bool isUserAway() const;

    // Settings, size policy and layout (QuorvaneMainSettings.cpp).
    void LoadSettings();
    void SaveSettings();
    void RestoreDefaultLayout();
    void LockSize();
    void UnlockSize();
    void AllowResizeExecute();
    void AllowResizeUpdate();
    void AlwaysOnTopExecute();
    void CustomizeActionBars1Execute();
    QString LayoutFileName() const; // where the menu and toolbar layout is kept
    void LoadLayout();  // while the window is built, before FormCreate
    void SaveLayout();  // once, when the program ends (unless ActionManager's file name is empty)

    // IPlaybackView.
    void setCaption(const QString &caption) override;
    void setTrackPositionSilently(int position) override;
    void setTrackMax(int maximum) override;
    void setTrackSelStart(int position) override;
    void setTrackSelEnd(int position) override;
    void setTrackEnabled(bool enabled) override;
    void focusTrack() override;
    void setPositionTimerEnabled(bool enabled) override;
    void executeStop() override;
    void executeClose() override;
    QObject *eventReceiver() override { return this; }

    // Test seam: called with the name of each step of FormCreate and FormClose as it starts
    // ("LockSize", "ResetState", "LoadSettings", ..., "Close", "SaveSettings", "RestoreDefaultLayout").
    static void setStepObserver(std::function<void(const QString &step)> observer);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_pictureCheckedFile; // the open file whose streams OpenFileHasPicture read
    bool m_pictureInFile = false;
    // The window's commands, one row each (QuorvaneMainCommands.cpp): everything the commands, the
    // lookups and the default layout are made from.
    struct CommandRow;
    static std::span<const CommandRow> commandTable();
    void createCommands();
    void createComponents();
    void createDefaultLayout();
    void setPanelText(int panel, const QString &text);
    void setLengthText();
    int lengthPanelWidth() const;
    // The typing of a mark into its read-out (panel 0 or 1): begin, then Enter commits a text that is a
    // time and shows the parser's message for one that is not; Escape or leaving the field cancels.
    void beginTimeEdit(int panel);
    void commitTimeEdit();
    void endTimeEdit();
    void showTimeMessage(const QString &message);
    int m_timeEditPanel = -1; // the panel being typed into; -1: none
    QString hintUnderMouse() const;
    void refreshShortcut(const QKeySequence &pressed);
    static void step(const char *name);
    // The recent files (QuorvaneMainRecent.cpp).
    void attachRecentMenus();
    QMenu *makeRecentMenu();
    void fillRecentMenu(QMenu *menu);
    void recentFileOpened(const QString &file);
    void rememberOpenFile();
    // The waveform's part of the idle refresh, and what the excerpt of the marks will hold.
    void ShowWaveform();
    void excerptAnswered();
    void showWaveformMenu(QWidget *parent, const QPoint &globalPos);

    // The segment list (QuorvaneMainSegments.cpp).
    void createSegmentPanel();
    void segmentsChanged();
    void showSegments();
    void proposeSegmentNames();
    void setSegmentList(const QList<RecentSegment> &segments, const QString &pattern);
    void moveSegment(int by);
    // A split's tracks replace the list (after asking when it has rows); `named`: they carry titles.
    void applyTracks(const std::vector<Segment> &tracks, bool named);
    QStringList chapterComments(QString *error) const; // of the open file's stream that has chapters
    QString saveAllStartFolder() const;
    QString m_saveAllFolder;  // where Save all wrote last
    int m_segmentGrowth = 0;  // the height the panel added to the window

    // Changes the window's height by `delta`, keeping a locked height locked at the new height and the
    // window on its screen.
    void growHeight(int delta);
    int m_videoGrowth = 0; // the height ShowVideo added, which HideVideo takes away
    // Where the window was moved up from, and to, to make room for the picture; HideVideo moves it back
    // unless the user has moved it since.
    std::optional<std::pair<int, int>> m_videoRaise;

    std::unique_ptr<PlaybackSession> m_session;
    SizeConstraints *m_constraints = nullptr; // the size policy of LockSize and UnlockSize
    QPointer<TCustomizeDlg> m_customizeDlg;   // the customization dialog, once opened
    QList<QLabel *> m_panels;
    QString m_hint;
    bool m_hintHandlerSet = false;
    bool m_noteShown = false;   // panel 3 shows a note, not the hint
    bool m_noteSettled = false; // the hint under the mouse has been taken since the note appeared
    std::unique_ptr<RecentFiles> m_recent;
    QString m_openFile; // the file open now, as the recent list names it; empty while none is
    QMenu *m_recentPopup = nullptr; // for OpenRecent run other than from a bar
    std::unique_ptr<SaveNotifier> m_saveNotifier;
    // The open file as the cut sees it, for where excerpts start; the last answer is kept.
    mutable CutPreview m_cutPreview;
    mutable std::optional<std::pair<REFERENCE_TIME, REFERENCE_TIME>> m_excerptStartFor; // mark, excerpt start
    std::optional<TMarks> m_summaryMarks; // the marks last asked about; none since Open or Close
    bool m_summaryNote = false;           // the answer goes to the status bar too: the user changed the marks
    QString m_excerptSummary;
    ExcerptPreviewer *m_previewer = nullptr; // the same questions off the UI thread, for the summary
};
