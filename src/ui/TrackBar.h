#pragma once

#include <QSlider>

#include <functional>

// The position cursor: a horizontal slider in whole positions (seconds) that also shows a selection
// range along its track and tick marks below it. Any change of the position, by the user or by code,
// runs OnChange; SetTrackPositionSilently sets it without.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget *parent = nullptr);

    std::function<void()> OnChange;

    // Sets the position (clamped to the range) without running OnChange.
    void SetTrackPositionSilently(int position);

    int selStart() const { return m_selStart; }
    int selEnd() const { return m_selEnd; }
    void setSelStart(int position);
    void setSelEnd(int position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void positionChanged();
    int pixelOf(int value) const;

    int m_selStart = 0;
    int m_selEnd = 0;
};
