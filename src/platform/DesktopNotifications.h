#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Each new notice replaces the previous one, so at most one is on screen.
// Nothing here waits: a missing service simply shows nothing.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    struct Sender {
        QString appName;      // shown by the service as the source
        QString appIcon;      // a theme icon name or a file:// address
        QString desktopEntry; // the desktop entry's id, without ".desktop"
    };

    // Normal notices go after the service's usual time; critical ones stay until replaced or
    // withdrawn, and the service draws them as urgent.
    enum class Urgency { normal, critical };

    DesktopNotifications(const QDBusConnection& bus, Sender sender, QObject* parent = nullptr);

    void show(const QString& summary, const QString& body, Urgency urgency = Urgency::normal);
    // Takes this program's notice off the screen, if one is there.
    void withdraw();
    // The service's id of this program's notice on screen; 0 when none, or before the service answered.
    [[nodiscard]] uint current() const { return m_current; }

Q_SIGNALS:
    // The user clicked one of this program's notifications.
    void activated();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    struct Request {
        bool close = false;
        QString summary;
        QString body;
        Urgency urgency = Urgency::normal;
    };
    void request(Request next);
    void dispatch(const Request& request);

    QDBusConnection m_bus;
    Sender m_sender;
    uint m_current = 0; // the service's id of the notice on screen, 0 when none
    QSet<uint> m_ours;
    // One Notify at a time: the next must know the id of the last to replace it. Only the
    // latest wish waits.
    bool m_inFlight = false;
    std::optional<Request> m_next;
};
