#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A message for the desktop's notification service (org.freedesktop.Notifications).
struct DesktopNotification {
    QString AppName;
    QString IconName; // a name from the icon theme, the program's own icon
    QString Summary;
    QString Body;
    QString DesktopEntry; // the desktop file's name without ".desktop"; empty: none given
    friend bool operator==(const DesktopNotification &, const DesktopNotification &) = default;
};

// Hands a notification to whatever shows it. Sending never waits and never fails visibly.
class NotificationSender {
public:
    virtual ~NotificationSender();
    virtual void send(const DesktopNotification &notification) = 0;
};

// Calls Notify on the freedesktop notification service over D-Bus, without waiting for the answer:
// with no session bus, or no service on it, the call goes nowhere and nothing else happens.
class DBusNotificationSender final : public NotificationSender {
public:
    DBusNotificationSender(); // the session bus, connected on first use
    explicit DBusNotificationSender(const QDBusConnection &connection);

    void send(const DesktopNotification &notification) override;

    // The method call for the service.
    static QDBusMessage notifyMessage(const DesktopNotification &notification);
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *Interface = "org.freedesktop.Notifications";

private:
    std::optional<QDBusConnection> m_connection;
};

// Tells the user that a long save has ended while they were away from the program: a save that took at
// least LongSave and ended while no window of the program was active sends "Saved" and the excerpt's
// file name to the desktop.
class SaveNotifier {
public:
    static constexpr std::chrono::milliseconds LongSave{5000};
    using Clock = std::function<std::chrono::milliseconds()>; // a steady clock

    SaveNotifier();
    ~SaveNotifier();
    SaveNotifier(const SaveNotifier &) = delete;
    SaveNotifier &operator=(const SaveNotifier &) = delete;

    void saveStarted();
    // completed: the excerpt was written to its end (not cancelled, not failed). True when it notified.
    bool saveEnded(const QString &outputFile, bool completed, bool userAway);

    static DesktopNotification savedNotification(const QString &outputFile);

    // Test seams: whom to tell, and the clock that times the save. Empty restores the default.
    void setSender(std::unique_ptr<NotificationSender> sender);
    void setClock(Clock clock);

private:
    std::unique_ptr<NotificationSender> m_sender;
    Clock m_clock;
    std::optional<std::chrono::milliseconds> m_started;
};
