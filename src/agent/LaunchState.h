#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Agent {

struct LaunchState {
    bool loaded = false;       // launchctl answered with exit status 0
    std::optional<qint64> pid; // the job's running process, when there is one
    bool timedOut = false;     // launchctl did not answer within the time limit
    friend bool operator==(const LaunchState&, const LaunchState&) = default;
};

// A hung launchctl must not freeze the window, which waits for this on every refresh.
inline constexpr int launchStateTimeoutMs = 3000;

// Asks the service manager about the agent's job. Blocks for at most the time limit.
[[nodiscard]] LaunchState launchState();
[[nodiscard]] LaunchState launchStateFrom(const QString& tool, const QString& serviceTarget,
                                          int timeoutMs = launchStateTimeoutMs);

// The pid reported in launchctl's output: the first line that, trimmed, reads "pid = N".
[[nodiscard]] std::optional<qint64> pidFromPrintOutput(const QByteArray& output);

// "gui/UID/LABEL" for this user and the agent's label.
[[nodiscard]] QString serviceTarget();

// Program that the job's property list starts (ProgramArguments element 0), unchanged.
[[nodiscard]] std::optional<QString> launchAgentProgram();
[[nodiscard]] std::optional<QString> launchAgentProgramIn(const QString& plistPath);

} // namespace Agent
