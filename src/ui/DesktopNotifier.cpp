#include "ui/DesktopNotifier.h"

#include "core/ExcerptName.h"
#include "core/Texts.h"

#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QVariantMap>

NotificationSender::~NotificationSender() = default;

DBusNotificationSender::DBusNotificationSender() = default;

DBusNotificationSender::DBusNotificationSender(const QDBusConnection &connection)
    : m_connection(connection)
{
}

QDBusMessage DBusNotificationSender::notifyMessage(const DesktopNotification &notification)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                          QLatin1String(Interface), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!notification.DesktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notification.DesktopEntry);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): a new
    // notification, no actions, the server's own timeout.
    message << notification.AppName << uint(0) << notification.IconName << notification.Summary
            << notification.Body << QStringList() << hints << int(-1);
    return message;
}

void DBusNotificationSender::send(const DesktopNotification &notification)
{
    if (!m_connection)
        m_connection = QDBusConnection::sessionBus();
    if (!m_connection->isConnected())
        return;
    // The answer (the notification's id, or an error when no service runs) is of no use: the pending
    // call is dropped at once and the reply discarded when it comes.
    m_connection->asyncCall(notifyMessage(notification));
}

namespace {
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// The icon and the desktop entry carry the name the desktop knows the program by.
QString desktopName()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("quorvane") : name;
}
} // namespace

SaveNotifier::SaveNotifier()
    : m_sender(std::make_unique<DBusNotificationSender>())
    , m_clock(steadyNow)
{
}

SaveNotifier::~SaveNotifier() = default;

void SaveNotifier::setSender(std::unique_ptr<NotificationSender> sender)
{
    m_sender = sender ? std::move(sender) : std::make_unique<DBusNotificationSender>();
}

void SaveNotifier::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
}

void SaveNotifier::saveStarted()
{
    m_started = m_clock();
}

bool SaveNotifier::saveEnded(const QString &outputFile, bool completed, bool userAway)
{
    if (!m_started)
        return false;
    const std::chrono::milliseconds took = m_clock() - *m_started;
    m_started.reset();
    if (!completed || !userAway || took < LongSave)
        return false;
    m_sender->send(savedNotification(outputFile));
    return true;
}

DesktopNotification SaveNotifier::savedNotification(const QString &outputFile)
{
    return {Texts::title(), desktopName(), Texts::saved(), ExtractFileName(outputFile), desktopName()};
}
