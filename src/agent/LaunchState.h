#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Agent {

struct LaunchState {
    bool loaded = false;       // the job runner knows the job (launchctl answered with exit status 0)
    std::optional<qint64> pid; // the job's running process, when there is one
    // False when the job runner gave no answer: the tool could not be started, did not finish
    // within the time limit or died by a signal. Such a result says nothing about the job,
    // loaded or not.
    bool answered = true;
    // With no answer: the job runner itself is known to be gone (the service manager left the
    // bus, or the bus went away). Nothing can be done about the job until it is back.
    bool runnerAway = false;
    friend bool operator==(const LaunchState&, const LaunchState&) = default;

    [[nodiscard]] static LaunchState noAnswer() { return {false, std::nullopt, false}; }
    [[nodiscard]] static LaunchState away() { return {false, std::nullopt, false, true}; }
};

using LaunchStateCallback = std::function<void(const LaunchState&)>;

inline constexpr int launchStateTimeoutMs = 3000;

// Asks the service manager about the agent's job without blocking: `tool print target` runs in
// a session of its own, and `done` runs on the thread of `context` with the answer, or with
// noAnswer() when the tool cannot be started, dies by a signal, or has not answered once the time
// limit (counted from the call) has passed; the tool and everything it started are then killed.
// `done` runs exactly once, and never after `context` is gone; a probe still running when
// `context` goes is killed.
void probeLaunchState(const QByteArray& tool, const QString& target, const QObject* context,
                      LaunchStateCallback done, int timeoutMs = launchStateTimeoutMs);

// The pid reported in launchctl's output: the first line that, trimmed, reads "pid = N".
[[nodiscard]] std::optional<qint64> pidFromPrintOutput(const QByteArray& output);

// "gui/UID/LABEL" for this user and the agent's label.
[[nodiscard]] QString serviceTarget();

// Program that the job's property list starts (ProgramArguments element 0), unchanged.
[[nodiscard]] std::optional<QString> launchAgentProgram();
[[nodiscard]] std::optional<QString> launchAgentProgramIn(const QString& plistPath);

} // namespace Agent
