// The sign-in page's answer time for its own user while another user floods it: the time from
// connecting to the page to having its whole answer, for requests made one after the other,
// under each flood and, as the anchor, with no flood, in the same rounds.
//
//   sudo bench_signin_flood [rounds=5] [requests-per-round=40] [connect-loops=2] [held=9000]
//
// Floods, run as the user "nobody" (so this needs root):
//   connect loop  connect-loops processes, each connecting to the page and closing, without pause
//   held          `held` loopback connections held open, both ends, to a listener of nobody's own,
//                 so that the machine's socket tables are that much longer
//   both          the two together
// The agent runs as the calling user, as "signin --json" with no browser, in a home of its own;
// KIVU_BENCH_AGENT names another agent executable to measure instead of the built one.

#include "BenchStats.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// --- what runs as the other user -------------------------------------------------------------

[[noreturn]] void connectLoop(quint16 port) {
    const sockaddr_in page = loopback(port);
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        ::connect(fd, reinterpret_cast<const sockaddr*>(&page), sizeof page);
        ::close(fd);
    }
}

// Both ends of each connection stay open in this process; says "ready" once they all are.
[[noreturn]] void hold(int count) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4096) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::_Exit(3);
    for (int i = 0; i < count; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) < 0) {
            std::fprintf(stderr, "held %d connections: %s\n", i, std::strerror(errno));
            std::_Exit(3);
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Starts this program again as "nobody", in the given role; its standard output comes back on
// the returned descriptor.
pid_t asNobody(const std::vector<std::string>& arguments, int* output) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        qFatal("this machine has no user \"nobody\"");
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        qFatal("cannot name this program");
    self[length] = '\0';
    std::vector<char*> argv{self};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        // Two ends of each held connection, and some room: raised while still root.
        const rlimit files{20000, 20000};
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            std::_Exit(4);
        ::execv(self, argv.data());
        std::_Exit(5);
    }
    ::close(ends[1]);
    *output = ends[0];
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// --- the page's own user ---------------------------------------------------------------------

// One request, from connecting to the last byte of the answer, in milliseconds; -1 when no
// whole answer came.
double oneRequest(quint16 port, const QByteArray& request) {
    const sockaddr_in page = loopback(port);
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval patience{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&page), sizeof page) != 0 ||
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) !=
            request.size()) {
        ::close(fd);
        return -1;
    }
    QByteArray answer;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    ::close(fd);
    if (!answer.startsWith("HTTP/1.1 200"))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Flood {
    const char* name;
    bool loop;
    bool held;
    std::vector<double> ms;
    int failed = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--connect-loop") == 0)
        connectLoop(static_cast<quint16>(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
        hold(std::atoi(argv[2]));

    QCoreApplication application(argc, argv);
    if (::geteuid() != 0)
        qFatal("run as root: the floods run as the user \"nobody\"");
    const QStringList arguments = application.arguments();
    const int rounds = arguments.size() > 1 ? arguments[1].toInt() : 5;
    const int requests = arguments.size() > 2 ? arguments[2].toInt() : 40;
    const int loops = arguments.size() > 3 ? arguments[3].toInt() : 2;
    const int held = arguments.size() > 4 ? arguments[4].toInt() : 9000;

    QTemporaryDir home;
    QProcess agent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("KIVU_AGENT_NO_BROWSER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KIVU_AGENT_SIGNIN_TIMEOUT_MS"), QStringLiteral("86400000"));
    environment.insert(QStringLiteral("KIVU_AGENT_SIGNIN_IDLE_MS"), QStringLiteral("60000"));
    environment.remove(QStringLiteral("KIVU_RFID_LABEL"));
    agent.setProcessEnvironment(environment);
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // KIVU_BENCH_AGENT: another agent to measure, such as an older build, against the same floods.
    const QString program = qEnvironmentVariable("KIVU_BENCH_AGENT", QStringLiteral(KIVU_AGENT_EXECUTABLE));
    agent.start(program, {QStringLiteral("signin"), QStringLiteral("--json")});
    if (!agent.waitForReadyRead(10000))
        qFatal("the agent did not open its sign-in page");
    const QString line = QString::fromUtf8(agent.readLine());
    const auto match =
        QRegularExpression(QStringLiteral(R"(http://127\.0\.0\.1:(\d+)(/[0-9a-f]+))")).match(line);
    if (!match.hasMatch())
        qFatal("no address in %s", qPrintable(line));
    const auto port = static_cast<quint16>(match.captured(1).toUInt());
    const QByteArray request = "GET " + match.captured(2).toLatin1() +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";

    std::vector<Flood> floods{
        {"no flood (anchor)", false, false, {}},
        {"another user's connect loop", true, false, {}},
        {"9,000 connections held by another user", false, true, {}},
        {"both", true, true, {}},
    };
    std::printf("sign-in page on port %u; %d rounds of %d requests; %d connect loops; %d held\n", port,
                rounds, requests, loops, held);
    for (int round = 0; round < rounds; ++round) {
        for (Flood& flood : floods) {
            std::vector<pid_t> others;
            if (flood.held) {
                int output = -1;
                others.push_back(asNobody({"--hold", std::to_string(held)}, &output));
                char ready[16] = {};
                if (::read(output, ready, sizeof ready - 1) <= 0 || std::strncmp(ready, "ready", 5) != 0)
                    qFatal("the held connections could not be opened");
                ::close(output);
            }
            if (flood.loop) {
                for (int i = 0; i < loops; ++i) {
                    int output = -1;
                    others.push_back(asNobody({"--connect-loop", std::to_string(port)}, &output));
                    ::close(output);
                }
            }
            std::this_thread::sleep_for(300ms); // let the flood reach its pace
            for (int i = 0; i < requests; ++i) {
                const double ms = oneRequest(port, request);
                if (ms < 0)
                    ++flood.failed;
                else
                    flood.ms.push_back(ms);
                std::this_thread::sleep_for(20ms);
            }
            for (const pid_t pid : others)
                stop(pid);
            std::this_thread::sleep_for(200ms);
        }
    }

    std::puts("");
    for (const Flood& flood : floods) {
        BenchStats::printSpread(flood.name, flood.ms, "ms");
        if (flood.failed)
            std::printf("%-44s %d requests got no whole answer\n", "", flood.failed);
    }
    const double anchor = BenchStats::median(floods.front().ms);
    std::puts("");
    for (const Flood& flood : floods) {
        if (flood.ms.empty() || anchor <= 0)
            continue;
        const double worst = *std::max_element(flood.ms.begin(), flood.ms.end());
        std::printf("%-44s median %6.1fx the anchor's, max %7.2f ms\n", flood.name,
                    BenchStats::median(flood.ms) / anchor, worst);
    }
    agent.terminate();
    agent.waitForFinished(5000);
    return 0;
}
