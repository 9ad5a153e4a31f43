#include "SystemdJob.h"

#include "SystemdNames.h"
#include "SystemdUnitState.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <array>

namespace Agent {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// What a probe reads, and from which interface of the unit.
enum Property { loadState, unitFileState, activeState, subState, mainPid, execStart, propertyCount };

struct PropertyName {
    const char* interface;
    const char* name;
};

constexpr std::array<PropertyName, propertyCount> properties{{
    {Systemd::unitInterface, "LoadState"},
    {Systemd::unitInterface, "UnitFileState"},
    {Systemd::unitInterface, "ActiveState"},
    {Systemd::unitInterface, "SubState"},
    {Systemd::serviceInterface, "MainPID"},
    {Systemd::serviceInterface, "ExecStart"},
}};

// The session bus as the environment names it now. The bus library reads it once per process
// and keeps it; a bus that went away and came back elsewhere must still be found.
QString sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

bool meansAway(const QString& errorName) {
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

} // namespace

struct SystemdJob::Reading {
    QPointer<const QObject> context;
    LaunchStateCallback done;
    std::array<QVariant, propertyCount> values;
    int outstanding = 0;
    QString error;
    bool settled = false;
    quint64 changes = 0; // how many changes had been told of when it started
};

SystemdJob::SystemdJob(QString label, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_unit(Systemd::serviceUnit(label))
    , m_unitPath(Systemd::unitObjectPath(m_unit))
    , m_timeoutMs(timeoutMs) {
    m_waitLimit.setSingleShot(true);
    m_waitLimit.setInterval(timeoutMs);
    connect(&m_waitLimit, &QTimer::timeout, this, [this] { answerWaiting(LaunchState::away()); });
    connectToBus();
}

SystemdJob::~SystemdJob() {
    dropConnection();
}

void SystemdJob::whenKnown(std::function<void(bool)> done) {
    if (m_manager == Manager::present || m_manager == Manager::away)
        done(m_manager == Manager::present);
    else
        m_whenKnown.push_back(std::move(done));
}

// Connecting waits for the bus to answer its greeting, which a bus still starting may take a
// while to do: never on the thread that runs the window.
void SystemdJob::connectToBus() {
    if (m_connecting)
        return;
    m_connecting = true;
    const QString name = QStringLiteral("kivu-systemd-job-%1-%2")
                             .arg(reinterpret_cast<quintptr>(this), 0, 16)
                             .arg(++m_connections);
    QPointer<SystemdJob> self(this);
    QThreadPool::globalInstance()->start([self, name, address = sessionBusAddress()] {
        const QDBusConnection bus = address.isEmpty()
                                        ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                        : QDBusConnection::connectToBus(address, name);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, bus, name] {
                if (self)
                    self->connected(bus);
                else
                    QDBusConnection::disconnectFromBus(name);
            },
            Qt::QueuedConnection);
    });
}

void SystemdJob::connected(const QDBusConnection& bus) {
    m_connecting = false;
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(bus.name());
        managerAnswered({});
        return;
    }
    m_bus = bus;
    // Signals are matched by path alone: naming the sender would have Qt look its owner up
    // with a call that blocks. Whoever sends them, they only ever start another read.
    m_bus->connect(QString(), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                   QStringLiteral("NameOwnerChanged"), {QString::fromLatin1(Systemd::service)}, QString(),
                   this, SLOT(nameOwnerChanged(QString, QString, QString)));
    m_bus->connect(QString(), m_unitPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                   SLOT(unitPropertiesChanged(QString, QVariantMap, QStringList)));
    // The unit's file and its enablement change without a PropertiesChanged.
    for (const char* signal : {"UnitFilesChanged", "Reloading"}) {
        m_bus->connect(QString(), QString::fromLatin1(Systemd::managerPath),
                       QString::fromLatin1(Systemd::managerInterface), QString::fromLatin1(signal), this,
                       SLOT(managerChanged()));
    }
    askForManager();
}

void SystemdJob::askForManager() {
    if (!m_bus || m_manager == Manager::asking)
        return;
    m_manager = Manager::asking;
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QString::fromLatin1(Systemd::service), QString::fromLatin1(Systemd::managerPath),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(ping, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // The answer comes from the manager's own unique name.
        managerAnswered(call->isError() ? QString() : call->reply().service());
    });
}

void SystemdJob::managerAnswered(const QString& owner) {
    const bool present = !owner.isEmpty();
    if (owner != m_owner)
        forget();
    m_manager = present ? Manager::present : Manager::away;
    m_owner = owner;
    if (present)
        subscribe();
    if (present) {
        m_waitLimit.stop();
        for (Waiting& waiting : std::exchange(m_waiting, {})) {
            auto reading = std::make_shared<Reading>();
            reading->context = waiting.context;
            reading->done = std::move(waiting.done);
            read(reading);
        }
    } else {
        answerWaiting(LaunchState::away());
    }
    // Told only when it changes: a manager that comes back has everything read anew.
    const bool changed = m_lastKnownPresent && *m_lastKnownPresent != present;
    m_lastKnownPresent = present;
    if (changed)
        notify();
    // Last: whoever asked may well let go of this object now.
    for (auto& done : std::exchange(m_whenKnown, {}))
        done(present);
}

// Without a subscription the manager sends no signal at all; it holds one per client
// connection, so it is asked for again whenever the manager or the connection is new.
void SystemdJob::subscribe() {
    if (!m_bus || m_subscribing || m_owner.isEmpty() || m_subscribedOwner == m_owner)
        return;
    m_subscribing = true;
    const QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(Systemd::service), QString::fromLatin1(Systemd::managerPath),
        QString::fromLatin1(Systemd::managerInterface), QStringLiteral("Subscribe"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, owner = m_owner](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                m_subscribing = false;
                // A manager that already counts this connection as subscribed says so as an error.
                if (!call->isError() || call->error().name().endsWith(QLatin1String("AlreadySubscribed")))
                    m_subscribedOwner = owner;
                // Otherwise asked for again by the next probe.
            });
}

void SystemdJob::probe(const QObject* context, LaunchStateCallback done) {
    if (m_bus && !m_bus->isConnected()) {
        // The bus went away: this connection is dead for good, and a new one is made.
        dropConnection();
        m_manager = Manager::unknown;
    }
    if (m_manager == Manager::away && m_bus) {
        if (context)
            done(LaunchState::away());
        return;
    }
    if (m_manager != Manager::present) {
        m_waiting.push_back({context, std::move(done)});
        if (!m_waitLimit.isActive())
            m_waitLimit.start();
        if (!m_bus)
            connectToBus();
        return;
    }
    subscribe();
    if (m_known && m_subscribedOwner == m_owner && !m_knownUntil.hasExpired()) {
        // Answered after this call returns, as a reading over the bus would be.
        QMetaObject::invokeMethod(
            this,
            [context = QPointer<const QObject>(context), done = std::move(done), state = *m_known] {
                if (context)
                    done(state);
            },
            Qt::QueuedConnection);
        return;
    }
    auto reading = std::make_shared<Reading>();
    reading->context = context;
    reading->done = std::move(done);
    read(reading);
}

void SystemdJob::read(const std::shared_ptr<Reading>& reading) {
    reading->changes = m_changes;
    reading->outstanding = propertyCount;
    reading->error.clear();
    for (int i = 0; i < propertyCount; ++i) {
        QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(Systemd::service), m_unitPath,
                                                          propertiesInterface, QStringLiteral("Get"));
        get << QString::fromLatin1(properties[i].interface) << QString::fromLatin1(properties[i].name);
        auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(get, m_timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, reading, i](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    if (reply.isError())
                        reading->error = reply.error().name();
                    else
                        reading->values[i] = reply.value().variant();
                    if (--reading->outstanding == 0)
                        finish(reading);
                });
    }
}

void SystemdJob::finish(const std::shared_ptr<Reading>& reading) {
    if (!reading->context)
        return;
    if (!reading->error.isEmpty()) {
        if (meansAway(reading->error) || !m_bus || !m_bus->isConnected()) {
            askForManager();
            reading->done(LaunchState::away());
        } else {
            reading->done(LaunchState::noAnswer());
        }
        return;
    }
    const QString active = reading->values[activeState].toString();
    if (active == QLatin1String("failed") && !reading->settled) {
        reading->settled = true;
        QTimer::singleShot(failedSettleMs, this, [this, reading] {
            if (m_bus && m_manager == Manager::present)
                read(reading);
            else if (reading->context)
                reading->done(LaunchState::away());
        });
        return;
    }
    m_program = Systemd::firstExecPath(reading->values[execStart]);
    const bool loaded = Systemd::countsAsLoaded(reading->values[loadState].toString(),
                                                reading->values[unitFileState].toString(), active);
    const quint32 pid = reading->values[mainPid].toUInt();
    LaunchState state;
    state.loaded = loaded;
    if (loaded && pid > 0)
        state.pid = pid;
    // Kept only if the manager was listened to throughout and told of no change meanwhile.
    if (reading->changes == m_changes && m_manager == Manager::present && !m_owner.isEmpty() &&
        m_subscribedOwner == m_owner) {
        m_known = state;
        m_knownUntil.setRemainingTime(knownForMs);
    }
    reading->done(state);
}

void SystemdJob::answerWaiting(const LaunchState& state) {
    m_waitLimit.stop();
    for (Waiting& waiting : std::exchange(m_waiting, {})) {
        if (waiting.context)
            waiting.done(state);
    }
}

void SystemdJob::nameOwnerChanged(const QString& name, const QString&, const QString&) {
    if (name != QLatin1String(Systemd::service))
        return;
    forget();
    // Whatever the signal claims, the bus is asked who owns the name now.
    m_manager = Manager::unknown;
    askForManager();
}

void SystemdJob::unitPropertiesChanged(const QString&, const QVariantMap&, const QStringList&) {
    forget();
    notify();
}

void SystemdJob::managerChanged() {
    forget();
    notify();
}

void SystemdJob::forget() {
    m_known.reset();
    ++m_changes;
}

void SystemdJob::notify() {
    if (m_changed)
        m_changed();
}

void SystemdJob::dropConnection() {
    if (!m_bus)
        return;
    forget();
    const QString name = m_bus->name();
    m_bus.reset();
    m_owner.clear();
    m_subscribedOwner.clear();
    m_subscribing = false;
    QDBusConnection::disconnectFromBus(name);
}

} // namespace Agent
