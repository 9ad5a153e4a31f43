// Stands in for a desktop's org.kde.StatusNotifierWatcher on the session bus. "answers": a
// watcher with a host, which prints "item SERVICE" for each tray icon that registers with it.
// "silent": owns the name and never answers anything, as a hung tray host does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <cstdio>
#include <unistd.h>

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    [[nodiscard]] bool hostRegistered() const { return true; }
    [[nodiscard]] int protocolVersion() const { return 0; }
    [[nodiscard]] QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        const QString name = service.startsWith(u'/') ? message.service() : service;
        m_items << name;
        std::printf("item %s\n", qPrintable(name));
        std::fflush(stdout);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList m_items;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool silent = application.arguments().value(1) == QLatin1String("silent");
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    if (silent) {
        // Calls for the watcher wait for this thread, which never takes them again.
        for (;;)
            ::pause();
    }
    return QCoreApplication::exec();
}

#include "fake_tray_watcher.moc"
