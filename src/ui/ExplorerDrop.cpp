#include "ui/ExplorerDrop.h"

#include "core/FileNames.h"
#include "ui/Application.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace {
bool carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

// The program only reads what is dropped: it takes the drop as a copy whenever the source offers one,
// so that a source that proposed a move (Shift held in the file manager) never deletes the file.
void acceptAsCopy(QDropEvent *event)
{
    if (event->possibleActions().testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}
} // namespace

TExplorerDrop::TExplorerDrop(QObject *owner)
    : QObject(owner)
{
}

TExplorerDrop::~TExplorerDrop()
{
    // The registration stays as it is; only the hook is taken back.
    if (m_hooked && m_destination)
        m_destination->removeEventFilter(this);
}

void TExplorerDrop::setEnabled(bool value)
{
    if (!m_destination)
        return;
    m_enabled = value;
    m_destination->setAcceptDrops(value);
}

void TExplorerDrop::setDestinationControl(QWidget *control)
{
    if (control == m_destination)
        return;
    if (!control) {
        unhook();
        return;
    }
    // Moving to another destination: the previous one is released first.
    if (m_destination)
        unhook();
    m_destination = control;
    HookDestination();
    setEnabled(true);
}

void TExplorerDrop::HookDestination()
{
    m_destination->installEventFilter(this);
    m_hooked = true;
}

void TExplorerDrop::unhook()
{
    if (!m_destination)
        return;
    if (m_hooked) {
        m_destination->removeEventFilter(this);
        m_hooked = false;
    }
    setEnabled(false);
    m_destination = nullptr;
}

bool TExplorerDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_destination || !m_hooked)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (m_enabled && carriesLocalFiles(drag->mimeData()))
            acceptAsCopy(drag);
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!m_enabled || !carriesLocalFiles(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        // The drop is taken before it is read, so that the source sees it accepted even when a
        // handler refuses what was dropped. The data belongs to the drag and ends with this event.
        acceptAsCopy(drop);
        const QList<QUrl> urls = drop->mimeData()->urls();
        const QPoint point = drop->position().toPoint();
        // A handler's error ends the drop and is shown here, before it could unwind through Qt's frames.
        QMetaObject::invokeMethod(
            this, [this, urls, point] { TApplication::runGuarded([&] { HandleDrop(urls, point); }); },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TExplorerDrop::HandleDrop(const QList<QUrl> &urls, const QPoint &point)
{
    if (OnBeginDrop)
        OnBeginDrop(this);
    m_files.clear();
    const int x = point.x();
    const int y = point.y();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString name = fileNameFromUrl(url);
        if (m_allowFolders) {
            m_files.append(name);
        } else {
            if (fileExists(name))
                m_files.append(name);
            else if (OnFolderNotAllowed)
                OnFolderNotAllowed(nullptr, name);
        }
    }
    m_fileCount = int(m_files.size());
    if (OnDropped)
        OnDropped(this, m_files, m_fileCount, x, y);
}
