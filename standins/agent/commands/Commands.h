#pragma once

#include <QStringList>

// The agent's command words. Each takes the arguments after the word and returns the process's
// exit status.
namespace Commands {

inline constexpr int exitOk = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitBadArgument = 2;
inline constexpr int exitUsage = 64; // no or unknown command word, as sysexits.h has it

[[nodiscard]] int run(const QStringList& arguments);
[[nodiscard]] int ensure(const QStringList& arguments);
[[nodiscard]] int restart(const QStringList& arguments);
[[nodiscard]] int uninstall(const QStringList& arguments);
[[nodiscard]] int signIn(const QStringList& arguments);
[[nodiscard]] int signOut(const QStringList& arguments);
[[nodiscard]] int configSet(const QStringList& arguments);
[[nodiscard]] int checkUpdate(const QStringList& arguments);
[[nodiscard]] int status(const QStringList& arguments);
[[nodiscard]] int selfTest(const QStringList& arguments);

// Finds the command word in arguments[0] and runs it; usage on standard error otherwise.
[[nodiscard]] int dispatch(const QStringList& arguments);

} // namespace Commands
