/*
 * Lets the user edit playback, window and step-length preferences in a modal dialog, where the
 * step is a whole count times a decimal unit. The main window's values go in through
 * SetPreferences, ExecutePreferences runs the dialog, and GetPreferences reads the controls back.
 * The count field judges its text as it stands, so the read-out label, the arrows and the stored
 * precision agree even in the middle of typing. A change of count or unit leads to
 * UpdatePrecision, which recomputes the label from GetPrecision.
 */
#include "ui/QuorvaneOptions.h"

#include "core/Error.h"
#include "core/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int CountMin = 1;
constexpr int CountMax = std::numeric_limits<std::int32_t>::max();
constexpr int UnitCount = 4;
constexpr REFERENCE_TIME UnitsPerMillisecond = 10'000;

// Client size of the dialog's design; the layout may make it larger so that every text fits.
constexpr QSize DesignSize(281, 339);

// Filters single characters only. A decimal separator may be typed although parseCount cannot read
// it, so "1.5" is let through as unfinished text and reads as 1.
bool isCountCharacter(QChar c)
{
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
        || QString(c) == QLocale().decimalPoint();
}

// The field writes its value in the locale's own digits (Arabic-Indic, Devanagari, ...); each decimal
// digit is read by its value, so that the shown count reads back as itself.
qint64 parseCount(const QString &text, bool *ok)
{
    QString latin = text.trimmed();
    for (QChar &c : latin) {
        if (c.isDigit())
            c = QChar(u'0' + c.digitValue());
    }
    // toLongLong works by the C locale, which is why the digits were made Latin first. It clears
    // ok for an empty text, a lone sign, or a number beyond 64 bits.
    return latin.toLongLong(ok);
}
} // namespace

TCountEdit::TCountEdit(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(CountMin, CountMax);
    setSingleStep(1);
    setAccelerated(false);
    // Typing changes the editor's text; setting or stepping the value rewrites it with its signals
    // blocked and reports through textChanged instead.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TCountEdit::countTextChanged);
    // One edit may arrive through both connections, so a receiver of countTextChanged must
    // tolerate repeats.
    connect(this, &QSpinBox::textChanged, this, &TCountEdit::countTextChanged);
}

// The single reading of the text that Value, fixup and valueFromText share. A number outside 32
// bits falls back to the minimum instead of being clamped: "3000000000" reads as 1, not
// 2147483647. Inside 32 bits the clamp applies, so "-5" also gives 1.
int TCountEdit::valueOfText(const QString &text) const
{
    bool ok = false;
    const qint64 v = parseCount(text, &ok);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return CountMin;
    return int(std::clamp<qint64>(v, minimum(), maximum()));
}

int TCountEdit::Value() const
{
    return valueOfText(text());
}

void TCountEdit::SetValue(qint64 value)
{
    setValue(int(std::clamp<qint64>(value, minimum(), maximum())));
    // setValue leaves a text alone when the value did not change; the field always shows the value set.
    if (text() != textFromValue(this->value()))
        lineEdit()->setText(textFromValue(this->value()));
}

// Invalid makes Qt refuse the keystroke, so it is kept for foreign characters. Empty text, "-",
// "0" and numbers that are too large are Intermediate: they may stand while the user types, and
// fixup replaces them later.
QValidator::State TCountEdit::validate(QString &input, int &) const
{
    if (!std::all_of(input.cbegin(), input.cend(), isCountCharacter))
        return QValidator::Invalid;
    bool ok = false;
    const qint64 v = parseCount(input, &ok);
    if (ok && v >= minimum() && v <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

void TCountEdit::fixup(QString &input) const
{
    input = textFromValue(valueOfText(input));
}

// Keeps the base class's value() on the same reading as Value().
int TCountEdit::valueFromText(const QString &text) const
{
    return valueOfText(text);
}

void TCountEdit::stepBy(int steps)
{
    // Step from what the text reads as, not from the last accepted value.
    const int from = Value();
    // The base class steps from value(), which is stale while the text is not acceptable. With 50
    // accepted and "0" typed over it, the text reads as 1, so a step up gives 2 and not 51.
    if (from != value())
        setValue(from);
    QSpinBox::stepBy(steps);
}

// Judges by the text, as stepBy does, so an arrow is enabled exactly when a step from the shown
// count can move.
QAbstractSpinBox::StepEnabled TCountEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    const int from = Value();
    if (from < maximum())
        enabled |= StepUpEnabled;
    if (from > minimum())
        enabled |= StepDownEnabled;
    return enabled;
}

TQuorvaneOptions::TQuorvaneOptions(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QuorvaneOptions"));
    buildControls();
    // Needs the controls that buildControls creates, so it must come second.
    FormCreate();
}

void TQuorvaneOptions::buildControls()
{
    setWindowTitle(tr("Preferences"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(tr("&Precision"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setToolTip(tr("Position increment while moving forward or backward (it doesn\u00b4t change trackbar increment)"));
    SpinEdit1 = new TCountEdit(GroupBox1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    // The order matters: GetPrecision and SetPrecision use the index as the power of ten in
    // milliseconds, so "tenth" at index 2 means 100 ms.
    ComboBox1->addItems({tr("thousandth"), tr("hundredth"), tr("tenth"), tr("seconds")});
    LbCurrent = new QLabel(QStringLiteral("LBCurrent"), GroupBox1);
    LbCurrent->setObjectName(QStringLiteral("LbCurrent"));
    {
        // Room for the widest read-out, so that the fixed-size dialog never cuts it.
        const QFontMetrics fm(LbCurrent->font());
        const QString unit = QLatin1Char(' ') + Texts::seconds();
        // Measures the two extremes: the largest count in whole seconds, and the same count in
        // thousandths, which adds a decimal separator.
        LbCurrent->setMinimumWidth(std::max(fm.horizontalAdvance(QStringLiteral("2147483647") + unit),
                                            fm.horizontalAdvance(QLocale().toString(2147483.647, 'g', 15) + unit)));
    }
    auto *row = new QHBoxLayout(GroupBox1);
    row->addWidget(SpinEdit1);
    row->addWidget(ComboBox1);
    row->addSpacing(6);
    row->addWidget(LbCurrent, 1);

    GroupBox2 = new QGroupBox(tr("P&layback"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    CBStopOnEnd = new QCheckBox(tr("S&top when end is reached."), GroupBox2);
    CBStopOnEnd->setObjectName(QStringLiteral("CBStopOnEnd"));
    CBStopOnEnd->setToolTip(tr("Stop when moving to track end (reopen file to take effect)"));
    CBStopOnMove = new QCheckBox(tr("&Stop when moving trackbar."), GroupBox2);
    CBStopOnMove->setObjectName(QStringLiteral("CBStopOnMove"));
    CBStopOnMove->setToolTip(tr("Moving the trackbar will stop playback"));
    auto *playback = new QVBoxLayout(GroupBox2);
    playback->addWidget(CBStopOnEnd);
    playback->addWidget(CBStopOnMove);

    GroupBox3 = new QGroupBox(tr("&GUI"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    CBRemPosition = new QCheckBox(tr("&Remember window position."), GroupBox3);
    CBRemPosition->setObjectName(QStringLiteral("CBRemPosition"));
    CBRemPosition->setToolTip(tr("Window will restore its last position and size"));
    CBRestoreLayout = new QCheckBox(tr("&Next time restore default layout."), GroupBox3);
    CBRestoreLayout->setObjectName(QStringLiteral("CBRestoreLayout"));
    CBRestoreLayout->setToolTip(tr("Erase custom layout (restart program to take effect)"));
    // The button sits inside the GUI group's area, below its check boxes.
    BCustomize = new QPushButton(tr("C&ustomize..."), GroupBox3);
    BCustomize->setObjectName(QStringLiteral("BCustomize"));
    BCustomize->setToolTip(tr("Customize toolbar and menu items"));
    auto *gui = new QVBoxLayout(GroupBox3);
    gui->addWidget(CBRemPosition);
    gui->addWidget(CBRestoreLayout);
    gui->addStretch(1);
    auto *customizeRow = new QHBoxLayout;
    customizeRow->addSpacing(20);
    customizeRow->addWidget(BCustomize);
    customizeRow->addStretch(1);
    gui->addLayout(customizeRow);

    BOK = new QPushButton(tr("&OK"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setDefault(true);
    BCancel = new QPushButton(tr("&Cancel"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BOK);
    buttons->addWidget(BCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox2);
    main->addWidget(GroupBox3, 1);
    main->addLayout(buttons);

    setTabOrder(BOK, BCancel);
    setTabOrder(BCancel, SpinEdit1);
    setTabOrder(SpinEdit1, ComboBox1);
    setTabOrder(ComboBox1, CBStopOnEnd);
    setTabOrder(CBStopOnEnd, CBStopOnMove);
    setTabOrder(CBStopOnMove, CBRemPosition);
    setTabOrder(CBRemPosition, CBRestoreLayout);
    setTabOrder(CBRestoreLayout, BCustomize);
    // The first control of the tab order has the focus when the dialog first opens.
    BOK->setFocus();

    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BCustomize, &QPushButton::clicked, this, &TQuorvaneOptions::BCustomizeClick);
    connect(SpinEdit1, &TCountEdit::countTextChanged, this, &TQuorvaneOptions::UpdatePrecision);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TQuorvaneOptions::UpdatePrecision);
    // The filter sees the field's key presses before the spin box handles them.
    SpinEdit1->installEventFilter(this);

    setFixedSize(layout()->sizeHint().expandedTo(DesignSize));
}

void TQuorvaneOptions::FormCreate()
{
    SpinEdit1->setMaximum(CountMax);
    ComboBox1->setCurrentIndex(0);
}

// A count of 25 in hundredths (index 1) gives 25 x 10 x 10000 = 2500000. The multiplication runs
// in REFERENCE_TIME, because even the largest count in seconds, about 2.1e16, is far beyond 32
// bits.
REFERENCE_TIME TQuorvaneOptions::GetPrecision() const
{
    const auto factor = REFERENCE_TIME(std::pow(10.0, ComboBox1->currentIndex()));
    const REFERENCE_TIME count = SpinEdit1->Value();
    return count * factor * UnitsPerMillisecond;
}

void TQuorvaneOptions::SetPrecision(REFERENCE_TIME P)
{
    REFERENCE_TIME q = P / UnitsPerMillisecond;
    int index = 0;
    // 2500000 becomes 250 ms, divides once to 25 at index 1 and stops there. The index limit keeps
    // 60 seconds as 60 instead of dividing on to 6. Zero runs through to the seconds unit, where
    // SetValue raises it to 1.
    while (index < UnitCount - 1) {
        if (q % 10 != 0)
            break;
        q /= 10;
        ++index;
    }
    ComboBox1->setCurrentIndex(index);
    // Checked before SetValue, which would otherwise clamp a count that is too large without a
    // word.
    if (q < std::numeric_limits<std::int32_t>::min() || q > std::numeric_limits<std::int32_t>::max())
        throw Error(Texts::rangeCheckError());
    SpinEdit1->SetValue(q);
}

void TQuorvaneOptions::GetPreferences(TPreferences &prefs) const
{
    // Only these five fields are written; whatever else prefs holds stays as it was.
    prefs.Precision = GetPrecision();
    prefs.StopOnMove = CBStopOnMove->isChecked();
    prefs.StopOnEnd = CBStopOnEnd->isChecked();
    prefs.RememberPosition = CBRemPosition->isChecked();
    prefs.RestoreLayout = CBRestoreLayout->isChecked();
}

void TQuorvaneOptions::SetPreferences(const TPreferences &prefs)
{
    // Comes first and may throw, in which case the check boxes keep their earlier state.
    SetPrecision(prefs.Precision);
    CBStopOnMove->setChecked(prefs.StopOnMove);
    CBStopOnEnd->setChecked(prefs.StopOnEnd);
    CBRemPosition->setChecked(prefs.RememberPosition);
    CBRestoreLayout->setChecked(prefs.RestoreLayout);
}

bool TQuorvaneOptions::ExecutePreferences()
{
    return exec() == QDialog::Accepted;
}

// Replaces any earlier handler; with an empty one, Customize merely cancels the dialog.
void TQuorvaneOptions::setCustomizeHandler(std::function<void()> handler)
{
    m_customize = std::move(handler);
}

void TQuorvaneOptions::UpdatePrecision()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // 2500000 units show as 0.25. Fifteen significant digits hold even the longest value,
    // 2147483.647, without an exponent.
    const double seconds = double(GetPrecision()) / double(MediaTime::Second);
    const QString text = locale.toString(seconds, 'g', 15) + QLatin1Char(' ') + Texts::seconds();
    if (LbCurrent->text() != text)
        LbCurrent->setText(text);
}

bool TQuorvaneOptions::SpinEdit1KeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // The typed text needs no committing first, since GetPrecision reads it directly.
    BOK->click();
    return true;
}

void TQuorvaneOptions::BCustomizeClick()
{
    // Drops the edits and hides the dialog before the handler runs. exec() returns only after this
    // slot does, so the handler still runs inside it.
    reject();
    if (m_customize)
        m_customize();
}

void TQuorvaneOptions::showEvent(QShowEvent *event)
{
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Preferences equal to the current controls send no change signal, so the label is brought up
    // to date at each show.
    UpdatePrecision();
    QDialog::showEvent(event);
}

bool TQuorvaneOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows Enter, so neither the field nor the dialog's default button acts on
    // the same key press again.
    if (watched == SpinEdit1 && event->type() == QEvent::KeyPress
        && SpinEdit1KeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}
