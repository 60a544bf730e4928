#pragma once

#include <QString>

class QObject;

// What the playback commands reach of the main window: its caption, its trackbar, its position timer,
// and the Stop and Close commands run through the command model (rules first; a disabled command does
// nothing). The main window implements it; tests use a recording fake.
class IPlaybackView {
public:
    virtual ~IPlaybackView() = default;

    virtual void setCaption(const QString &caption) = 0;

    virtual void setTrackPositionSilently(int position) = 0; // without running the change handler
    virtual void setTrackMax(int maximum) = 0;
    virtual void setTrackSelStart(int position) = 0;
    virtual void setTrackSelEnd(int position) = 0;
    virtual void setTrackEnabled(bool enabled) = 0;
    virtual void focusTrack() = 0;

    virtual void setPositionTimerEnabled(bool enabled) = 0;

    virtual void executeStop() = 0;  // run the Stop command under its rules
    virtual void executeClose() = 0; // run the Close command under its rules

    // The object that receives one QEvent of type PlaybackEventType per queued graph event.
    virtual QObject *eventReceiver() = 0;
};
