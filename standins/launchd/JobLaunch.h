#pragma once

#include "JobDefinition.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// Starts the job's program as a child of the calling process, leader of a session and process
// group of its own: standard input from the null device, standard output and error appended to
// the job's log files, the caller's environment plus the job's variables. Absent when no
// process could be created; a program that cannot be executed exits at once with status 127
// after saying why on its standard error.
[[nodiscard]] std::optional<pid_t> launchJob(const JobDefinition& job);

// The line that refuses the first folder the job's output would go to that the calling user
// cannot trust (FileTrust); nothing when each can be, or is yet to be created by the runner.
[[nodiscard]] std::optional<QString> untrustedLogFolder(const JobDefinition& job);
