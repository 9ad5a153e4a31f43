#include "QuietChild.h"

#include "platform/Platform.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Agent {

namespace {

// Where the system gives no descriptor for a child's end, it is looked for this often.
constexpr int endPollMs = 50;

void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

QuietChild::QuietChild(QObject* parent)
    : QObject(parent) {}

QuietChild::~QuietChild() {
    if (m_pid > 0) {
        // Still running: it must not outlive its parent object. Reaped here if it has already
        // gone; otherwise the system reaps it with this program.
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        int status = 0;
        ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    }
    closeQuietly(m_outputFd);
    closeQuietly(m_endFd);
}

bool QuietChild::start(const QByteArray& program, const QList<QByteArray>& arguments, qsizetype outputLimit) {
    // Only the main thread starts children, so no other child can inherit these between the
    // pipe's making and the flag's setting.
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    for (const int end : ends)
        (void)::fcntl(end, F_SETFD, FD_CLOEXEC);
#ifdef F_SETPIPE_SZ
    // Room for the whole answer, so that the child never waits for this side to read; where the
    // system refuses, the usual 64 KiB.
    (void)::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(outputLimit));
#endif
    m_outputLimit = outputLimit;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, so that everything it starts can be found and ended with it; no
    // blocked signals, and a broken pipe that ends it, as a program started from a shell has.
    sigset_t none;
    sigset_t brokenPipe;
    sigemptyset(&none);
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &brokenPipe);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QList<QByteArray> strings{program};
    strings.append(arguments);
    std::vector<char*> argv;
    for (QByteArray& string : strings)
        argv.push_back(string.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_outputFd = ends[0];
    (void)::fcntl(m_outputFd, F_SETFL, O_NONBLOCK);

    m_endFd = Platform::childEndDescriptor(pid);
    if (m_endFd >= 0) {
        m_endNotifier = new QSocketNotifier(m_endFd, QSocketNotifier::Read, this);
        connect(m_endNotifier, &QSocketNotifier::activated, this, &QuietChild::reap);
    } else {
        m_endPoll = new QTimer(this);
        connect(m_endPoll, &QTimer::timeout, this, &QuietChild::reap);
        m_endPoll->start(endPollMs);
    }
    return true;
}

void QuietChild::reap() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG) != 0) {
        if (errno == EINTR)
            return;
        // Reaped by someone else: nothing is known of how it ended.
        info.si_pid = static_cast<pid_t>(m_pid);
        info.si_code = CLD_KILLED;
    }
    if (info.si_pid == 0)
        return; // not ended yet
    m_pid = 0;
    if (m_endNotifier)
        m_endNotifier->setEnabled(false);
    if (m_endPoll)
        m_endPoll->stop();
    readOutput();
    closeQuietly(m_outputFd);
    closeQuietly(m_endFd);
    const bool normal = info.si_code == CLD_EXITED;
    Q_EMIT ended(normal, normal ? info.si_status : 0);
    deleteLater();
}

void QuietChild::readOutput() {
    char buffer[16 * 1024];
    while (m_output.size() < m_outputLimit) {
        const ssize_t got = ::read(m_outputFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        m_output.append(buffer, std::min<qsizetype>(got, m_outputLimit - m_output.size()));
    }
}

} // namespace Agent
