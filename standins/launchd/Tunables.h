#pragma once

#include <chrono>

// Durations that follow launchd's defaults. Tests shorten them through the environment so that
// they need not wait out the real values.
namespace Tunables {

// Shortest time between two starts of a job that is kept alive.
// KIVU_LAUNCHD_THROTTLE_SECONDS (decimal seconds) replaces the default of 10 s.
[[nodiscard]] std::chrono::milliseconds throttleInterval();

// How long a job has to end after SIGTERM before it gets SIGKILL.
// KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS (decimal seconds) replaces the default of 5 s.
[[nodiscard]] std::chrono::milliseconds exitTimeout();

} // namespace Tunables
