#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;
class QTimer;

// Tells when a tray icon can be added without the program waiting on anyone.
//
// Qt decides between a StatusNotifierItem tray and an XEmbed one by asking the desktop's
// org.kde.StatusNotifierWatcher with blocking calls (introspection, then a property), the first
// time a tray icon is made or the tray is asked about. A watcher that owns its name but never
// answers would hold the window for the bus's whole timeout. So the watcher is asked here first,
// asynchronously, the same questions: only once it has answered them, or once nobody owns its
// name (then Qt's check ends at the bus itself), is the tray worth adding. A watcher that does
// not answer is asked again when its name changes hands, and every minute.
class TrayHost : public QObject {
    Q_OBJECT

public:
    static constexpr int askAgainMs = 60'000;

    TrayHost(const QDBusConnection& bus, QObject* parent = nullptr);

    // Starts asking; ready() follows, at once or later, or never while the watcher stays silent.
    void start();
    [[nodiscard]] bool isReady() const { return m_ready; }

Q_SIGNALS:
    // Once: adding a tray icon now costs the main thread no wait on the desktop.
    void ready();

private:
    void ask();
    void askWatcher();
    void answered(bool hung);
    void becomeReady();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_owners;
    QTimer* m_again;
    bool m_ready = false;
    bool m_asking = false;
    int m_awaited = 0;           // answers still to come from the watcher in this round
    bool m_silent = false;       // one of them timed out
    bool m_ownerChanged = false; // the name changed hands while a round was out
};
