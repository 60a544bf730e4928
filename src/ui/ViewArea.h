#pragma once

#include <QWidget>

class QVBoxLayout;
class TVideoView;

// The main window's view column above the trackbar, which takes every pixel of height the window gains:
// the video's picture at the top (shown only for a file with video), and below it the place of the
// waveform. Without a picture the waveform's place takes the whole column; with one it keeps its own
// height and the picture takes the rest.
class TViewArea : public QWidget {
    Q_OBJECT
public:
    explicit TViewArea(QWidget *parent = nullptr);

    TVideoView *videoView() const { return m_video; }
    void setVideoShown(bool shown);
    bool isVideoShown() const;

    // The waveform's place: an empty area until a view is put there.
    QWidget *waveformView() const { return m_waveform; }
    // Puts `view` into the waveform's place (the area takes it over); the previous occupant is deleted.
    void setWaveformView(QWidget *view);

    // The segment list's panel, below the waveform: shown only while the list has rows (setSegmentPanelShown).
    QWidget *segmentPanel() const { return m_segments; }
    void setSegmentPanel(QWidget *panel);
    void setSegmentPanelShown(bool shown);
    bool isSegmentPanelShown() const;

    // The height the waveform's place is given by default.
    static constexpr int DefaultWaveformHeight = 140;

private:
    void updateStretch();

    QVBoxLayout *m_column = nullptr;
    TVideoView *m_video = nullptr;
    QWidget *m_waveform = nullptr;
    QWidget *m_segments = nullptr;
};
