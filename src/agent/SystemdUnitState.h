#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// What a systemd manager's properties of the agent's unit mean for the job, alike for the
// application that watches it and the agent that reports it.
namespace Agent::Systemd {

// The job counts as loaded when the manager has the unit, it is enabled (it starts at login), and
// it has not failed: a failed unit is started again by nothing but "ensure". One that is stopped,
// or between a crash and its restart, is loaded without a process.
[[nodiscard]] bool countsAsLoaded(const QString& loadState, const QString& unitFileState,
                                  const QString& activeState);

// The program of ExecStart's first command, from the property's value (a(sasbttttuii)).
[[nodiscard]] std::optional<QString> firstExecPath(const QVariant& execStart);

} // namespace Agent::Systemd
