#include "ProcessIdentity.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

struct ProcStat {
    char state = 0;
    std::uint64_t startTime = 0;
};

// The fields after the command name, space-separated; index 0 is the line's field 3.
std::string_view field(std::string_view fields, int index) {
    for (; index > 0; --index) {
        const auto space = fields.find(' ');
        if (space == std::string_view::npos)
            return {};
        fields.remove_prefix(space + 1);
    }
    return fields.substr(0, fields.find(' '));
}

std::optional<ProcStat> readProcStat(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The line is well under a page: a 16-character name at most, and some fifty numbers.
    char buffer[1024];
    ssize_t length = 0;
    do {
        length = ::read(fd, buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    const std::string_view line(buffer, static_cast<std::size_t>(length));
    // The command name in parentheses may itself hold spaces and parentheses; the last ')' ends it.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos || nameEnd + 2 >= line.size())
        return std::nullopt;
    const std::string_view fields = line.substr(nameEnd + 2);
    const std::string_view state = field(fields, 0);
    // fields[0] is the line's field 3 (the state), so field 22 (the start time) is fields[19].
    const std::string_view start = field(fields, 19);
    std::uint64_t startTime = 0;
    const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), startTime);
    if (state.empty() || start.empty() || error != std::errc() || end != start.data() + start.size())
        return std::nullopt;
    return ProcStat{state.front(), startTime};
}

} // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid) {
    const auto stat = readProcStat(pid);
    if (!stat)
        return std::nullopt;
    return ProcessIdentity{pid, stat->startTime};
}

bool ProcessIdentity::isRunning() const {
    const auto stat = readProcStat(pid);
    return stat && stat->startTime == startTime && stat->state != 'Z' && stat->state != 'X';
}
