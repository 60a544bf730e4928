#pragma once

#include "core/MediaTime.h"
#include "core/Preferences.h"

#include <QDialog>
#include <QSpinBox>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The precision count: 1 to 2147483647, stepped by 1. Typing accepts digits, the signs, the decimal
// separator and control keys; a text that is not a 32-bit integer reads as 1, and an integer below 1
// reads as 1 (the text itself is pulled into range when the field loses focus).
class TCountEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TCountEdit(QWidget *parent = nullptr);

    // The count as the dialog reads it, from the text as it stands.
    int Value() const;
    // Sets the count, pulled into range, and rewrites the text.
    void SetValue(qint64 value);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;

signals:
    // The text changed, whether or not it reads as a new count.
    void countTextChanged();

protected:
    int valueFromText(const QString &text) const override;
    StepEnabled stepEnabled() const override;

private:
    int valueOfText(const QString &text) const;
};

// The preferences dialog: edits a copy of the main window's TPreferences.
class TQuorvaneOptions : public QDialog {
    Q_OBJECT
public:
    explicit TQuorvaneOptions(QWidget *parent = nullptr);

    // count x 10^unit x 10000, in 100-ns units; cannot overflow.
    REFERENCE_TIME GetPrecision() const;
    // Chooses the coarsest unit in which P (truncated to whole milliseconds) is a whole count. Throws
    // Error("Range check error") after selecting the unit when the count does not fit 32 bits.
    void SetPrecision(REFERENCE_TIME P);

    void GetPreferences(TPreferences &prefs) const;
    void SetPreferences(const TPreferences &prefs);
    // Shows the dialog modally; true exactly when it was closed with OK.
    bool ExecutePreferences();

    // What Customize opens once the dialog has closed with Cancel (the main window's customization).
    void setCustomizeHandler(std::function<void()> handler);

    TCountEdit *SpinEdit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *LbCurrent = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QCheckBox *CBStopOnEnd = nullptr;
    QCheckBox *CBStopOnMove = nullptr;
    QCheckBox *CBRemPosition = nullptr;
    QCheckBox *CBRestoreLayout = nullptr;
    QPushButton *BCustomize = nullptr;
    QPushButton *BOK = nullptr;
    QPushButton *BCancel = nullptr;

    void FormCreate();
    void UpdatePrecision();
    // Enter in the count field presses OK; true when the key was taken.
    bool SpinEdit1KeyDown(int key);
    void BCustomizeClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    std::function<void()> m_customize;
};
