#include "DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
// Let the service choose how long the notice stays.
constexpr int serverDefaultTimeout = -1;

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, Sender sender, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_sender(std::move(sender)) {
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::show(const QString& summary, const QString& body) {
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_sender.desktopEntry},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    // The "default" action is what a click on the notice itself invokes.
    const QStringList actions{defaultAction, QStringLiteral("Open")};
    call << m_sender.appName << m_current << m_sender.appIcon << summary << body << actions << hints
         << serverDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (!reply.isError()) {
            m_current = reply.value();
            m_ours.insert(m_current);
        }
        finished->deleteLater();
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    if (m_ours.contains(id) && action == defaultAction)
        Q_EMIT activated();
}

void DesktopNotifications::onClosed(uint id, uint) {
    m_ours.remove(id);
    if (id == m_current)
        m_current = 0;
}
