#include "SupervisorScan.h"

#include "Supervisor.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace SupervisorScan {

namespace {

// A procfs file whole (they report no size), at most limit bytes; empty when it cannot be read.
std::string readProcFile(pid_t pid, const char* name, std::size_t limit) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    char buffer[4096];
    while (content.size() <= limit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Every process id in /proc, or the ones of this user only.
std::vector<pid_t> processes(bool ownOnly) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const uid_t us = ::getuid();
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name(entry->d_name);
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
            continue;
        struct stat info {};
        if (ownOnly && (::fstatat(::dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != us))
            continue;
        found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// The parent's pid, field 4 of /proc/PID/stat; 0 when it cannot be read.
pid_t parentOf(pid_t pid) {
    const std::string line = readProcFile(pid, "stat", 1024);
    // The command name in parentheses may hold anything; the last ')' ends it.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 4 >= line.size())
        return 0;
    const std::string_view rest = std::string_view(line).substr(nameEnd + 4); // after ") S "
    pid_t parent = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    return parent;
}

} // namespace

std::vector<ProcessIdentity> supervisors(const std::string& directory, const std::string& label) {
    // The command line as Supervisor::spawn writes it, each argument ended by a null byte.
    std::string wanted;
    for (const std::string_view part :
         {std::string_view(Supervisor::command), std::string_view(directory), std::string_view(label)}) {
        wanted += part;
        wanted += '\0';
    }
    std::vector<ProcessIdentity> found;
    for (const pid_t pid : processes(true)) {
        const std::string line = readProcFile(pid, "cmdline", wanted.size() + 4096);
        const auto first = line.find('\0');
        if (first == std::string::npos || line.compare(first + 1, std::string::npos, wanted) != 0)
            continue;
        if (const auto process = ProcessIdentity::of(pid); process && process->isRunning())
            found.push_back(*process);
    }
    return found;
}

std::vector<ProcessIdentity> children(const ProcessIdentity& parent) {
    std::vector<ProcessIdentity> found;
    if (!parent.isRunning())
        return found;
    for (const pid_t pid : processes(true)) {
        if (parentOf(pid) != parent.pid)
            continue;
        if (const auto process = ProcessIdentity::of(pid); process && process->isRunning())
            found.push_back(*process);
    }
    return found;
}

} // namespace SupervisorScan
