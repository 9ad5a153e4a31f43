#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

// Looks at processes through /proc, independently of the code under test.
namespace ProcessScan {

// Exists and has not exited (zombies count as exited: nothing here reaps orphans promptly).
[[nodiscard]] bool isRunning(pid_t pid);

// Field 22 of /proc/PID/stat.
[[nodiscard]] std::optional<quint64> startTime(pid_t pid);

// Live processes whose environment holds exactly this NAME=VALUE entry.
[[nodiscard]] QList<pid_t> withEnvironmentEntry(const QByteArray& entry);

// Reaps the exited processes that became this process's children by adoption, as their
// subreaper, and that no one else will wait for.
void reapAdoptedChildren();

} // namespace ProcessScan
