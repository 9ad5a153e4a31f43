#pragma once

#include "JobBackend.h"

#include <QByteArray>

#include <optional>

// The two unit files of the agent's job under a systemd user manager: LABEL.service runs the
// bridge, and LABEL.timer starts it again after a crash loop.
//
// The restart policy, as launchd's KeepAlive but never hammering: an agent that crashes after it
// ran a while is back 2 s later (RestartSec); a second start within 10 s hits the start limit
// (one start per 10 s), which makes the manager give up, and the timer, 10 s after the unit went
// inactive, starts it again. So a crash loop costs one start every 12 s or so and never ends in
// a unit given up for good, while a user's own stop (which stops the timer with it) is kept.
namespace SystemdUnitFile {

inline constexpr int restartSeconds = 2;
inline constexpr int startLimitSeconds = 10;
inline constexpr int retrySeconds = 10;

// Absent when the job cannot be written as a unit (its paths hold characters a unit cannot).
[[nodiscard]] std::optional<QByteArray> service(const Jobs::Job& job);
[[nodiscard]] QByteArray timer(const Jobs::Job& job);

} // namespace SystemdUnitFile
