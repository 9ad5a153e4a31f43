#pragma once

#include "JobRunner.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Agent {

// The agent's unit in the user's systemd manager, followed over the session bus without ever
// waiting on it: the connection is made on a worker thread, every call is asynchronous with a
// time limit, and the manager's own signals say when to look again.
//
// A manager that is not on the bus (it left, or the bus itself went away) is "away": probes say
// so at once, and the connection, the manager's name and the subscription to its signals are
// made again when it is back. Signals are only ever a reason to read again: they repeat, arrive
// from whoever sends them, and carry nothing that is believed.
class SystemdJob final : public QObject, public JobRunner {
    Q_OBJECT

public:
    // A failed unit may be about to restart: its state is read once more after this long before
    // it counts, so that a crash seen between "failed" and "auto-restart" does not read as gone.
    static constexpr int failedSettleMs = 250;
    // Between changes the manager tells of, a probe is answered from the last reading; it is
    // read anew at least this often all the same.
    static constexpr int knownForMs = 30'000;

    explicit SystemdJob(QString label, int timeoutMs = launchStateTimeoutMs, QObject* parent = nullptr);
    ~SystemdJob() override;

    void probe(const QObject* context, LaunchStateCallback done) override;
    std::optional<QString> program() override { return m_program; }
    void onChanged(std::function<void()> changed) override { m_changed = std::move(changed); }
    QString name() const override { return QStringLiteral("systemd"); }

    // Calls `done` once, with whether a user manager answers on the session bus (within the
    // time limit), as soon as that is known.
    void whenKnown(std::function<void(bool answers)> done);

private Q_SLOTS:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void unitPropertiesChanged(const QString& interface, const QVariantMap& changed,
                               const QStringList& invalidated);
    void managerChanged();

private:
    struct Reading;
    enum class Manager { unknown, asking, present, away };

    void connectToBus();
    void connected(const QDBusConnection& bus);
    void askForManager();
    void managerAnswered(const QString& owner);
    void subscribe();
    void read(const std::shared_ptr<Reading>& reading);
    void finish(const std::shared_ptr<Reading>& reading);
    void answerWaiting(const LaunchState& state);
    void notify();
    void forget();
    void dropConnection();

    QString m_unit;
    QString m_unitPath;
    int m_timeoutMs;
    std::optional<QDBusConnection> m_bus;
    bool m_connecting = false;
    quint64 m_connections = 0;
    Manager m_manager = Manager::unknown;
    std::optional<bool> m_lastKnownPresent;
    QString m_owner;           // the manager's unique name on the bus, while it answers
    QString m_subscribedOwner; // the manager that was asked for its signals
    bool m_subscribing = false;
    std::optional<QString> m_program;
    // The last reading, while nothing has been said to change since: a subscribed manager tells
    // of every change to what a probe reads, so an idle window costs the bus nothing.
    std::optional<LaunchState> m_known;
    QDeadlineTimer m_knownUntil;
    quint64 m_changes = 0;
    std::function<void()> m_changed;
    std::vector<std::function<void(bool)>> m_whenKnown;
    // Probes that wait for the bus or the manager's name before they can be answered.
    struct Waiting {
        QPointer<const QObject> context;
        LaunchStateCallback done;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_waitLimit;
};

} // namespace Agent
