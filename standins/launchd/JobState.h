#pragma once

#include "ProcessIdentity.h"

#include <optional>
#include <string>
#include <string_view>

// What is known about a loaded job, as its supervisor last published it. Kept in the state
// folder as "key=value" lines; the print entry, which links no Qt, reads the same lines.
struct JobState {
    ProcessIdentity supervisor;
    ProcessIdentity job; // pid 0 while the job's program is not running
    int runs = 0;        // how many times the program has been started
    std::optional<int> lastExitCode;
    std::optional<int> lastSignal; // set instead of lastExitCode when a signal ended the program

    [[nodiscard]] std::string serialise() const;
    // Never fails: a damaged record reads with no supervisor, so that it is cleared like any
    // record whose supervisor has gone.
    [[nodiscard]] static JobState parse(std::string_view text);

    friend bool operator==(const JobState&, const JobState&) = default;
};
