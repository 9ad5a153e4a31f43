/*
 * Provides services whose operations start nothing: the agent finds nothing and drops its
 * callbacks, scheduled jobs never fire and the desktop ignores requests. The clock, however, tells
 * the real time. inertServices() makes new objects on each call, with one of them serving as both
 * clock and scheduler.
 */
#include "InertServices.h"

#include "agent/Locations.h"
#include "model/LiveServices.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

class NoAgent final : public AgentControl {
public:
    // Never answers: a preview shows the state it was given.
    void probeLaunchState(const QObject*, Agent::LaunchStateCallback) override {}
    std::optional<QString> launchAgentProgram() override { return std::nullopt; }
    QString agentExecutable() override { return {}; }
    std::optional<Agent::Config> readConfig() override { return std::nullopt; }
    std::optional<QByteArray> readSupportFile(const QString&) override { return std::nullopt; }
    QStringList logFiles() override { return {}; }
    // Never started, so never finished.
    void run(const QStringList&, const QObject*, Agent::RunCallback) override {}
    std::shared_ptr<Agent::RunningCommand> stream(const QStringList&, Agent::LineCallback,
                                                  Agent::ExitCallback, Agent::StartFailureCallback) override {
        // None of the three callbacks is called, not even the one for a failed start.
        return nullptr;
    }
};

class NeverScheduled final : public ScheduledItem {
public:
    void cancel() override {}
};

class StillTime final : public Clock, public Scheduler {
public:
    // Seconds since the Unix epoch with milliseconds as the fraction, so 1500 ms reads as 1.5. The
    // time moves on between calls; only the scheduler stands still.
    double now() override { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
    // The job is discarded without being run, but the result is never null, so a caller can cancel
    // it like any other item.
    std::shared_ptr<ScheduledItem> after(double, const QObject*, std::function<void()>) override {
        return std::make_shared<NeverScheduled>();
    }
    std::shared_ptr<ScheduledItem> every(double, const QObject*, std::function<void()>) override {
        return std::make_shared<NeverScheduled>();
    }
};

class NoDesktop final : public Desktop {
public:
    void openUrl(const QUrl&) override {}
    void openLogFiles(const QStringList&) override {}
    bool startDetached(const Platform::Command&) override { return false; }
    void terminateApplication() override {}
    QString bundlePath() override { return {}; }
    std::optional<QString> bundleVersionOnDisk() override { return std::nullopt; }
};

} // namespace

Services inertServices() {
    auto time = std::make_shared<StillTime>();
    // The version falls back to 0.0.0 when none can be read from the bundle.
    return {std::make_shared<NoAgent>(), time, time, std::make_shared<NoDesktop>(),
            bundleShortVersion(Agent::mainBundle()).value_or(QStringLiteral("0.0.0"))};
}
