#pragma once

#include "JobDefinition.h"

#include <optional>
#include <sys/types.h>

// Starts the job's program as a child of the calling process, leader of a session and process
// group of its own: standard input from the null device, standard output and error appended to
// the job's log files, the caller's environment plus the job's variables. Absent when no
// process could be created; a program that cannot be executed exits at once with status 127
// after saying why on its standard error.
[[nodiscard]] std::optional<pid_t> launchJob(const JobDefinition& job);
