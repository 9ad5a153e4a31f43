#pragma once

#include "Services.h"

#include <QElapsedTimer>

// The real outside world: the bundle's agent, launchctl, the system clock, Qt timers and the desktop.

class LiveAgentControl final : public AgentControl {
public:
    // The agent and the job tool are the ones inside this bundle.
    explicit LiveAgentControl(QString bundlePath, int probeTimeoutMs = Agent::launchStateTimeoutMs);
    Agent::LaunchState launchState() override;
    std::optional<QString> launchAgentProgram() override;
    QString agentExecutable() override;
    Agent::Config readConfig() override;
    std::optional<QByteArray> readSupportFile(const QString& name) override;
    QStringList logFiles() override;
    void run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) override;
    std::shared_ptr<Agent::RunningCommand> stream(const QStringList& arguments, Agent::LineCallback onLine,
                                                  Agent::ExitCallback onExit) override;

    // After launchctl failed to answer in time, it is left alone this long before the next try,
    // so that a hung tool costs the window one stall, not one every refresh.
    static constexpr qint64 hungProbePauseMs = 30'000;

private:
    QString m_bundlePath;
    int m_probeTimeoutMs;
    QElapsedTimer m_sinceHungProbe;
};

class SystemClock final : public Clock {
public:
    double now() override;
};

class TimerScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledItem> after(double seconds, const QObject* context,
                                         std::function<void()> work) override;
    std::shared_ptr<ScheduledItem> every(double seconds, const QObject* context,
                                         std::function<void()> work) override;
};

class LiveDesktop final : public Desktop {
public:
    explicit LiveDesktop(QString bundlePath);
    void openUrl(const QUrl& url) override;
    void openLogFiles(const QStringList& files) override;
    bool startDetached(const Platform::Command& command) override;
    void terminateApplication() override;
    QString bundlePath() override { return m_bundlePath; }
    std::optional<QString> bundleVersionOnDisk() override;

private:
    QString m_bundlePath;
};

// The "CFBundleShortVersionString" of a bundle's Info.plist on disk, if it is text.
[[nodiscard]] std::optional<QString> bundleShortVersion(const QString& bundlePath);
