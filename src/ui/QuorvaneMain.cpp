#include "ui/QuorvaneMain.h"

#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/ExcerptName.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/OggInput.h"
#include "playback/PlaybackSession.h"
#include "settings/RecentFiles.h"
#include "ui/Application.h"
#include "ui/SegmentPanel.h"
#include "ui/commands/ActionManager.h"
#include "ui/commands/Command.h"
#include "ui/DesktopNotifier.h"
#include "ui/ExcerptPreviewer.h"
#include "ui/ExplorerDrop.h"
#include "ui/GotoTime.h"
#include "ui/QuorvaneSave.h"
#include "ui/SizeConstraints.h"
#include "ui/TrackBar.h"
#include "ui/VideoView.h"
#include "ui/ViewArea.h"
#include "ui/WaveformView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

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

// A status-bar panel that asks for a width of its own choosing, whatever its text, and gives way when the
// window is made narrower than the panels.
class PanelLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setPreferredWidth(int width)
    {
        m_width = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_width, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {qMin(m_width, 20), QLabel::minimumSizeHint().height()}; }

private:
    int m_width = 0;
};

// The bars' design width was 426; the views need room, so the window starts wider, and taller by the
// waveform's place.
constexpr int DesignClientWidth = 640;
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
    m_recent = std::make_unique<RecentFiles>();
    m_saveNotifier = std::make_unique<SaveNotifier>();
    createComponents();
    createCommands();
    createDefaultLayout();
    // The entries of OpenRecent get their list on every bar built from the layout.
    connect(ActionManager, &TActionManager::rebuilt, this, &TQuorvaneMain::attachRecentMenus);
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

    // The views take every pixel of height the window gains; the bars below them keep theirs.
    ViewArea = new TViewArea(central);
    VideoView = ViewArea->videoView();
    Waveform = new TWaveformView(ViewArea);
    Waveform->OnSeek = [this](REFERENCE_TIME t) { TApplication::runGuarded([this, t] { WaveformChange(t); }); };
    Waveform->OnMarkMoved = [this](TWaveformView::Mark mark, REFERENCE_TIME t) {
        TApplication::runGuarded([this, mark, t] { WaveformMarkMoved(mark == TWaveformView::Mark::End, t); });
    };
    Waveform->OnContextMenu = [this](QWidget *parent, const QPoint &at) { showWaveformMenu(parent, at); };
    m_previewer = new ExcerptPreviewer(this);
    connect(m_previewer, &ExcerptPreviewer::answered, this, [this] { TApplication::runGuarded([this] { excerptAnswered(); }); });
    ViewArea->setWaveformView(Waveform);
    createSegmentPanel();
    column->addWidget(ViewArea, 1);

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
    ToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(ToolBar);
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
        if (i == 1) {
            LengthPanel = new PanelLabel(StatusBar);
            LengthPanel->setObjectName(QStringLiteral("LengthPanel"));
            LengthPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            LengthPanel->setIndent(2);
            StatusBar->addWidget(LengthPanel);
        }
    }
    setStatusBar(StatusBar);
    for (int i = 0; i < 2; ++i)
        m_panels[i]->setToolTip(tr("Double-click or press %1 to type a time")
                                    .arg(QKeySequence(i == 0 ? Qt::Key_F2 : (Qt::SHIFT | Qt::Key_F2))
                                             .toString(QKeySequence::NativeText)));

    TimeEditor = new QLineEdit(StatusBar);
    TimeEditor->setObjectName(QStringLiteral("TimeEditor"));
    TimeEditor->hide();
    TimeEditor->installEventFilter(this);
    connect(TimeEditor, &QLineEdit::returnPressed, this, [this] { TApplication::runGuarded([this] { commitTimeEdit(); }); });
    connect(TimeEditor, &QLineEdit::textEdited, this, [this] { TimeMessage->hide(); });
    TimeMessage = new QLabel(this);
    TimeMessage->setObjectName(QStringLiteral("TimeMessage"));
    TimeMessage->setWordWrap(true);
    TimeMessage->setFrameStyle(QFrame::Box | QFrame::Plain);
    TimeMessage->setMargin(3);
    TimeMessage->setAutoFillBackground(true);
    QPalette alert = TimeMessage->palette();
    alert.setColor(QPalette::Window, alert.color(QPalette::ToolTipBase));
    alert.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    TimeMessage->setPalette(alert);
    TimeMessage->hide();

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
    int panels = DesignPanelWidths[3] + lengthPanelWidth();
    for (int i = 0; i < 3; ++i) {
        const QString text = labels[i] + QLatin1String(": ") + FormatMediaTime(0);
        panels += qMax(DesignPanelWidths[i], m_panels[i]->fontMetrics().horizontalAdvance(text) + 30);
    }
    const int spacing = StatusBar->layout() ? StatusBar->layout()->spacing() : 0;
    width = qMax(width, panels + 5 * qMax(spacing, 0) + 12);
    const int bars = qMax(DesignClientHeight, menuHeight + trackHeight + toolHeight + statusHeight);
    return QSize(width, bars + TViewArea::DefaultWaveformHeight);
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
    if (m_noteShown) {
        // The hint met right after the note is where the mouse was left (a menu that has just closed,
        // say): the note stays over it, and gives way once the mouse brings another hint.
        if (!m_noteSettled) {
            m_noteSettled = true;
            m_hint = hint;
            return;
        }
        if (m_hint == hint)
            return;
        m_noteShown = false;
        m_hint = hint;
        if (m_hintHandlerSet)
            AppShowHint();
        return;
    }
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
    SetTrackPositionSilently(ToTrackPosition(State.Current));
    SetStatusTime(2, Texts::current(), State.Current);
}

void TQuorvaneMain::ShowSelection()
{
    TrackBar->setSelStart(ToTrackPosition(State.SelStart));
    TrackBar->setSelEnd(ToTrackPosition(State.SelEnd));
    SetStatusTime(0, Texts::start(), State.SelStart);
    SetStatusTime(1, Texts::end(), State.SelEnd);
    setLengthText();
}

void TQuorvaneMain::setLengthText()
{
    // With a file open an unusable selection says why Save As is off.
    QString text;
    if (!State.IsFileOpen() || State.HasValidSelection())
        text = Texts::length() + QLatin1String(": ") + FormatMediaTime(State.SelectionLength());
    else
        text = State.SelStart > State.SelEnd ? Texts::startAfterEnd() : Texts::emptySelectionShort();
    if (LengthPanel->text() != text)
        LengthPanel->setText(text);
}

int TQuorvaneMain::lengthPanelWidth() const
{
    const QFontMetrics metrics = LengthPanel->fontMetrics();
    const QString texts[] = {Texts::length() + QLatin1String(": ") + FormatMediaTime(0), Texts::startAfterEnd(),
                             Texts::emptySelectionShort()};
    int width = 0;
    for (const QString &text : texts)
        width = qMax(width, metrics.horizontalAdvance(text) + 30);
    return width;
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
    // The length panel fits the longest of its texts, so that it never moves the panels after it.
    static_cast<PanelLabel *>(LengthPanel)->setPreferredWidth(lengthPanelWidth());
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
void TQuorvaneMain::OpenExecute()
{
    const QString file = OpenDialog->FileName;
    m_recent->openFolder = QFileInfo(file).absolutePath();
    m_session->OpenExecute(file);
    ShowVideo();
    // A file the cut refuses still plays; the summary then says why Save As will fail.
    m_cutPreview.open(file);
    m_previewer->open(file);
    m_excerptStartFor.reset();
    m_summaryMarks.reset();
    Waveform->open(file, State.Duration);
    recentFileOpened(file);
}

void TQuorvaneMain::CloseExecute()
{
    // The waveform's threads end first, at once.
    Waveform->close();
    m_cutPreview.close();
    m_previewer->close();
    m_excerptStartFor.reset();
    m_summaryMarks.reset();
    if (m_timeEditPanel >= 0)
        endTimeEdit();
    rememberOpenFile();
    setSegmentList({}, QString());
    HideVideo();
    m_session->CloseExecute();
}

void TQuorvaneMain::SaveAsBeforeExecute()
{
    // Next to the input, unless the last excerpt went to a folder of its own that is still there.
    const QString folder = m_recent->saveFolder;
    SaveDialog->FileName = !folder.isEmpty() && isFolder(folder)
                               ? SuggestExcerptNameIn(folder, OpenDialog->FileName)
                               : SuggestExcerptName(OpenDialog->FileName);
    // A name typed without extension gets the input's: an excerpt of an .ogm is an .ogm.
    const QString suffix = QFileInfo(OpenDialog->FileName).suffix();
    SaveDialog->setDefaultSuffix(suffix.isEmpty() ? QStringLiteral("ogg") : suffix);
}

void TQuorvaneMain::SaveAsExecute()
{
    Stop->execute();
    if (!ProgressDialog)
        return;
    const QString output = SaveDialog->FileName;
    // A folder of its own for the excerpts is remembered; saving next to the input again forgets it,
    // so that the proposals follow the inputs once more.
    const QString folder = QFileInfo(output).absolutePath();
    m_recent->saveFolder = folder == QFileInfo(OpenDialog->FileName).absolutePath() ? QString() : folder;
    // Whether the user is away when the save ends follows the activation while it runs. The dialog's
    // own closing hands the activation on (at once on some platforms), which is not the user leaving.
    bool away = isUserAway();
    const QMetaObject::Connection activation
        = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this, &away] {
              if (!ProgressDialog->isHidden())
                  away = isUserAway();
          });
    m_saveNotifier->saveStarted();
    bool completed = false;
    try {
        completed = ProgressDialog->SaveExcerpt(OpenDialog->FileName, output, State.SelStart, State.SelEnd);
    } catch (...) {
        disconnect(activation);
        m_saveNotifier->saveEnded(output, false, false);
        throw;
    }
    disconnect(activation);
    m_saveNotifier->saveEnded(output, completed, away);
    // Also for a cut too quick to see its dialog.
    if (completed)
        showStatusNote(Texts::savedAndVerifiedFile(ExtractFileName(output)));
}

bool TQuorvaneMain::SaveRangesAsOneFile(const std::vector<CutTimeRange> &ranges)
{
    if (ranges.empty())
        throw Error(Texts::emptySelection());
    Stop->execute();
    SaveAsBeforeExecute();
    if (!SaveDialog->Execute() || !ProgressDialog)
        return false;
    const QString output = SaveDialog->FileName;
    const bool away = isUserAway();
    m_saveNotifier->saveStarted();
    bool completed = false;
    try {
        completed = ProgressDialog->SaveJoined(OpenDialog->FileName, output, ranges);
    } catch (...) {
        m_saveNotifier->saveEnded(output, false, false);
        throw;
    }
    m_saveNotifier->saveEnded(output, completed, away);
    if (completed)
        showStatusNote(Texts::savedAndVerifiedFile(ExtractFileName(output)));
    return completed;
}

void TQuorvaneMain::SaveSegmentsAsOneFileExecute()
{
    if (Segments->isEmpty())
        throw Error(Texts::joinNeedsSegments());
    SaveRangesAsOneFile(segmentRanges());
}

void TQuorvaneMain::RemoveSelectionExecute()
{
    // The rest of the file on the cut's time line, which for a chain runs over all its links.
    QString error;
    const std::optional<OggInputInfo> info = readOggInput(OpenDialog->FileName, &error);
    if (!info)
        throw Error(error);
    const std::vector<CutTimeRange> kept = CutJob::keptAround(info->duration, State.SelStart, State.SelEnd);
    if (kept.empty())
        throw Error(Texts::removeWholeFile());
    SaveRangesAsOneFile(kept);
}

bool TQuorvaneMain::OpenFileHasPicture()
{
    const QString file = State.IsFileOpen() ? OpenDialog->FileName : QString();
    if (file != m_pictureCheckedFile) {
        m_pictureCheckedFile = file;
        QString error;
        const std::optional<OggInputInfo> info = file.isEmpty() ? std::nullopt : readOggInput(file, &error);
        m_pictureInFile = info && info->picture;
    }
    return m_pictureInFile;
}

void TQuorvaneMain::JoinCommandUpdate(TCommand &command, const char *hint, bool ready, const QString &whyNot)
{
    const bool picture = State.IsFileOpen() && OpenFileHasPicture();
    command.setEnabled(ready && !picture);
    if (picture)
        command.setHint(Texts::joinWithPictures());
    else if (!ready && !whyNot.isEmpty())
        command.setHint(whyNot);
    else
        command.setHint(tr(hint));
}

bool TQuorvaneMain::isUserAway() const
{
    for (const QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget()) {
        if (w == this)
            return false;
    }
    return true;
}

void TQuorvaneMain::UpdateDummyActionExecute() {}

void TQuorvaneMain::PlayPauseExecute()
{
    if (State.GetPlayState() == State_Running)
        Stop->execute();
    else
        Play->execute();
}

REFERENCE_TIME TQuorvaneMain::ExcerptStartFor(REFERENCE_TIME selStart) const
{
    if (m_excerptStartFor && m_excerptStartFor->first == selStart)
        return m_excerptStartFor->second;
    if (!m_cutPreview.startsOnKeyFrames())
        return selStart;
    // The key frame does not depend on the end; an end past the start keeps the query valid.
    const REFERENCE_TIME end = std::max(State.SelEnd, selStart + 1);
    const std::optional<ExcerptPreview> excerpt = m_cutPreview.excerpt(selStart, end);
    const REFERENCE_TIME start = excerpt ? excerpt->start : selStart;
    m_excerptStartFor = std::make_pair(selStart, start);
    return start;
}

void TQuorvaneMain::PlaySelectionExecute()
{
    m_session->PlayRangeExecute(State.SelectionRange(ExcerptStartFor(State.SelStart)));
}

void TQuorvaneMain::PreviewStartExecute()
{
    m_session->PlayRangeExecute(State.PreviewStartRange(ExcerptStartFor(State.SelStart)));
}

void TQuorvaneMain::PreviewEndExecute()
{
    m_session->PlayRangeExecute(State.PreviewEndRange(ExcerptStartFor(State.SelStart)));
}

void TQuorvaneMain::GotoTimeExecute()
{
    if (!GotoTimeDialog)
        GotoTimeDialog = new TGotoTimeDlg(this);
    GotoTimeDialog->setTime(State.Current);
    if (GotoTimeDialog->exec() == QDialog::Accepted && State.IsFileOpen())
        State.SeekTo(GotoTimeDialog->time());
}

void TQuorvaneMain::TypeSelStartExecute() { beginTimeEdit(0); }
void TQuorvaneMain::TypeSelEndExecute() { beginTimeEdit(1); }
void TQuorvaneMain::UndoExecute() { State.UndoMarks(); }
void TQuorvaneMain::RedoExecute() { State.RedoMarks(); }
void TQuorvaneMain::ZoomInExecute() { Waveform->zoomIn(); }
void TQuorvaneMain::ZoomOutExecute() { Waveform->zoomOut(); }
void TQuorvaneMain::ZoomWholeFileExecute() { Waveform->showWholeFile(); }
void TQuorvaneMain::EachChannelExecute() { Waveform->setEachChannel(EachChannel->isChecked()); }

void TQuorvaneMain::beginTimeEdit(int index)
{
    QLabel *label = m_panels[index];
    m_timeEditPanel = index;
    QRect area = label->geometry();
    area.setWidth(qMax(area.width(), TimeEditor->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.0000000")) + 12));
    TimeEditor->setGeometry(area);
    TimeEditor->setText(FormatMediaTime(index == 0 ? State.SelStart : State.SelEnd));
    TimeEditor->selectAll();
    TimeMessage->hide();
    TimeEditor->show();
    TimeEditor->raise();
    TimeEditor->setFocus(Qt::ShortcutFocusReason);
}

void TQuorvaneMain::commitTimeEdit()
{
    if (m_timeEditPanel < 0)
        return;
    QString message;
    const std::optional<REFERENCE_TIME> t = ReadTypedTime(TimeEditor->text(), &message);
    if (!t) {
        showTimeMessage(message);
        return;
    }
    const int index = m_timeEditPanel;
    endTimeEdit();
    // The file may have been closed while the field was open: then there is no mark to set.
    if (!State.IsFileOpen())
        return;
    if (index == 0)
        State.SetSelStart(*t);
    else
        State.SetSelEnd(*t);
}

void TQuorvaneMain::endTimeEdit()
{
    m_timeEditPanel = -1;
    TimeMessage->hide();
    if (TimeEditor->hasFocus())
        TrackBar->setFocus();
    TimeEditor->hide();
}

void TQuorvaneMain::showTimeMessage(const QString &message)
{
    // Above the field, as wide as the window allows, so that the whole message shows.
    TimeMessage->setText(message);
    const QPoint at = TimeEditor->mapTo(this, QPoint(0, 0));
    const int width = qMax(100, qMin(TimeMessage->sizeHint().width(), this->width() - at.x() - 4));
    const int height = TimeMessage->heightForWidth(width);
    TimeMessage->setGeometry(at.x(), at.y() - height - 2, width, height);
    TimeMessage->show();
    TimeMessage->raise();
}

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
    ShowWaveform();
}

void TQuorvaneMain::ShowWaveform()
{
    Waveform->setPosition(State.Current);
    Waveform->setMarks(State.SelStart, State.SelEnd);
    const TMarks marks{State.SelStart, State.SelEnd};
    if (m_summaryMarks != marks) {
        // The marks that Open sets are no change of the user's.
        m_summaryNote = m_summaryMarks.has_value();
        m_summaryMarks = marks;
        if (State.IsFileOpen() && State.HasValidSelection()) {
            m_previewer->ask(marks.SelStart, marks.SelEnd);
        } else {
            m_excerptSummary.clear();
            Waveform->setExcerptStart(std::nullopt);
            Waveform->setExcerptText(QString());
            LengthPanel->setToolTip(QString());
        }
    }
    // Their keys are on no bar: the keys work only while the commands are up to date.
    for (TCommand *command : {ZoomIn, ZoomOut, ZoomWholeFile})
        command->update();
}

void TQuorvaneMain::excerptAnswered()
{
    const std::optional<ExcerptPreviewer::Answer> answer = m_previewer->answer();
    // An answer to marks that have changed since is stale: the question about the new ones is on its way.
    if (!answer || !m_summaryMarks || m_summaryMarks->SelStart != answer->selStart
        || m_summaryMarks->SelEnd != answer->selEnd || !State.IsFileOpen())
        return;
    QString text = answer->failure;
    std::optional<REFERENCE_TIME> keyFrame;
    if (const std::optional<ExcerptPreview> &excerpt = answer->excerpt) {
        m_excerptStartFor = std::make_pair(answer->selStart, excerpt->start);
        if (excerpt->keyFrameStart) {
            keyFrame = excerpt->start;
            text = Texts::excerptFromKeyFrame(FormatMediaTime(excerpt->duration()), FormatMediaTime(excerpt->start),
                                              answer->selStart - excerpt->start);
        } else {
            text = Texts::excerptLasts(FormatMediaTime(excerpt->duration()));
        }
    }
    m_excerptSummary = text;
    Waveform->setExcerptStart(keyFrame);
    Waveform->setExcerptText(text);
    LengthPanel->setToolTip(text);
    if (m_summaryNote && !text.isEmpty())
        showStatusNote(text);
}

void TQuorvaneMain::showWaveformMenu(QWidget *parent, const QPoint &globalPos)
{
    QMenu menu(parent);
    for (TCommand *command : {ZoomIn, ZoomOut, ZoomWholeFile, EachChannel}) {
        TApplication::runGuarded([command] { command->update(); });
        menu.addAction(command->action());
    }
    menu.exec(globalPos);
}

// Events.

void TQuorvaneMain::TrackBarChange()
{
    if (State.Prefs.StopOnMove)
        Stop->execute();
    State.SeekTo(FromTrackPosition(TrackBar->value()));
}

void TQuorvaneMain::WaveformChange(REFERENCE_TIME t)
{
    if (!State.IsFileOpen())
        return;
    if (State.Prefs.StopOnMove)
        Stop->execute();
    State.SeekTo(t);
}

void TQuorvaneMain::WaveformMarkMoved(bool endMark, REFERENCE_TIME t)
{
    if (!State.IsFileOpen())
        return;
    if (endMark)
        State.SetSelEnd(t);
    else
        State.SetSelStart(t);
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
    if (watched == TimeEditor) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            endTimeEdit();
            return true;
        }
        // Leaving the field cancels, as Escape does; a refused text stays in place until then.
        if (event->type() == QEvent::FocusOut && m_timeEditPanel >= 0) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                endTimeEdit();
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && m_panels.size() > 1
        && (watched == m_panels[0] || watched == m_panels[1])) {
        TCommand *command = watched == m_panels[0] ? TypeSelStart : TypeSelEnd;
        TApplication::runGuarded([command] { command->execute(); });
        return true;
    }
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
