// Cold start: starts windowed programs in turn, round after round, so that all see the same
// machine, and times each from just before its spawn to
//  - its window being mapped: the first MapNotify on the display's root window, which xev
//    reports as it happens (every program, no help needed from it);
//  - its first frame: the first "<epoch-ms>" line it appends to the file that KIVU_FRAME_LOG
//    names, when it logs its frames.
//
//   bench_cold_start ROUNDS PROGRAM-A [PROGRAM-B ...]    (DISPLAY must name an X display)

#include "BenchStats.h"
#include "BenchTools.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry); // the first of two equal names wins
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// xev on the root window, its reports read line by line as they come.
class MapWatch {
public:
    MapWatch() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        m_pid = spawn({"xev", "-root", "-event", "substructure"}, {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_fd = ends[0];
    }
    ~MapWatch() {
        if (m_pid > 0)
            end(m_pid);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void drain() {
        while (poll(0))
            static_cast<void>(readSome());
        m_pending.clear();
    }

    // True once a window was mapped since the last drain().
    bool mapped(int waitMs) {
        if (m_pending.contains("MapNotify event"))
            return true;
        if (poll(waitMs) && readSome())
            return m_pending.contains("MapNotify event");
        return false;
    }

private:
    bool poll(int waitMs) {
        pollfd ready{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&ready, 1, waitMs) > 0;
    }
    bool readSome() {
        char buffer[4096];
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length > 0)
            m_pending.append(buffer, length);
        return length > 0;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    QByteArray m_pending;
};

std::optional<double> firstFrame(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double at = file.readLine().trimmed().toDouble(&ok);
    return ok ? std::optional(at) : std::nullopt;
}

struct Results {
    std::vector<double> mapped;
    std::vector<double> frame;
    bool logsFrames = true;
};

void coldStart(const std::string& program, const QString& log, MapWatch& watch, Results& results) {
    watch.drain();
    const double start = nowMs();
    const pid_t pid = spawn({program}, {"KIVU_FRAME_LOG=" + QFile::encodeName(log).toStdString()});
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return;
    }
    std::optional<double> mapped;
    std::optional<double> frame;
    // The times are taken as the events arrive, or read from the log, so the short waits here
    // do not add to them.
    while (nowMs() - start < 20000) {
        if (!mapped && watch.mapped(2))
            mapped = nowMs() - start;
        if (!frame && results.logsFrames) {
            if (const auto at = firstFrame(log))
                frame = *at - start;
        }
        if (mapped && (frame || !results.logsFrames))
            break;
        if (mapped && nowMs() - start > *mapped + 5000) {
            std::fprintf(stderr, "%s logs no frames (KIVU_FRAME_LOG): window mapping only\n",
                         program.c_str());
            results.logsFrames = false;
        }
    }
    end(pid);
    if (mapped)
        results.mapped.push_back(*mapped);
    if (frame)
        results.frame.push_back(*frame);
}

std::string baseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3 || !std::getenv("DISPLAY")) {
        std::fputs("usage: DISPLAY=... bench_cold_start ROUNDS PROGRAM-A [PROGRAM-B ...]\n", stderr);
        return 64;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    QTemporaryDir logs;
    MapWatch watch;
    std::this_thread::sleep_for(300ms); // xev's window selection is in place
    std::vector<Results> results(static_cast<std::size_t>(argc - 2));
    for (int round = 0; round < rounds; ++round) {
        for (int p = 2; p < argc; ++p) {
            const QString log = logs.filePath(QStringLiteral("frames-%1-%2.log").arg(round).arg(p));
            coldStart(argv[p], log, watch, results[static_cast<std::size_t>(p - 2)]);
            std::this_thread::sleep_for(300ms);
        }
    }
    std::printf("cold start, %d rounds, ms from spawn\n", rounds);
    for (int p = 2; p < argc; ++p) {
        const Results& r = results[static_cast<std::size_t>(p - 2)];
        const std::string name = baseName(argv[p]);
        BenchStats::printSpread((name + ": window mapped").c_str(), r.mapped, "ms");
        if (!r.frame.empty())
            BenchStats::printSpread((name + ": first frame").c_str(), r.frame, "ms");
    }
    if (argc > 3) {
        const Results& a = results[0];
        const Results& b = results[1];
        if (!a.mapped.empty() && !b.mapped.empty())
            std::printf("ratio of medians, window mapped, %s / %s: %.2f\n", baseName(argv[2]).c_str(),
                        baseName(argv[3]).c_str(),
                        BenchStats::median(a.mapped) / BenchStats::median(b.mapped));
        if (!a.frame.empty() && !b.frame.empty())
            std::printf("ratio of medians, first frame, %s / %s: %.2f\n", baseName(argv[2]).c_str(),
                        baseName(argv[3]).c_str(), BenchStats::median(a.frame) / BenchStats::median(b.frame));
    }
    return 0;
}
