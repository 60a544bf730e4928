#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMimeData;
class QUrl;
class QWidget;

// Lets a widget accept files dropped from the desktop's file manager. The component filters the
// destination's events (the hook) and sets its acceptDrops (the registration); each drop yields the
// dropped names in drop order, filtered by AllowFolders, and the drop point in the destination's
// coordinates, reported through three events. An error thrown by a handler ends the drop there and
// propagates to the caller.
//
// The drop event itself only accepts the drop and takes a copy of its addresses; the names are read
// and the events raised from a queued call right after it. The file manager thus gets its answer at
// once, and a handler may show a modal message or open a file without holding the drag protocol.
class TExplorerDrop : public QObject {
    Q_OBJECT
public:
    explicit TExplorerDrop(QObject *owner);
    ~TExplorerDrop() override;

    // Whether the destination accepts drops. Written only while a destination is set; otherwise the
    // write is ignored.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool value);
    // When true, every dropped local name is accepted, folders and names that no longer exist
    // included; when false only existing files that are not directories are.
    bool AllowFolders() const { return m_allowFolders; }
    void setAllowFolders(bool value) { m_allowFolders = value; }
    // Setting a new destination hooks it and turns Enabled on; clearing it unhooks and disables.
    QWidget *DestinationControl() const { return m_destination; }
    void setDestinationControl(QWidget *control);

    std::function<void(QObject *sender)> OnBeginDrop;
    std::function<void(QObject *sender, const QStringList &files, int fileCount, int x, int y)> OnDropped;
    // sender is always null.
    std::function<void(QObject *sender, const QString &fileName)> OnFolderNotAllowed;

    // The names accepted from the current or last drop; emptied when a drop begins.
    const QStringList &FFiles() const { return m_files; }
    int FFileCount() const { return m_fileCount; }

    // Processes one drop of urls at point (destination coordinates). Only local file URLs are names;
    // other URLs are not file names and are passed over without an event.
    void HandleDrop(const QList<QUrl> &urls, const QPoint &point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HookDestination();
    void unhook();

    QPointer<QWidget> m_destination;
    bool m_hooked = false;
    bool m_enabled = false;
    bool m_allowFolders = false;
    QStringList m_files;
    int m_fileCount = 0;
};
