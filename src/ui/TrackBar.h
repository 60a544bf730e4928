#pragma once

#include <QSlider>

#include <functional>

// The position cursor: a horizontal slider with one position per millisecond (ToTrackPosition) that also
// shows a selection range along its track and labelled tick marks below it, spaced to fit the width.
// The arrow keys move 1 s, the page keys 10 s; a click moves the handle to the point clicked, from where it
// can be dragged. Any change of the position, by the user or by code, runs OnChange;
// SetTrackPositionSilently sets it without.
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

    // The spacing of the labelled ticks, in positions: the finest of the steps 10 ms, 20 ms, 50 ms, 0.1 s,
    // 0.2 s, 0.5 s, 1 s, 2 s, 5 s, 10 s, 15 s, 30 s, 1 min, 2 min, 5 min, 10 min, 15 min, 30 min, 1 h, 2 h, 3 h,
    // 6 h, 12 h, 1 day, and doubled days beyond, that leaves at least minPixels between two ticks when
    // `length` positions span `spanPixels`; 0 for an empty range.
    static int tickSpacing(int length, int spanPixels, int minPixels);
    // The label of the tick at `position`: [h:]m:ss (with hours when the range reaches an hour), with
    // the decimals that a spacing under a second needs; seconds alone ("0.25") under a minute.
    static QString tickLabel(int position, int spacing, int length);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    void positionChanged();
    void updateTickSpacing();
    int pixelOf(int value) const;
    int valueAt(int x) const;
    int span() const;
    QFont labelFont() const;

    int m_selStart = 0;
    int m_selEnd = 0;
};
