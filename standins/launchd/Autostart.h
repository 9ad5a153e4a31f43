#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// launchd loads a user's jobs when the user logs in. Here the desktop session does that through
// an XDG autostart entry, which runs "launchctl load-user-jobs" at login. The entry exists while
// the user has jobs: the first bootstrap writes it and the last bootout removes it.
namespace Autostart {

inline constexpr char command[] = "load-user-jobs";

// $XDG_CONFIG_HOME/autostart/kivu-launchd.desktop, else ~/.config/autostart/kivu-launchd.desktop.
[[nodiscard]] QString entryPath();

// The entry's Exec value that runs `program` with `arguments`, quoted as desktop entries require.
// Absent for an argument that no Exec line can carry (control characters).
[[nodiscard]] std::optional<QString> execLine(const QString& program, const QStringList& arguments);

// Writes the entry for this very launchctl program, or rewrites it when it names another.
// Failing to do so costs only the start at login, so it is reported on stderr and not fatal.
void enable();

// Removes the entry once no job of the user remains loaded.
void disableIfNoJobsLoaded();

// What the entry runs: bootstraps every job in ~/Library/LaunchAgents that launchd would start
// at login (RunAtLoad or KeepAlive) and that is not loaded yet. With no such job, the entry has
// no more use and is removed. Returns 0 when every such job is loaded afterwards.
[[nodiscard]] int loadUserJobs();

} // namespace Autostart
