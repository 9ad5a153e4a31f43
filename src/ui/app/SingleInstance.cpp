#include "SingleInstance.h"

#include "agent/Locations.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString busService = QStringLiteral("org.freedesktop.DBus");

// The object a desktop activates, named after the application's id as the desktop expects.
QString objectPath() {
    return QLatin1Char('/') + QStringLiteral(KIVU_DESKTOP_ID).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// Sends a call and lets events run until its answer, or until the time is up (then the answer is
// an error). Used only before any window exists.
QDBusMessage callAndWait(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The bus answers "no reply" at timeoutMs; this is only a bound on a bus that never does.
        QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.isFinished()
               ? watcher.reply()
               : QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                           QStringLiteral("no answer in time"));
}

// The application object on the bus: org.freedesktop.Application's Activate brings the window back.
class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationObject(SingleInstance* instance)
        : QObject(instance)
        , m_instance(instance) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& /*platformData*/) { Q_EMIT m_instance->reopenRequested(); }

private:
    SingleInstance* m_instance;
};

} // namespace

SingleInstance::SingleInstance(Place place, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_place(std::move(place))
    , m_bus(bus) {}

SingleInstance::SingleInstance(Place place, QObject* parent)
    : SingleInstance(std::move(place), QDBusConnection::sessionBus(), parent) {}

SingleInstance::Place SingleInstance::defaultPlace() {
    // The label may hold any characters; a hash keeps both names short and safe. The runtime
    // folder belongs to this user alone, so nobody else can take the socket's name first.
    const QString label = QString::fromLatin1(
        QCryptographicHash::hash(Agent::label().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString uid = QString::number(getuid());
    const QString socket = QStringLiteral("kivu-rfid-bridge-%1-%2").arg(uid, label);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return {QStringLiteral(KIVU_DESKTOP_ID ".u%1.l%2").arg(uid, label),
            runtime.isEmpty() ? socket : runtime + QLatin1Char('/') + socket,
            Agent::mainBundle() + QStringLiteral("/" KIVU_SINGLE_INSTANCE_SOCKET_PLUGIN)};
}

SingleInstance::Answer SingleInstance::takePlaceOrHandOver(int timeoutMs) {
    if (!usesBus()) {
        // A socket left by a copy that crashed cannot tell: ask first, then take the place.
        const Answer answer = askRunningInstanceToReopen(timeoutMs);
        if (answer == Answer::nobody)
            listen(timeoutMs);
        return answer;
    }
    // The bus gives the name to one copy alone, however many start at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (claimName(timeoutMs) != Claim::heldByAnother)
            return Answer::nobody;
        if (const Answer answer = askRunningInstanceToReopen(timeoutMs); answer != Answer::nobody)
            return answer;
        // The copy that held the name has just ended: try again.
    }
    return Answer::nobody;
}

SingleInstance::Answer SingleInstance::askRunningInstanceToReopen(int timeoutMs) {
    if (!usesBus()) {
        SingleInstanceSocket* channel = socket();
        return channel ? channel->ask(timeoutMs) : Answer::nobody;
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(m_place.busName, objectPath(),
                                                           applicationInterface, QStringLiteral("Activate"));
    activate << QVariantMap();
    // Nothing is started for the name: only a running copy counts.
    activate.setAutoStartService(false);
    const QDBusMessage reply = callAndWait(m_bus, activate, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Answer::reopened;
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return Answer::nobody;
    // It holds the name but did not answer in time, or not as this copy expects: it keeps it.
    return Answer::busy;
}

bool SingleInstance::listen(int timeoutMs) {
    if (!usesBus()) {
        SingleInstanceSocket* channel = socket();
        return channel && channel->listen();
    }
    return claimName(timeoutMs) == Claim::taken;
}

SingleInstance::Claim SingleInstance::claimName(int timeoutMs) {
    if (m_application)
        return Claim::taken;
    // The object is there before the name, so that the first request finds it.
    auto application = std::make_unique<ApplicationObject>(this);
    if (!m_bus.registerObject(objectPath(), application.get(), QDBusConnection::ExportScriptableSlots))
        return Claim::failed;
    QDBusMessage request = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"),
                                                          busService, QStringLiteral("RequestName"));
    constexpr uint doNotQueue = 0x4;
    request << m_place.busName << doNotQueue;
    const QDBusMessage reply = callAndWait(m_bus, request, timeoutMs);
    constexpr uint primaryOwner = 1;
    constexpr uint exists = 3;
    constexpr uint alreadyOwner = 4;
    const uint result = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
    if (result == primaryOwner || result == alreadyOwner) {
        m_application = application.release();
        return Claim::taken;
    }
    m_bus.unregisterObject(objectPath());
    return result == exists ? Claim::heldByAnother : Claim::failed;
}

void SingleInstance::close() {
    if (m_socket)
        m_socket->close();
    if (!m_application)
        return;
    m_bus.unregisterObject(objectPath());
    delete m_application;
    m_application = nullptr;
    // Sent at once and not waited for: the bus handles it before any copy started after it asks.
    QDBusMessage release = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"),
                                                          busService, QStringLiteral("ReleaseName"));
    release << m_place.busName;
    m_bus.asyncCall(release);
}

SingleInstanceSocket* SingleInstance::socket() {
    if (!m_socket) {
        QPluginLoader loader(m_place.socketPlugin);
        if (auto* plugin = qobject_cast<SingleInstanceSocketPlugin*>(loader.instance()))
            m_socket = plugin->create(m_place.socketName, [this] { Q_EMIT reopenRequested(); });
    }
    return m_socket.get();
}

#include "SingleInstance.moc"
