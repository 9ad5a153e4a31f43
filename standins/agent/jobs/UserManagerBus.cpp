/*
 * Turns requests to the user's systemd manager into blocking D-Bus calls with a time limit. Method
 * calls, property reads and the ping all go through send(), which gives either the reply's
 * arguments or nothing plus an error text. connect() is the way to get an object, so the other
 * methods can count on a bus that was connected at that time.
 */
#include "UserManagerBus.h"

#include "agent/SystemdNames.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

namespace {

QString service() {
    return QString::fromLatin1(Agent::Systemd::service);
}

// Blocks the calling thread without running an event loop. A timeout comes back as an error reply
// too, so it takes the same path as a refusal by the manager.
std::optional<QVariantList> send(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs,
                                 QString* error) {
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    // Some error replies carry no text; their D-Bus error name is then the best explanation there
    // is. On success error is left untouched.
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return std::nullopt;
}

} // namespace

std::optional<UserManagerBus> UserManagerBus::connect(QString* error) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = QStringLiteral("There is no session bus to reach a systemd user manager on.");
        return std::nullopt;
    }
    return UserManagerBus(bus);
}

// Ping has no arguments and no effect, so it tests only whether the service responds. The caller
// picks the limit, which can be far shorter than callTimeoutMs.
bool UserManagerBus::answers(int timeoutMs) const {
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(service(), QString::fromLatin1(Agent::Systemd::managerPath),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    return send(m_bus, ping, timeoutMs, nullptr).has_value();
}

std::optional<QVariantList> UserManagerBus::manager(const QString& method, const QVariantList& arguments,
                                                    QString* error) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service(), QString::fromLatin1(Agent::Systemd::managerPath),
                                       QString::fromLatin1(Agent::Systemd::managerInterface), method);
    message.setArguments(arguments);
    return send(m_bus, message, callTimeoutMs, error);
}

namespace {

std::optional<QVariant> property(const QDBusConnection& bus, const QString& path, const char* interface,
                                 const char* name, QString* error) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service(), path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(interface) << QString::fromLatin1(name);
    const auto reply = send(bus, get, UserManagerBus::callTimeoutMs, error);
    if (!reply || reply->isEmpty())
        return std::nullopt;
    // Get wraps the value in a D-Bus variant. It is unwrapped here so that callers can use
    // toString() or toUInt() directly.
    return reply->front().value<QDBusVariant>().variant();
}

} // namespace

std::optional<QVariant> UserManagerBus::unitProperty(const QString& unit, const char* interface,
                                                     const char* name, QString* error) const {
    return property(m_bus, Agent::Systemd::unitObjectPath(unit), interface, name, error);
}

std::optional<QVariant> UserManagerBus::managerProperty(const char* name, QString* error) const {
    return property(m_bus, QString::fromLatin1(Agent::Systemd::managerPath), Agent::Systemd::managerInterface,
                    name, error);
}

// Polls ActiveState every 50 ms. "failed" ends the wait as well as "inactive", since the unit has
// stopped running in both cases.
bool UserManagerBus::waitUntilInactive(const QString& unit, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A read that fails gives an empty state, which doesn't count as stopped, so the loop goes
        // on.
        const auto active = unitProperty(unit, Agent::Systemd::unitInterface, "ActiveState", nullptr);
        const QString state = active ? active->toString() : QString();
        if (state == QLatin1String("inactive") || state == QLatin1String("failed"))
            return true;
        // Checked after the read, so the state is looked at once even with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}
