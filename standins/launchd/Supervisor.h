#pragma once

#include "ProcessIdentity.h"

#include <QString>

#include <csignal>
#include <optional>

// Every loaded job is watched by a supervisor: this same program under a hidden command, run
// detached in a session of its own so that it outlives whoever bootstrapped the job. It alone
// starts, reaps and stops the job's process, and publishes what it did in the job's record.
namespace Supervisor {

// launchctl _supervise DIRECTORY LABEL
inline constexpr char command[] = "_supervise";

// Requests to a supervisor travel as signals.
inline constexpr int startSignal = SIGUSR1;   // start the job unless it runs
inline constexpr int restartSignal = SIGUSR2; // stop the job if it runs, then start it again
inline constexpr int stopSignal = SIGTERM;    // stop the job and end

// Starts the supervisor of the job whose record lives in directory. Its signals are blocked
// from the first instruction, so a request sent right after this returns is never lost.
[[nodiscard]] std::optional<ProcessIdentity> spawn(const QString& directory, const QString& label);

// The supervisor's own life; returns its exit status once the job has been stopped.
[[nodiscard]] int run(const QString& directory, const QString& label);

} // namespace Supervisor
