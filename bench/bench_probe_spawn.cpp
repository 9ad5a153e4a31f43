// What one job probe costs: "launchctl print gui/UID/LABEL" from the bundle, against a job that
// is loaded and running, beside /bin/true spawned the same way in the same rounds. The Qt-linked
// runner answering the same print is shown too, for what the print entry saves.
//
//   bench_probe_spawn [rounds=15] [spawns-per-round=200]

#include "BenchStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<double> perSpawnMs; // one figure per round
};

// Spawns the command count times, one after the other as the application's tick does, with its
// output discarded; the mean time from spawn to reaped exit, in milliseconds.
double meanSpawnMs(const std::vector<std::string>& arguments, int count) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            qFatal("cannot spawn %s", argv[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            qFatal("%s exited with %d", argv[0], status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / count;
}

void report(const Command& command, const Command& floor) {
    const auto [low, high] = std::minmax_element(command.perSpawnMs.begin(), command.perSpawnMs.end());
    const double middle = BenchStats::median(command.perSpawnMs);
    std::printf("%-28s %7.3f / %7.3f / %7.3f ms   ratio to /bin/true (median) %5.2f\n", command.name, *low,
                middle, *high, middle / BenchStats::median(floor.perSpawnMs));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int spawns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString helpers = QStringLiteral(KIVU_BUNDLE_HELPERS);

    // A home and runtime folder of its own, with one job loaded that runs until it is booted out.
    QTemporaryDir sandbox;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sandbox.filePath(QStringLiteral("run"))));
    QDir().mkpath(sandbox.filePath(QStringLiteral("run")));
    QFile::setPermissions(sandbox.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString label = QStringLiteral("com.kivu.bench-probe");
    const QString plist = sandbox.filePath(QStringLiteral("job.plist"));
    QFile file(plist);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(plist));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>Label</key><string>" +
               label.toUtf8() +
               "</string><key>ProgramArguments</key><array><string>/bin/sleep</string>"
               "<string>3600</string></array><key>RunAtLoad</key><true/></dict></plist>\n");
    file.close();
    const QString launchctl = helpers + QStringLiteral("/launchctl");
    const QString domain = QStringLiteral("gui/%1").arg(::getuid());
    if (QProcess::execute(launchctl, {QStringLiteral("bootstrap"), domain, plist}) != 0)
        qFatal("cannot load the job");

    const std::string target = (domain + QLatin1Char('/') + label).toStdString();
    std::vector<Command> commands{
        {"/bin/true", {"/bin/true"}, {}},
        {"launchctl print (entry)", {launchctl.toStdString(), "print", target}, {}},
        {"launchctl-jobs print (Qt)",
         {(helpers + QStringLiteral("/launchctl-jobs")).toStdString(), "print", target},
         {}},
    };
    for (Command& command : commands)
        static_cast<void>(meanSpawnMs(command.arguments, 20)); // warm the page cache
    for (int round = 0; round < rounds; ++round) {
        for (Command& command : commands)
            command.perSpawnMs.push_back(meanSpawnMs(command.arguments, spawns));
    }
    QProcess::execute(launchctl, {QStringLiteral("bootout"), QString::fromStdString(target)});

    std::printf("one spawn, mean of %d per round, min / median / max over %d rounds\n", spawns, rounds);
    for (const Command& command : commands)
        report(command, commands.front());
    return 0;
}
