#pragma once

#include "core/PlaybackHandle.h"

#include <QEvent>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

// The event the playback graph posts to the view when a new picture waits in its slot.
constexpr QEvent::Type VideoFrameEventType = static_cast<QEvent::Type>(QEvent::User + 111);

// The picture of the open file's video inside the main window: the latest picture of the graph, scaled to
// fit with its display aspect and centred, black beside it. Instead of a picture it can show a short note
// (a video that no installed decoder reads). The view holds the graph only weakly: releasing the graph
// is never delayed by it.
class TVideoView : public QWidget {
    Q_OBJECT
public:
    explicit TVideoView(QWidget *parent = nullptr);
    ~TVideoView() override;

    // Shows the pictures of `video` from now on; null shows none. Either way the note goes.
    void setVideo(const std::shared_ptr<IPlaybackVideo> &video);
    // Shows `note` in place of a picture.
    void setNote(const QString &note);
    QString note() const { return m_note; }

    // The picture shown now (null when none), its display size and where it lies in the view.
    const QImage &picture() const { return m_image; }
    const TVideoFrame &frame() const { return m_frame; }
    QRect pictureRect() const;
    // The largest rectangle of `picture`'s aspect that fits into `area`, centred in it.
    static QRect fitRect(QSize picture, const QRect &area);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A new picture is shown.
    void frameShown(quint64 serial);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void takeFrame();
    void unregister();

    std::weak_ptr<IPlaybackVideo> m_video;
    TVideoFrame m_frame; // owns the pixels that m_image shows
    QImage m_image;
    QString m_note;
};
