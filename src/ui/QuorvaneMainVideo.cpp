// The main window's picture of the open file, and the height it takes.
#include "ui/QuorvaneMain.h"

#include "core/Texts.h"
#include "ui/SizeConstraints.h"
#include "ui/VideoView.h"
#include "ui/ViewArea.h"

#include <QScreen>

#include <algorithm>
#include <utility>

namespace {
// Below this the picture is too small to tell anything by; the window then reaches below the screen.
constexpr int MinVideoHeight = 60;
} // namespace

void TQuorvaneMain::ShowVideo()
{
    if (!State.Graph)
        return;
    const std::shared_ptr<IPlaybackVideo> video = State.Graph->QueryVideo();
    const IPlaybackVideo::Kind kind = video ? video->kind() : IPlaybackVideo::Kind::None;
    int needed = 0;
    if (kind == IPlaybackVideo::Kind::Frames) {
        VideoView->setVideo(video);
        QSize picture = video->displaySize();
        if (picture.isEmpty())
            picture = QSize(4, 3);
        needed = int((qint64(width()) * picture.height() + picture.width() / 2) / picture.width());
    } else if (kind == IPlaybackVideo::Kind::NoDecoder) {
        VideoView->setNote(Texts::noVideoDecoder());
        needed = VideoView->sizeHint().height();
    } else {
        return;
    }
    ViewArea->setVideoShown(true);
    // A window the user has made taller than the views need gives the picture that room first.
    const int room = isVisible() ? std::max(0, ViewArea->height() - TViewArea::DefaultWaveformHeight) : 0;
    int growth = std::max(0, needed - room);
    if (QScreen *screen = this->screen()) {
        const int free = screen->availableGeometry().height() - frameGeometry().height();
        growth = std::min(growth, std::max(free, MinVideoHeight));
    }
    m_videoGrowth = growth;
    const int top = m_constraints->outerBounds().top();
    growHeight(growth);
    if (const int raised = m_constraints->outerBounds().top(); raised != top)
        m_videoRaise = std::pair{top, raised};
}

void TQuorvaneMain::HideVideo()
{
    VideoView->setVideo(nullptr);
    ViewArea->setVideoShown(false);
    const int growth = std::exchange(m_videoGrowth, 0);
    growHeight(-growth);
    if (const auto raise = std::exchange(m_videoRaise, std::nullopt);
        raise && m_constraints->outerBounds().top() == raise->second)
        m_constraints->setTop(raise->first);
}

void TQuorvaneMain::growHeight(int delta)
{
    if (delta == 0)
        return;
    // Never below what the bars need (a window the user made low while the picture was there).
    const int frame = m_constraints->outerBounds().height() - height();
    const int target = std::max(minimumSizeHint().height() + frame, m_constraints->outerBounds().height() + delta);
    if (m_constraints->minHeight() > 0) {
        // A locked height stays locked, at the new height; the width's limits stay as they are.
        m_constraints->setMaxHeight(0);
        m_constraints->setMinHeight(target);
        m_constraints->setMaxHeight(target);
    }
    m_constraints->setOuterHeight(target);
    if (!isVisible())
        return;
    // A window that has grown past the bottom of its screen moves up as far as it must.
    if (QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        const QRect outer = m_constraints->outerBounds();
        if (outer.bottom() > available.bottom())
            m_constraints->setTop(std::max(available.top(), available.bottom() + 1 - outer.height()));
    }
}
