#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// The About box. While shown, the whole window pulses: it holds full opacity for three seconds,
// fades in steps of 10 down to 128 and back every 100 ms, and holds again.
class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget *parent = nullptr);

    // Current opacity, 0..255 (255 fully opaque); applied to the whole window.
    int AlphaBlendValue() const { return m_alphaBlendValue; }
    void setAlphaBlendValue(int value);
    // Added to the opacity at each fading tick: +10 or -10.
    int FAlphaStep() const { return m_alphaStep; }

    // Timer1's tick handler; its interval and handler together are the pulse's phase.
    using TimerHandler = void (TAbout::*)();
    TimerHandler Timer1Handler() const { return m_timerHandler; }

    void FormCreate();
    void FormShow();
    void FormHide();
    void Animate();
    void Wait();
    void LabelURLClick();

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *LabelURL = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // Sets Timer1's interval and handler; a running timer starts its countdown afresh.
    void setTimer(int intervalMs, TimerHandler handler);
    void timerTick();

    int m_alphaBlendValue = 255;
    int m_alphaStep = 10;
    TimerHandler m_timerHandler = nullptr;
    QString m_browseUrl; // BrowseURL's address, taken from LabelURL at creation
};
