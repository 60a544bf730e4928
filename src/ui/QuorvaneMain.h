#pragma once

#include "core/EditState.h"
#include "playback/PlaybackView.h"
#include "ui/commands/FileDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>

class PlaybackSession;
class QLabel;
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
class TProgress;
class TQuorvaneOptions;
class TTrackBar;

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
    // File commands (FileActionList):
    TCommand *Open = nullptr;
    TCommand *SaveAs = nullptr;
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

    // Every command of the window, in table order (media, file, action manager, then the dummy).
    QList<TCommand *> commands() const;
    TCommand *findCommand(const QString &name) const;

    // Status bar: the text of a panel (0..3), and the panels' widgets.
    QString panelText(int panel) const;
    QLabel *panel(int panel) const;
    // The application's hint (the long part of the hint under the mouse), shown in panel 3.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    // A message in panel 3 (such as "Saved <file>"), kept until the hint under the mouse changes.
    void showStatusMessage(const QString &message);

    // The size of the window as designed, grown where the desktop's font needs more room.
    QSize designSize() const;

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
    void CloseExecute();
    void SaveAsBeforeExecute();
    void SaveAsExecute();
    void UpdateDummyActionExecute();

    // Rules.
    bool OggActionListUpdate(TCommand &command); // true when it settled the update (no file open)
    void UpdateDummyActionUpdate();               // the idle refresh of the display

    // Events.
    void TrackBarChange();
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
    // The window's commands, one row each (QuorvaneMainCommands.cpp): everything the commands, the
    // lookups and the default layout are made from.
    struct CommandRow;
    static std::span<const CommandRow> commandTable();
    void createCommands();
    void createComponents();
    void createDefaultLayout();
    void setPanelText(int panel, const QString &text);
    QString hintUnderMouse() const;
    void refreshShortcut(const QKeySequence &pressed);
    static void step(const char *name);

    std::unique_ptr<PlaybackSession> m_session;
    SizeConstraints *m_constraints = nullptr; // the size policy of LockSize and UnlockSize
    QPointer<TCustomizeDlg> m_customizeDlg;   // the customization dialog, once opened
    QList<QLabel *> m_panels;
    QString m_hint;
    bool m_hintHandlerSet = false;
};
