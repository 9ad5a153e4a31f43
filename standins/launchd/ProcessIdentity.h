#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

// A process named by its pid together with the moment it started. The kernel hands a freed pid
// to later processes, so a pid alone recorded earlier may name a stranger by now.
// Uses the C library only: the print entry, which links no Qt, shares it.
struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0; // clock ticks after boot, field 22 of /proc/PID/stat

    // Whatever process holds pid now, an exited but unreaped one included.
    [[nodiscard]] static std::optional<ProcessIdentity> of(pid_t pid);

    // True while this very process exists and has not exited. Zombies count as exited: nobody
    // here reaps orphans promptly, so they may linger long after their end.
    [[nodiscard]] bool isRunning() const;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};
