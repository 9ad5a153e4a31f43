#pragma once

#include <QString>

// The launchctl commands this runner answers, for jobs in the calling user's own domain.
// Each returns the process exit status and writes what launchctl would to stdout and stderr.
namespace Commands {

// Exit statuses, with the numbers launchctl uses for the same failures.
inline constexpr int exitNotPermitted = 1;
inline constexpr int exitNoSuchProcess = 3;
inline constexpr int exitInputOutputError = 5;
inline constexpr int exitUsage = 64;
inline constexpr int exitNoSuchService = 113;

[[nodiscard]] int print(const QString& label);
[[nodiscard]] int bootstrap(const QString& plistPath);
[[nodiscard]] int bootoutLabel(const QString& label);
[[nodiscard]] int bootoutPlist(const QString& plistPath);
[[nodiscard]] int kickstart(const QString& label, bool killFirst);

} // namespace Commands
