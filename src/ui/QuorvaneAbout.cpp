/*
 * Builds a fixed-size dialog and drives its opacity pulse with one timer. showEvent() enters
 * FormShow(), which starts Timer1; from then on Animate() and Wait() take turns as its handler
 * through setTimer(), until hideEvent() stops it. The constructor must build the controls before
 * FormCreate(), which uses the timer and the address label. Clicks on that label arrive through an
 * event filter and open the address stored at creation.
 */
#include "ui/QuorvaneAbout.h"

#include "core/BuildConfig.h"
#include "ui/UrlOpener.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr QSize DesignSize(423, 212);
constexpr int OpacityMin = 128;
constexpr int OpacityMax = 255;
// The first tick after showing only turns the step downwards and begins the hold, so it comes
// almost at once.
constexpr int StartInterval = 1;
constexpr int HoldInterval = 3000;
constexpr int FadeInterval = 100;

QLabel *centredLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

TAbout::TAbout(QWidget *parent)
    : QDialog(parent)
{
    // The picture is the program's icon, a resource of this static library: register it explicitly.
    Q_INIT_RESOURCE(icons);
    setObjectName(QStringLiteral("About"));
    buildControls();
    FormCreate();
}

void TAbout::buildControls()
{
    setWindowTitle(tr("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(48, 48);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/app-icon.svg")).pixmap(QSize(48, 48)));

    Label1 = centredLabel(tr("Quorvane - Version 1.1.7"), QStringLiteral("Label1"), this);
    QFont titleFont = Label1->font();
    // Scales the desktop's font size by 16/11: an 11-point font gives a 16-point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 16.0 / 11.0);
    titleFont.setBold(true);
    Label1->setFont(titleFont);

    Label4 = centredLabel(tr("\u00a9 2026 The Quorvane developers"), QStringLiteral("Label4"), this);
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);

    Label6 = centredLabel(QString::fromUtf8(QUORVANE_CONTACT_EMAIL), QStringLiteral("Label6"), this);
    Label6->setTextInteractionFlags(Qt::TextSelectableByMouse);

    LabelURL = centredLabel(QString::fromUtf8(QUORVANE_WEBSITE), QStringLiteral("LabelURL"), this);
    QFont link = bold;
    link.setUnderline(true);
    LabelURL->setFont(link);
    QPalette linkPalette = LabelURL->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    LabelURL->setPalette(linkPalette);
    LabelURL->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter() watches for the mouse release.
    LabelURL->installEventFilter(this);

    Label5 = centredLabel(tr("Built on Qt, GStreamer, libogg, libvorbis, libopus and libFLAC"),
                          QStringLiteral("Label5"), this);
    Label2 = centredLabel(tr("Free software under the GNU GPL, version 3 or later, with no warranty."),
                          QStringLiteral("Label2"), this);

    BitBtn1 = new QPushButton(tr("&OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TAbout::timerTick);

    auto *texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label4);
    texts->addWidget(Label6);
    texts->addWidget(LabelURL);
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    // As wide as the picture on the left, so that the texts stay near the window's middle.
    top->addSpacing(48);
    auto *button = new QHBoxLayout;
    button->addStretch(1);
    button->addWidget(BitBtn1);
    button->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(Label5);
    main->addWidget(Label2);
    main->addStretch(1);
    main->addLayout(button);

    // Each dimension takes the larger of the layout's need and the design size, so longer
    // translations or larger fonts get their room.
    setFixedSize(layout()->sizeHint().expandedTo(DesignSize));
}

void TAbout::FormCreate()
{
    Timer1->stop();
    m_browseUrl = LabelURL->text();
}

void TAbout::setAlphaBlendValue(int value)
{
    m_alphaBlendValue = value;
    if (!qFuzzyCompare(windowOpacity(), value / 255.0))
        setWindowOpacity(value / 255.0);
}

void TAbout::setTimer(int intervalMs, TimerHandler handler)
{
    m_timerHandler = handler;
    Timer1->setInterval(intervalMs);
    // A stopped timer stays stopped here; FormShow() starts it itself.
    if (Timer1->isActive())
        Timer1->start();
}

void TAbout::timerTick()
{
    if (m_timerHandler)
        (this->*m_timerHandler)();
}

void TAbout::FormShow()
{
    // The dialog may have been hidden in mid-fade, so a new show begins again from full opacity.
    setAlphaBlendValue(OpacityMax);
    m_alphaStep = 10;
    setTimer(StartInterval, &TAbout::Animate);
    Timer1->start();
}

void TAbout::FormHide()
{
    Timer1->stop();
}

void TAbout::Animate()
{
    int v = m_alphaBlendValue + m_alphaStep;
    // From 255 the value falls by 10 to 135 in 12 ticks; the 13th gives 125, which is raised to
    // 128 and turns the step to +10. The way up passes 138 to 248 and then 258, which is cut to
    // 255. Only this upper end is followed by a hold.
    if (v <= OpacityMin) {
        v = OpacityMin;
        m_alphaStep = -m_alphaStep;
    } else if (v >= OpacityMax) {
        v = OpacityMax;
        m_alphaStep = -m_alphaStep;
        setTimer(HoldInterval, &TAbout::Wait);
    }
    setAlphaBlendValue(v);
}

void TAbout::Wait()
{
    setTimer(FadeInterval, &TAbout::Animate);
}

void TAbout::LabelURLClick()
{
    UrlOpener::open(m_browseUrl);
}

void TAbout::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; they must not move the dialog or restart the pulse.
    if (!event->spontaneous()) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        FormShow();
    }
    QDialog::showEvent(event);
}

void TAbout::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        FormHide();
    QDialog::hideEvent(event);
}

bool TAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabelURL && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The label keeps the mouse from press to release, so a release outside it means that the
        // user dragged away and gave up the click.
        if (mouse->button() == Qt::LeftButton && LabelURL->rect().contains(mouse->position().toPoint())) {
            LabelURLClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::keyPressEvent(QKeyEvent *event)
{
    // OK is both the default and the cancel button: Esc closes through it too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // This ends the dialog as accepted, where QDialog's own Esc handling would reject it.
        BitBtn1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
