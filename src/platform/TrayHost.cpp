/*
 * Finds out over D-Bus, without blocking, whether the tray watcher answers, and emits ready() once
 * it does or once there is nobody to ask. A round starts in ask(), which asks the bus whether the
 * name has an owner; askWatcher() then sends two calls together and answered() counts them in. A
 * round that met silence leads to another, at once if the owner changed meanwhile, otherwise when
 * the one-shot timer fires. After m_ready is set no new round begins.
 */
#include "TrayHost.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <utility>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// The bus gives up on an unanswered call after this long; it then counts as silence.
constexpr int patienceMs = 25'000;

} // namespace

TrayHost::TrayHost(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_owners(new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this))
    , m_again(new QTimer(this)) {
    m_again->setSingleShot(true);
    m_again->setInterval(askAgainMs);
    connect(m_again, &QTimer::timeout, this, &TrayHost::ask);
    connect(m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        // During a round ask() returns at once, so the change is only noted here for answered() to
        // pick up. Outside a round the flag becomes false and ask() acts on the change directly.
        m_ownerChanged = m_asking;
        ask();
    });
}

void TrayHost::start() {
    ask();
}

void TrayHost::ask() {
    if (m_ready || m_asking)
        return;
    if (!m_bus.isConnected()) {
        // Without a bus Qt's own check has nobody to wait for either.
        becomeReady();
        return;
    }
    // Held through both stages of a round. It has to be cleared before answered() calls ask()
    // again, which would otherwise return without asking.
    m_asking = true;
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << watcherService;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner, patienceMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // The bus daemon answers this call itself, so a hung watcher can't delay it. An error is
        // handled like "no owner".
        if (reply.isError() || !reply.value()) {
            m_asking = false;
            becomeReady();
            return;
        }
        askWatcher();
    });
}

void TrayHost::askWatcher() {
    // The two calls Qt makes itself, in the same order.
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    QDBusMessage property = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
    property << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    m_awaited = 2;
    m_silent = false;
    for (const QDBusMessage& message : {introspect, property}) {
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(message, patienceMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusError error = call->error();
            // Only errors that mean no answer came count as hung. Any other error, such as an
            // unknown method, is still an answer.
            answered(error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
                     error.type() == QDBusError::TimedOut);
        });
    }
}

void TrayHost::answered(bool hung) {
    // One silent call spoils the round, but the outcome waits for both: after a hung first call
    // and a good second one, m_silent is still true when the count reaches 0.
    m_silent = m_silent || hung;
    if (--m_awaited > 0)
        return;
    m_asking = false;
    if (!m_silent) {
        becomeReady();
        return;
    }
    // A watcher that went away meanwhile ends the calls with the same error as one that never
    // answers: whoever holds the name now is asked at once.
    if (std::exchange(m_ownerChanged, false)) {
        ask();
        return;
    }
    m_again->start();
}

void TrayHost::becomeReady() {
    if (m_ready)
        return;
    m_ready = true;
    // The timer may still be pending from an earlier silent round if an owner change started this
    // one.
    m_again->stop();
    Q_EMIT ready();
}
