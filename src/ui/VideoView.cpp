/*
 * Shows the latest picture of a playback graph, or a note in its place. The graph posts an event
 * when a picture waits; event() passes it to takeFrame, which fetches the picture, wraps it in a
 * QImage and asks for a repaint. setVideo and setNote both detach from the former graph first, so
 * one source at a time feeds the view.
 */
#include "ui/VideoView.h"

#include <QPainter>

TVideoView::TVideoView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoView"));
    // Every pixel is painted on each paint: no background fill first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Without this the graph would keep a pointer to a destroyed view as its receiver.
TVideoView::~TVideoView() { unregister(); }

void TVideoView::unregister()
{
    if (const std::shared_ptr<IPlaybackVideo> video = m_video.lock())
        video->setFrameReceiver(nullptr, QEvent::None);
    m_video.reset();
}

void TVideoView::setVideo(const std::shared_ptr<IPlaybackVideo> &video)
{
    unregister();
    m_frame = TVideoFrame();
    m_image = QImage();
    m_note.clear();
    m_video = video;
    // A picture that is waiting already (the preroll of Open) is posted at once.
    if (video)
        video->setFrameReceiver(this, VideoFrameEventType);
    updateGeometry();
    update();
}

void TVideoView::setNote(const QString &note)
{
    // Has to come before m_note is set, because setVideo clears the note.
    setVideo(nullptr);
    m_note = note;
    updateGeometry();
    update();
}

bool TVideoView::event(QEvent *event)
{
    if (event->type() == VideoFrameEventType) {
        takeFrame();
        return true;
    }
    return QWidget::event(event);
}

void TVideoView::takeFrame()
{
    // A notice of a graph that has been released or replaced since finds nothing new.
    const std::shared_ptr<IPlaybackVideo> video = m_video.lock();
    if (!video)
        return;
    TVideoFrame frame = video->takeFrame();
    if (frame.isNull() || frame.serial == m_frame.serial)
        return;
    m_frame = std::move(frame);
    // The QImage uses the pixels of m_frame without copying them, so it is built after the move
    // and must be replaced whenever m_frame is.
    m_image = QImage(reinterpret_cast<const uchar *>(m_frame.pixels.constData()), m_frame.width, m_frame.height,
                     m_frame.stride, QImage::Format_RGBX8888);
    update();
    emit frameShown(m_frame.serial);
}

// A picture of 1920 x 1080 in an area of 800 x 600 becomes 800 x 450, placed 75 pixels down.
QRect TVideoView::fitRect(QSize picture, const QRect &area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

QRect TVideoView::pictureRect() const
{
    return m_image.isNull() ? QRect() : fitRect(m_frame.displaySize(), rect());
}

QSize TVideoView::sizeHint() const
{
    if (!m_note.isEmpty()) {
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(m_note) + 24, metrics.height() * 3};
    }
    const QSize display = m_frame.displaySize();
    return display.isEmpty() ? QSize(320, 240) : display;
}

QSize TVideoView::minimumSizeHint() const
{
    // Width 0 lets the view become narrow, as paintEvent wraps the note; the height leaves room
    // for three lines.
    if (!m_note.isEmpty())
        return {0, fontMetrics().height() * 3};
    return {0, 0};
}

void TVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_note.isEmpty()) {
        painter.fillRect(rect(), palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, m_note);
        return;
    }
    painter.fillRect(rect(), Qt::black);
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target has the display aspect, so a picture with non-square pixels is stretched to its
    // proper shape here.
    painter.drawImage(target, m_image);
}
