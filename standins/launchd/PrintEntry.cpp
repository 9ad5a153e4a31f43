// The launchctl the bundle ships. The application asks "print gui/UID/LABEL" every two seconds,
// so that one command is answered here from the job's record with the C library alone; every
// other command, and any print this entry is not sure to answer exactly as the full job runner
// would, is handed unchanged to that runner (launchctl-jobs, beside this program), whose start
// has to load Qt.

#include "JobPrintout.h"
#include "JobState.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view fullRunnerName = "launchctl-jobs";
constexpr int exitInputOutputError = 5;
constexpr int exitNoSuchService = 113;
// A record is a few short lines and a summary a few paths; anything larger is left to the runner.
constexpr std::size_t largestFile = 64 * 1024;

[[noreturn]] void forward(char* argv[]) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string runner = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    runner.erase(runner.find_last_of('/') + 1);
    runner += fullRunnerName;
    ::execv(runner.c_str(), argv);
    std::fprintf(stderr, "launchctl: cannot run %s: %s\n", runner.c_str(), std::strerror(errno));
    std::exit(exitInputOutputError);
}

// Printable ASCII only: other bytes pass through Qt's text decoding in the runner, and this entry
// answers only where it is sure to name the same files.
bool isPlain(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// The label of "gui/UID/LABEL" when UID is the caller's own, under the runner's rules for both.
std::optional<std::string_view> ownLabel(std::string_view target) {
    constexpr std::string_view prefix = "gui/";
    if (!target.starts_with(prefix))
        return std::nullopt;
    target.remove_prefix(prefix.size());
    const auto slash = target.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash > 10)
        return std::nullopt;
    unsigned long long uid = 0;
    const auto [end, error] = std::from_chars(target.data(), target.data() + slash, uid);
    if (error != std::errc() || end != target.data() + slash || uid != ::getuid())
        return std::nullopt;
    const std::string_view label = target.substr(slash + 1);
    if (label.empty() || label == "." || label == ".." || label.find('/') != std::string_view::npos ||
        !isPlain(label))
        return std::nullopt;
    return label;
}

// The state folder, as the runner finds it.
std::optional<std::string> stateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return isPlain(runtime) ? std::optional(std::string(runtime) + "/kivu-launchd") : std::nullopt;
    const char* home = std::getenv("HOME");
    if (!home || !*home || !isPlain(home))
        return std::nullopt;
    return std::string(home) + "/Library/Application Support/kivu-launchd";
}

// Owned by this user and writable by nobody else; anything else is for the runner to judge.
bool isPrivate(const struct stat& status) {
    return status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

enum class Read { Done, Missing, Unsure };

Read readPrivateFile(const std::string& path, std::string& contents) {
    // Never waited on: a FIFO in a record's place is opened without blocking, then left to the runner.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Unsure;
    struct stat status {};
    Read result = Read::Unsure;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && isPrivate(status) &&
        static_cast<std::size_t>(status.st_size) <= largestFile) {
        contents.resize(largestFile + 1);
        std::size_t filled = 0;
        for (;;) {
            const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                result = got == 0 ? Read::Done : Read::Unsure;
                break;
            }
            filled += static_cast<std::size_t>(got);
            if (filled > largestFile)
                break;
        }
        contents.resize(filled);
    }
    ::close(fd);
    return result;
}

bool writeAll(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || std::strcmp(argv[1], "print") != 0)
        forward(argv);
    const auto label = ownLabel(argv[2]);
    const auto folder = stateFolder();
    if (!label || !folder)
        forward(argv);

    struct stat status {};
    if (::lstat(folder->c_str(), &status) != 0) {
        if (errno != ENOENT)
            forward(argv);
    } else if (!S_ISDIR(status.st_mode) || !isPrivate(status)) {
        forward(argv);
    }

    const std::string stem = *folder + '/' + std::string(*label);
    std::string record;
    switch (readPrivateFile(stem + ".state", record)) {
    case Read::Done:
        break;
    case Read::Missing:
        std::fprintf(stderr, "Could not find service \"%.*s\" in domain for user gui/%u\n",
                     static_cast<int>(label->size()), label->data(), ::getuid());
        return exitNoSuchService;
    case Read::Unsure:
        forward(argv);
    }
    const JobState state = JobState::parse(record);
    // A record whose supervisor has gone is cleared, under the job's lock, by the runner.
    if (!state.supervisor.isRunning())
        forward(argv);
    // The runner refuses a job whose stored definition another user controls; so must this answer.
    if (::lstat((stem + ".plist").c_str(), &status) == 0 ? !(S_ISREG(status.st_mode) && isPrivate(status))
                                                         : errno != ENOENT)
        forward(argv);
    // A job loaded by an older runner has no summary yet; the runner renders one.
    std::string summary;
    if (readPrivateFile(stem + ".summary", summary) != Read::Done)
        forward(argv);
    return writeAll(JobPrintout::render(::getuid(), *label, state, summary)) ? 0 : exitInputOutputError;
}
