// For bench/fault_drill.py: asks the running application to reopen its window over the session
// bus every INTERVAL ms for SECONDS s, and prints one line per ask: "<epoch ms> <round trip ms>",
// or "<epoch ms> -1" when the bus or the application cannot be reached (the bus may be away
// while its manager is). The round trip is how long the application's main thread kept the
// request waiting.
//
//   bench_activate_probe BUS-ADDRESS BUS-NAME OBJECT-PATH INTERVAL-MS SECONDS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr,
                     "usage: bench_activate_probe BUS-ADDRESS BUS-NAME OBJECT-PATH INTERVAL-MS SECONDS\n");
        return 2;
    }
    const QString address = args[1];
    const QString name = args[2];
    const QString path = args[3];
    const int interval = args[4].toInt();
    QElapsedTimer total;
    total.start();
    int connection = 0;
    QString current;
    while (total.elapsed() < static_cast<qint64>(args[5].toDouble() * 1000.0)) {
        if (current.isEmpty() || !QDBusConnection(current).isConnected()) {
            if (!current.isEmpty())
                QDBusConnection::disconnectFromBus(current);
            current = QStringLiteral("probe-%1").arg(++connection);
            QDBusConnection::connectToBus(address, current);
        }
        const QDBusConnection bus(current);
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        double roundTrip = -1;
        if (bus.isConnected()) {
            QDBusMessage activate = QDBusMessage::createMethodCall(
                name, path, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
            activate << QVariantMap();
            QElapsedTimer clock;
            clock.start();
            const QDBusMessage reply = bus.call(activate, QDBus::Block, 10000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                roundTrip = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
        std::printf("%lld %.3f\n", static_cast<long long>(at), roundTrip);
        std::fflush(stdout);
        QThread::msleep(static_cast<unsigned long>(interval));
    }
    return 0;
}
