// What the command-line front door costs: "<app> version" against "<agent> version", the command
// it forwards to, started in turn (app, agent, app, agent, …) so that a machine whose speed drifts
// during the run moves both alike. Each run is timed from the spawn to the reaped exit, with its
// output discarded; both must exit with the same status.
//
//   bench_front_door PAIRS APP AGENT [WORD=version]

#include "BenchStats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double ms = 0;
    int status = -1;
};

Run runOnce(const std::string& program, const std::string& word) {
    std::string programCopy = program;
    std::string wordCopy = word;
    char* argv[] = {programCopy.data(), wordCopy.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

void report(const char* name, const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%-34s %8.2f / %8.2f / %8.2f ms\n", name, *low, BenchStats::median(values), *high);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PAIRS APP AGENT [WORD]\n", argv[0]);
        return 2;
    }
    const int pairs = std::max(1, std::atoi(argv[1]));
    const std::string app = argv[2];
    const std::string agent = argv[3];
    const std::string word = argc > 4 ? argv[4] : "version";

    // The first runs fill the page cache; they are not counted.
    for (int i = 0; i < 3; ++i) {
        static_cast<void>(runOnce(app, word));
        static_cast<void>(runOnce(agent, word));
    }
    std::vector<double> appMs;
    std::vector<double> agentMs;
    std::vector<double> pairRatios;
    for (int i = 0; i < pairs; ++i) {
        const Run viaApp = runOnce(app, word);
        const Run direct = runOnce(agent, word);
        if (viaApp.status != direct.status) {
            std::fprintf(stderr, "the front door exited with %d, the agent with %d\n", viaApp.status,
                         direct.status);
            return 1;
        }
        appMs.push_back(viaApp.ms);
        agentMs.push_back(direct.ms);
        pairRatios.push_back(viaApp.ms / direct.ms);
    }

    std::printf("\"%s\", %d interleaved pairs, spawn to reaped exit, min / median / max\n", word.c_str(),
                pairs);
    report("front door (application)", appMs);
    report("the agent called directly", agentMs);
    std::printf("ratio of medians %.3f; per pair %.3f / %.3f / %.3f\n",
                BenchStats::median(appMs) / BenchStats::median(agentMs),
                *std::min_element(pairRatios.begin(), pairRatios.end()), BenchStats::median(pairRatios),
                *std::max_element(pairRatios.begin(), pairRatios.end()));
    return 0;
}
