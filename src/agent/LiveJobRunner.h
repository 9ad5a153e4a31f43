#pragma once

#include "JobRunner.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace Agent {

class SystemdJob;

// The job runner the application talks to: the user's systemd manager where it answers and can
// run this agent, else launchd (on Linux, the bundle's stand-in for it); the agent decides the same
// way. Until the bus has said whether a manager answers, probes wait for the choice.
class LiveJobRunner final : public QObject, public JobRunner {
    Q_OBJECT

public:
    struct Setup {
        QString label;
        QByteArray agentExecutable; // this bundle's agent, in the file system's own bytes
        QByteArray launchctl;       // the launchctl tool, for launchd
        QString target;             // the launchd service target
        QString plist;              // the launchd job's property list
        int timeoutMs = launchStateTimeoutMs;
    };

    explicit LiveJobRunner(Setup setup, QObject* parent = nullptr);
    ~LiveJobRunner() override;

    void probe(const QObject* context, LaunchStateCallback done) override;
    std::optional<QString> program() override;
    void onChanged(std::function<void()> changed) override;
    // "systemd" or "launchd" once chosen; empty until then.
    QString name() const override;

private:
    void choose(bool systemd);

    Setup m_setup;
    std::unique_ptr<SystemdJob> m_systemd; // until launchd is chosen
    std::unique_ptr<JobRunner> m_launchd;
    JobRunner* m_chosen = nullptr;
    std::function<void()> m_changed;
    struct Waiting {
        QPointer<const QObject> context;
        LaunchStateCallback done;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_choiceLimit;
};

} // namespace Agent
