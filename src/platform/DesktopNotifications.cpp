/*
 * Sends notices to the desktop's notification service over D-Bus and reports clicks on them as a
 * signal. Both show and withdraw build a Request, which goes straight to dispatch or, while a
 * Notify call awaits its reply, into the single slot m_next. The reply handler records the id the
 * service gave and then dispatches what waited. Signals from the service come back through two
 * slots, which compare ids with m_ours and m_current.
 */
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
// Let the service choose how long a normal notice stays; trouble stays until it is replaced.
constexpr int serverDefaultTimeout = -1;
constexpr int neverExpires = 0;
// The urgency hint travels as a D-Bus byte, hence uchar: an int would go out as another type.
constexpr uchar normalUrgency = 1;
constexpr uchar criticalUrgency = 2;

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, Sender sender, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_sender(std::move(sender)) {
    // The slots are found by their signature text at run time, so renaming one or changing its
    // parameters breaks the connection without a compile error.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void DesktopNotifications::show(const QString& summary, const QString& body, Urgency urgency) {
    request({false, summary, body, urgency});
}

void DesktopNotifications::withdraw() {
    request({true, {}, {}, Urgency::normal});
}

void DesktopNotifications::request(Request next) {
    // Without a bus the request is dropped, not kept for later.
    if (!m_bus.isConnected())
        return;
    if (m_inFlight) {
        // With notice A in flight, show(B) followed by withdraw() leaves just the close request
        // here: B is never sent, and A is closed once its id is known.
        m_next = std::move(next);
        return;
    }
    dispatch(next);
}

void DesktopNotifications::dispatch(const Request& request) {
    if (request.close) {
        if (m_current == 0)
            return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
        call << m_current;
        m_bus.asyncCall(call);
        // Forgotten without waiting for NotificationClosed, so a late click on this notice is
        // ignored and the next show starts from id 0.
        m_ours.remove(m_current);
        m_current = 0;
        return;
    }
    const bool critical = request.urgency == Urgency::critical;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_sender.desktopEntry},
        {QStringLiteral("urgency"), QVariant::fromValue(critical ? criticalUrgency : normalUrgency)}};
    // A click opens the window; trouble stays on screen even so, until it clears.
    if (critical)
        hints.insert(QStringLiteral("resident"), true);
    // The "default" action is what a click on the notice itself invokes.
    const QStringList actions{defaultAction, QStringLiteral("Open")};
    // The second argument is the id to replace, 0 for a new notice. Notify fixes the order and
    // types of these arguments.
    call << m_sender.appName << m_current << m_sender.appIcon << request.summary << request.body << actions
         << hints << (critical ? neverExpires : serverDefaultTimeout);
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (!reply.isError()) {
            m_current = reply.value();
            m_ours.insert(m_current);
        }
        finished->deleteLater();
        // Cleared before the waiting request goes out, because dispatching a Notify sets it again.
        m_inFlight = false;
        if (m_next) {
            const Request next = *m_next;
            m_next.reset();
            dispatch(next);
        }
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    if (m_ours.contains(id) && action == defaultAction)
        Q_EMIT activated();
}

void DesktopNotifications::onClosed(uint id, uint) {
    // When an older notice closes after a newer one took its place, the ids differ and m_current
    // stays.
    m_ours.remove(id);
    if (id == m_current)
        m_current = 0;
}
