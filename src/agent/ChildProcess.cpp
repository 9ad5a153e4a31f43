/*
 * Prepares a QProcess before it starts and ends it by force later. The two halves meet in the
 * session: a child that called setsid has a session and a group numbered like its own pid, so that
 * pid is enough to find what it started. The quick kill signals the group only, while the thorough
 * one stops the group, takes a snapshot of /proc, gathers relatives from it and kills them.
 */
#include "ChildProcess.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Agent {

namespace {

// Everything the child needs, laid out before fork: the child may not allocate.
struct ExactExec {
    std::vector<QByteArray> strings;
    std::vector<char*> argv;
};

std::shared_ptr<ExactExec> exactExec(const QByteArray& program, const QStringList& arguments) {
    auto exec = std::make_shared<ExactExec>();
    exec->strings.push_back(program);
    for (const QString& argument : arguments)
        exec->strings.push_back(argument.toLocal8Bit());
    // data() detaches each string from the caller's copy, so argv points into buffers this
    // structure owns. The shared pointer held by the child modifier keeps them alive until the
    // fork.
    for (QByteArray& string : exec->strings)
        exec->argv.push_back(string.data());
    exec->argv.push_back(nullptr);
    return exec;
}

} // namespace

void prepareChild(QProcess& process, const QByteArray& program, const QStringList& arguments,
                  ChildOptions options) {
    const QString decoded = QFile::decodeName(program);
    process.setProgram(decoded);
    process.setArguments(arguments);
    // A byte that is not valid UTF-8 decodes to a replacement character, which encodes to other
    // bytes, so the comparison fails and the exact path is taken.
    const bool exact = QFile::encodeName(decoded) != program;
    if (!exact && !options.ownSession)
        return;
    const std::shared_ptr<ExactExec> exec = exact ? exactExec(program, arguments) : nullptr;
    process.setChildProcessModifier([exec, options] {
        if (options.ownSession)
            ::setsid();
        // On success this never returns; on failure QProcess's own attempt fails the same way
        // and reports it.
        if (exec)
            ::execv(exec->argv.front(), exec->argv.data());
    });
}

void killProcessGroup(qint64 leader) {
    // To kill(), -1 means every process it may signal and 0 means the caller's own group, so
    // neither may get through.
    if (leader > 1)
        ::kill(-static_cast<pid_t>(leader), SIGKILL);
}

namespace {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
};

// The fields of /proc/PID/stat after the command name, which may itself hold spaces and parentheses.
std::optional<ProcessEntry> readEntry(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    buffer[length] = '\0';
    // The last parenthesis ends the name: in "7 (a) b) S 1 7 7" the scan starts at " S 1 7 7".
    const char* end = std::strrchr(buffer, ')');
    if (!end)
        return std::nullopt;
    char state = 0;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (std::sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4)
        return std::nullopt;
    return ProcessEntry{pid, parent, group, session};
}

std::vector<ProcessEntry> allProcesses() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return entries;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && end && *end == '\0') {
            if (const auto process = readEntry(static_cast<pid_t>(pid)))
                entries.push_back(*process);
        }
    }
    ::closedir(proc);
    return entries;
}

} // namespace

void killProcessTree(qint64 leader) {
    if (leader <= 1)
        return;
    const auto root = static_cast<pid_t>(leader);
    // Stopped first, so that none of them can start another while the rest are looked for.
    ::kill(-root, SIGSTOP);
    std::vector<ProcessEntry> processes = allProcesses();
    std::set<pid_t> doomed{root};
    // Parents may be listed after their children. With root 10 and the entries 30 (parent 20) and
    // 20 (parent 10), the first pass adds 20, the second 30, and the third finds nothing and ends
    // the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessEntry& process : processes) {
            if (doomed.contains(process.pid))
                continue;
            if (process.group == root || process.session == root || doomed.contains(process.parent)) {
                doomed.insert(process.pid);
                grew = true;
            }
        }
    }
    for (const pid_t pid : doomed)
        ::kill(pid, SIGKILL);
    // Reaches group members the snapshot lacks, as when /proc could not be opened and only the
    // root is in the set.
    killProcessGroup(leader);
}

} // namespace Agent
