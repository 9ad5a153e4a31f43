#pragma once

#include "Services.h"
#include "agent/JobRunner.h"

// The real outside world: the bundle's agent, launchctl, the system clock, Qt timers and the desktop.

class LiveAgentControl final : public AgentControl {
public:
    // The agent and the job tool are the ones inside this bundle, named by its path in the file
    // system's own bytes.
    explicit LiveAgentControl(QByteArray bundlePath, int probeTimeoutMs = Agent::launchStateTimeoutMs);
    ~LiveAgentControl() override;
    void probeLaunchState(const QObject* context, Agent::LaunchStateCallback done) override;
    std::optional<QString> launchAgentProgram() override;
    QString agentExecutable() override;
    std::optional<Agent::Config> readConfig() override;
    std::optional<QByteArray> readSupportFile(const QString& name) override;
    QStringList logFiles() override;
    std::unique_ptr<FileWatch> watchSupportFiles(std::function<void()> changed) override;
    std::unique_ptr<FileWatch> watchJob(std::function<void()> changed) override;
    void run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) override;
    std::shared_ptr<Agent::RunningCommand> stream(const QStringList& arguments, Agent::LineCallback onLine,
                                                  Agent::ExitCallback onExit,
                                                  Agent::StartFailureCallback onStartFailure) override;

    // The service manager chosen for the agent's job ("systemd" or "launchd"), once known.
    [[nodiscard]] QString jobRunnerName() const;

private:
    Agent::JobRunner& jobRunner();

    QByteArray m_bundlePath;
    int m_probeTimeoutMs;
    std::unique_ptr<Agent::JobRunner> m_jobRunner; // made on first use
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
    void openInBrowser(const QUrl& url, const QObject* context, Opened done) override;
    void openLogFiles(const QStringList& files) override;
    void showLogs(const LogView& view, const QObject* context, Opened done) override;
    bool startDetached(const Platform::Command& command) override;
    void terminateApplication() override;
    QString bundlePath() override { return m_bundlePath; }
    std::optional<QString> bundleVersionOnDisk() override;

private:
    QString m_bundlePath;
};

// The "CFBundleShortVersionString" of a bundle's Info.plist on disk, if it is text.
[[nodiscard]] std::optional<QString> bundleShortVersion(const QString& bundlePath);
