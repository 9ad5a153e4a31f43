#pragma once

#include <QString>

// The launchctl commands this runner answers, for jobs in the calling user's own domain.
// Each returns the process exit status and writes what launchctl would to stdout and stderr.
namespace Commands {

// Exit statuses callers may tell apart; launchctl uses the same numbers.
inline constexpr int exitUsage = 64;
inline constexpr int exitNoSuchService = 113;
inline constexpr int exitBootstrapFailed = 5; // launchctl's "Input/output error"
inline constexpr int exitBootoutFailed = 3;   // launchctl's "No such process"

[[nodiscard]] int print(const QString& label);
[[nodiscard]] int bootstrap(const QString& plistPath);
[[nodiscard]] int bootoutLabel(const QString& label);
[[nodiscard]] int bootoutPlist(const QString& plistPath);
[[nodiscard]] int kickstart(const QString& label, bool killFirst);

} // namespace Commands
