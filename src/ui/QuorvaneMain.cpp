#include "ui/QuorvaneMain.h"

#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "playback/PlaybackSession.h"
#include "ui/Application.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/ExplorerDrop.h"
#include "ui/QuorvaneSave.h"
#include "ui/SizeConstraints.h"
#include "ui/TrackBar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The images live in the library's resources, which a static library must register itself.
static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {
std::function<void(const QString &)> &stepObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

constexpr int DesignClientWidth = 426;
constexpr int DesignClientHeight = 122;
constexpr int DesignPanelWidths[] = {105, 105, 120, 110};

// The hint panel: a hint longer than the panel ends in "…", and the whole hint is its tooltip then.
// text() stays the whole hint.
class HintPanel final : public QLabel {
public:
    using QLabel::QLabel;

    void showText(const QString &text)
    {
        setText(text);
        updateToolTip();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const QRect area = textArea();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(), shown,
                              foregroundRole());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        updateToolTip();
    }

private:
    QRect textArea() const { return contentsRect().adjusted(indent(), 0, 0, 0); }
    void updateToolTip()
    {
        const bool cut = fontMetrics().horizontalAdvance(text()) > textArea().width();
        setToolTip(cut ? text() : QString());
    }
};
} // namespace

TQuorvaneMain::TQuorvaneMain(QWidget *parent)
    : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("QuorvaneMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app-icon.svg")));
    m_session = std::make_unique<PlaybackSession>(State, *this);
    createComponents();
    createCommands();
    createDefaultLayout();
    ActionManager->rebuild();
    resize(designSize());
    TApplication::runGuarded([this] { LoadLayout(); });

    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TQuorvaneMain::ApplicationIdle);

    TApplication::runGuarded([this] { FormCreate(); });

    // Commands start with the state their rules give them; the idle refresh keeps them current.
    for (TCommand *command : commands()) {
        if (command != DummyUpdateAction)
            TApplication::runGuarded([command] { command->update(); });
    }
    SaveAs->setEnabled(State.HasValidSelection());
}

TQuorvaneMain::~TQuorvaneMain()
{
    qApp->removeEventFilter(this);
    if (TrackBar)
        TrackBar->OnChange = nullptr;
    State.ResetState();
}

void TQuorvaneMain::setStepObserver(std::function<void(const QString &)> observer)
{
    stepObserver() = std::move(observer);
}

void TQuorvaneMain::step(const char *name)
{
    if (stepObserver())
        stepObserver()(QLatin1String(name));
}

void TQuorvaneMain::createComponents()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    setMenuBar(MainMenu);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TrackBar = new TTrackBar(central);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setContentsMargins(4, 0, 4, 0);
    TrackBar->OnChange = [this] { TApplication::runGuarded([this] { TrackBarChange(); }); };
    column->addWidget(TrackBar);

    ToolBar = new QToolBar(QStringLiteral("ToolBar"), central);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setContentsMargins(5, 4, 5, 4);
    ToolBar->layout()->setSpacing(10);
    ToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(ToolBar, 1);
    setCentralWidget(central);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto *label = i < 3 ? new QLabel(StatusBar) : new HintPanel(StatusBar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(2);
        if (i < 3) {
            label->setFixedWidth(DesignPanelWidths[i]);
            StatusBar->addWidget(label);
        } else {
            label->setMinimumWidth(DesignPanelWidths[i]);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            StatusBar->addWidget(label, 1);
        }
        m_panels.append(label);
    }
    setStatusBar(StatusBar);

    m_constraints = new SizeConstraints(this);

    Update = new QTimer(this);
    Update->setObjectName(QStringLiteral("Update"));
    Update->setInterval(1000);
    connect(Update, &QTimer::timeout, this, [this] { TApplication::runGuarded([this] { UpdateTimer(); }); });

    ActionManager = new TActionManager(this);
    ActionManager->setObjectName(QStringLiteral("ActionManager"));
    ActionManager->attach(MainMenu, ToolBar);

    OpenDialog = std::make_unique<TFileDialog>(TFileDialog::Kind::Open, this);
    SaveDialog = std::make_unique<TFileDialog>(TFileDialog::Kind::Save, this);
    SaveDialog->Refused = [this](const QString &output) {
        const QString &input = OpenDialog->FileName;
        return sameFileName(input, output) || sameFileOnDisk(input, output);
    };

    ExplorerDrop1 = new TExplorerDrop(this);
    ExplorerDrop1->setAllowFolders(false);
    ExplorerDrop1->OnDropped = [this](QObject *sender, const QStringList &files, int count, int x, int y) {
        ExplorerDrop1Dropped(sender, files, count, x, y);
    };
    ExplorerDrop1->OnFolderNotAllowed = [this](QObject *sender, const QString &fileName) {
        ExplorerDrop1FolderNotAllowed(sender, fileName);
    };
    ExplorerDrop1->setDestinationControl(this);
    ExplorerDrop1->setEnabled(true);
}

QSize TQuorvaneMain::designSize() const
{
    // The design's client area, grown where the desktop's font or style needs more room.
    const int menuHeight = qMax(27, MainMenu->sizeHint().height());
    const int trackHeight = qMax(40, TrackBar->sizeHint().height());
    const int toolHeight = qMax(35, ToolBar->sizeHint().height());
    const int statusHeight = qMax(20, StatusBar->sizeHint().height());
    int width = qMax(DesignClientWidth, MainMenu->sizeHint().width());
    width = qMax(width, ToolBar->sizeHint().width());
    // The first three panels get their text's width plus 30 (FitStatusPanels); the hint panel keeps
    // at least its design width.
    const QString labels[] = {Texts::start(), Texts::end(), Texts::current()};
    int panels = DesignPanelWidths[3];
    for (int i = 0; i < 3; ++i) {
        const QString text = labels[i] + QLatin1String(": ") + FormatMediaTime(0);
        panels += qMax(DesignPanelWidths[i], m_panels[i]->fontMetrics().horizontalAdvance(text) + 30);
    }
    const int spacing = StatusBar->layout() ? StatusBar->layout()->spacing() : 0;
    width = qMax(width, panels + 4 * qMax(spacing, 0) + 12);
    return QSize(width, qMax(DesignClientHeight, menuHeight + trackHeight + toolHeight + statusHeight));
}

QString TQuorvaneMain::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}

QLabel *TQuorvaneMain::panel(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index] : nullptr;
}

void TQuorvaneMain::setPanelText(int index, const QString &text)
{
    // Only a real change may touch the label: a repaint wakes the event loop, which runs the idle
    // refresh again.
    if (m_panels[index]->text() == text)
        return;
    if (auto *hint = dynamic_cast<HintPanel *>(m_panels[index]))
        hint->showText(text);
    else
        m_panels[index]->setText(text);
}

void TQuorvaneMain::setHint(const QString &hint)
{
    if (m_hint == hint)
        return;
    m_hint = hint;
    if (m_hintHandlerSet)
        AppShowHint();
}

// Display operations.

void TQuorvaneMain::SetStatusTime(int index, const QString &label, REFERENCE_TIME t)
{
    setPanelText(index, label + QLatin1String(": ") + FormatMediaTime(t));
}

void TQuorvaneMain::ShowCurrent()
{
    SetTrackPositionSilently(ToSeconds(State.Current));
    SetStatusTime(2, Texts::current(), State.Current);
}

void TQuorvaneMain::ShowSelection()
{
    TrackBar->setSelStart(ToSeconds(State.SelStart));
    TrackBar->setSelEnd(ToSeconds(State.SelEnd));
    SetStatusTime(0, Texts::start(), State.SelStart);
    SetStatusTime(1, Texts::end(), State.SelEnd);
}

void TQuorvaneMain::SetTrackPositionSilently(int position)
{
    TrackBar->SetTrackPositionSilently(position);
}

void TQuorvaneMain::FitStatusPanels()
{
    ShowCurrent();
    ShowSelection();
    for (int i = 0; i < 3; ++i) {
        QLabel *label = m_panels[i];
        label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text()) + 30);
    }
}

// Creation and closing.

void TQuorvaneMain::FormCreate()
{
    step("LockSize");
    LockSize();
    step("ResetState");
    State.ResetState();
    step("LoadSettings");
    LoadSettings();
    step("LayoutFileName");
    ActionManager->setFileName(LayoutFileName());
    step("HintHandler");
    m_hintHandlerSet = true;
    step("Caption");
    setWindowTitle(Texts::title());
    step("DisableTrackBar");
    TrackBar->setEnabled(false);
    step("FitStatusPanels");
    FitStatusPanels();
}

void TQuorvaneMain::FormClose()
{
    step("Close");
    Close->execute();
    step("SaveSettings");
    SaveSettings();
    if (State.Prefs.RestoreLayout) {
        step("RestoreDefaultLayout");
        RestoreDefaultLayout();
    }
}

void TQuorvaneMain::closeEvent(QCloseEvent *event)
{
    // A failing step is shown; the window still closes, so that the user can always quit.
    TApplication::runGuarded([this] { FormClose(); });
    event->accept();
}

// Execute handlers.

void TQuorvaneMain::GotoStartExecute() { State.GotoStart(); }
void TQuorvaneMain::GotoEndExecute() { State.GotoEnd(); }
void TQuorvaneMain::GotoNextExecute() { State.GotoNext(); }
void TQuorvaneMain::GotoPrevExecute() { State.GotoPrev(); }
void TQuorvaneMain::GotoMarkStartExecute() { State.GotoMarkStart(); }
void TQuorvaneMain::GotoMarkEndExecute() { State.GotoMarkEnd(); }
void TQuorvaneMain::MarkStartExecute() { State.MarkStart(); }
void TQuorvaneMain::MarkEndExecute() { State.MarkEnd(); }
void TQuorvaneMain::PlayExecute() { m_session->PlayExecute(); }
void TQuorvaneMain::StopExecute() { m_session->StopExecute(); }
void TQuorvaneMain::OpenExecute() { m_session->OpenExecute(OpenDialog->FileName); }
void TQuorvaneMain::CloseExecute() { m_session->CloseExecute(); }

void TQuorvaneMain::SaveAsBeforeExecute()
{
    SaveDialog->FileName = SuggestExcerptName(OpenDialog->FileName);
    // A name typed without extension gets the input's: an excerpt of an .ogm is an .ogm.
    const QString suffix = QFileInfo(OpenDialog->FileName).suffix();
    SaveDialog->setDefaultSuffix(suffix.isEmpty() ? QStringLiteral("ogg") : suffix);
}

void TQuorvaneMain::SaveAsExecute()
{
    Stop->execute();
    if (ProgressDialog)
        ProgressDialog->SaveExcerpt(OpenDialog->FileName, SaveDialog->FileName, State.SelStart, State.SelEnd);
}

void TQuorvaneMain::UpdateDummyActionExecute() {}

// Rules.

bool TQuorvaneMain::OggActionListUpdate(TCommand &command)
{
    if (State.OggActionListUpdate())
        return false;
    command.setEnabled(false);
    return true;
}

void TQuorvaneMain::UpdateDummyActionUpdate()
{
    ShowCurrent();
    ShowSelection();
    SaveAs->setEnabled(State.HasValidSelection());
}

// Events.

void TQuorvaneMain::TrackBarChange()
{
    if (State.Prefs.StopOnMove)
        Stop->execute();
    State.SeekTo(FromSeconds(TrackBar->value()));
}

void TQuorvaneMain::UpdateTimer() { State.RefreshCurrent(); }

void TQuorvaneMain::AppShowHint() { setPanelText(3, m_hint); }

void TQuorvaneMain::PlaybackEvent() { m_session->PlaybackEvent(); }

QString TQuorvaneMain::hintUnderMouse() const
{
    // An open menu holds the mouse and the keyboard: its highlighted entry is the one meant, whether
    // the mouse or the arrow keys moved there.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        return menu->activeAction() ? menu->activeAction()->statusTip() : QString();
    for (QWidget *w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
        if (auto *menu = qobject_cast<QMenu *>(w))
            return menu->activeAction() ? menu->activeAction()->statusTip() : QString();
        if (auto *button = qobject_cast<QToolButton *>(w); button && button->defaultAction())
            return button->defaultAction()->statusTip();
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (w->isWindow())
            break;
    }
    return {};
}

void TQuorvaneMain::ApplicationIdle()
{
    // A modal dialog (save progress, preferences, About, a message box) blocks this window: its panels
    // and commands rest until the dialog closes, the hint too, although the mouse may pass over the
    // blocked bars.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this)
        return;
    setHint(hintUnderMouse());
    if (!isVisible() || !isEnabled())
        return;
    TApplication::runGuarded([this] {
        DummyUpdateAction->update();
        for (TCommand *command : ActionManager->visibleToolBarCommands())
            command->update();
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (TCommand *command : ActionManager->menuCommands(menu))
                command->update();
        }
    });
}

void TQuorvaneMain::refreshShortcut(const QKeySequence &pressed)
{
    // A command's action reacts to its key only while enabled, and the idle refresh keeps only the
    // commands on visible bars current: the command that owns the key is brought up to date first.
    for (TCommand *command : commands()) {
        if (!command->shortcut().isEmpty() && command->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            TApplication::runGuarded([command] { command->update(); });
    }
}

bool TQuorvaneMain::event(QEvent *event)
{
    if (event->type() == PlaybackEventType) {
        TApplication::runGuarded([this] { PlaybackEvent(); });
        return true;
    }
    // The fourth panel shows the hint (AppShowHint); Qt's temporary status messages would hide the
    // panels.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool TQuorvaneMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            refreshShortcut(QKeySequence(key->keyCombination()));
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// IPlaybackView.

void TQuorvaneMain::setCaption(const QString &caption) { setWindowTitle(caption); }
void TQuorvaneMain::setTrackPositionSilently(int position) { SetTrackPositionSilently(position); }
void TQuorvaneMain::setTrackMax(int maximum) { TrackBar->setMaximum(maximum); }
void TQuorvaneMain::setTrackSelStart(int position) { TrackBar->setSelStart(position); }
void TQuorvaneMain::setTrackSelEnd(int position) { TrackBar->setSelEnd(position); }
void TQuorvaneMain::setTrackEnabled(bool enabled) { TrackBar->setEnabled(enabled); }
void TQuorvaneMain::focusTrack() { TrackBar->setFocus(); }

void TQuorvaneMain::setPositionTimerEnabled(bool enabled)
{
    if (!enabled)
        Update->stop();
    else if (!Update->isActive())
        Update->start();
}

void TQuorvaneMain::executeStop() { Stop->execute(); }
void TQuorvaneMain::executeClose() { Close->execute(); }
