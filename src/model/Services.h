#pragma once

#include "agent/CommandRunner.h"
#include "agent/Config.h"
#include "agent/LaunchState.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The model's outside world. The live implementations talk to the agent, the clock and the
// desktop; tests hand in fakes with scripted answers and fake time.

// Lives as long as the caller wants to hear of changes.
class FileWatch {
public:
    virtual ~FileWatch() = default;
};

class AgentControl {
public:
    virtual ~AgentControl() = default;
    // Asks about the agent's job without blocking; `done` runs on the thread of `context`, exactly
    // once, with the answer or with LaunchState::noAnswer().
    virtual void probeLaunchState(const QObject* context, Agent::LaunchStateCallback done) = 0;
    // The program the job starts, as the job runner has it (absent when it has none).
    [[nodiscard]] virtual std::optional<QString> launchAgentProgram() = 0;
    [[nodiscard]] virtual QString agentExecutable() = 0;
    // The agent's settings; absent when config.env cannot be read.
    [[nodiscard]] virtual std::optional<Agent::Config> readConfig() = 0;
    // Whole content of a file in the agent's support directory; absent when it cannot be read.
    [[nodiscard]] virtual std::optional<QByteArray> readSupportFile(const QString& name) = 0;
    [[nodiscard]] virtual QStringList logFiles() = 0;
    // Calls `changed`, on the calling thread, soon after the agent's status, account or settings
    // may have changed on disk, for as long as the watch lives. None where nothing can tell; the
    // refresh every two seconds still finds every change.
    [[nodiscard]] virtual std::unique_ptr<FileWatch> watchSupportFiles(std::function<void()> changed) {
        Q_UNUSED(changed);
        return nullptr;
    }
    // Calls `changed`, on the calling thread, soon after the job may have changed (its process
    // ended or started, the job runner came or went), for as long as the watch lives. None where
    // the job runner cannot tell; the probe every two seconds still finds every change.
    [[nodiscard]] virtual std::unique_ptr<FileWatch> watchJob(std::function<void()> changed) {
        Q_UNUSED(changed);
        return nullptr;
    }
    virtual void run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) = 0;
    [[nodiscard]] virtual std::shared_ptr<Agent::RunningCommand>
    stream(const QStringList& arguments, Agent::LineCallback onLine, Agent::ExitCallback onExit,
           Agent::StartFailureCallback onStartFailure) = 0;
};

// Wall-clock time in seconds since 1970-01-01 UTC.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual double now() = 0;
};

class ScheduledItem {
public:
    virtual ~ScheduledItem() = default;
    // An item cancelled before it ran never runs; cancelling one that already ran does nothing.
    virtual void cancel() = 0;
};

// Runs work later on the thread of `context`, and never once `context` is gone.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    [[nodiscard]] virtual std::shared_ptr<ScheduledItem> after(double seconds, const QObject* context,
                                                               std::function<void()> work) = 0;
    [[nodiscard]] virtual std::shared_ptr<ScheduledItem> every(double seconds, const QObject* context,
                                                               std::function<void()> work) = 0;
};

// What of the agent's logs the user is shown: the one log that has something to read, or,
// when that is not one alone, their folder with every log selected.
struct LogView {
    QStringList files; // every log, in the agent's order
    QString file;      // the log worth reading, or empty for the folder
};

class Desktop {
public:
    using Opened = std::function<void(bool opened)>;

    virtual ~Desktop() = default;
    virtual void openUrl(const QUrl& url) = 0;
    // Opens the address in the browser and says, on the thread of `context`, whether a program
    // took it. Where nothing can tell, it says yes.
    virtual void openInBrowser(const QUrl& url, const QObject* context, Opened done) {
        Q_UNUSED(context);
        openUrl(url);
        done(true);
    }
    virtual void openLogFiles(const QStringList& files) = 0;
    // Shows the logs as `view` says and tells whether anything could be opened.
    virtual void showLogs(const LogView& view, const QObject* context, Opened done) {
        Q_UNUSED(context);
        openLogFiles(view.files);
        done(true);
    }
    virtual bool startDetached(const Platform::Command& command) = 0;
    virtual void terminateApplication() = 0;
    [[nodiscard]] virtual QString bundlePath() = 0;
    // The short version in the bundle's Info.plist as it is on disk now.
    [[nodiscard]] virtual std::optional<QString> bundleVersionOnDisk() = 0;
};

struct Services {
    std::shared_ptr<AgentControl> agent;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Desktop> desktop;
    QString version; // short version of the running application, read once at start

    // The real world, for the application in the given bundle (the running one by default).
    [[nodiscard]] static Services live(const QString& bundlePath);
    [[nodiscard]] static Services liveNative(const QByteArray& bundlePath);
    [[nodiscard]] static Services live();
};
