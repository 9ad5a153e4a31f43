#include "Supervisor.h"

#include "JobLaunch.h"
#include "JobStore.h"
#include "Tunables.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Supervisor {

namespace {

using Clock = std::chrono::steady_clock;

// How often a supervisor makes sure that its record still names it. One whose record has gone
// (its runtime folder emptied) or names another is loaded no more: nobody can see or stop it.
constexpr std::chrono::seconds recordCheckInterval(1);

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGCHLD, startSignal, restartSignal, stopSignal, SIGINT, SIGHUP})
        sigaddset(&set, number);
    return set;
}

timespec toTimespec(Clock::duration duration) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

// Signals are taken synchronously with sigtimedwait; the handler only makes sure that SIGCHLD,
// ignored by default, is kept pending for it.
void noteChild(int) {}

class JobSupervisor {
public:
    JobSupervisor(JobStore store, JobDefinition job)
        : m_store(std::move(store))
        , m_job(std::move(job)) {
        m_state.supervisor = ProcessIdentity::of(::getpid()).value_or(ProcessIdentity{});
    }

    int run() {
        if (m_job.startsAtLoad())
            start();
        else
            publish();
        const sigset_t signals = handledSignals();
        while (!m_orphaned) {
            Clock::duration wait = recordCheckInterval;
            if (m_restartAt)
                wait =
                    std::clamp<Clock::duration>(*m_restartAt - Clock::now(), Clock::duration::zero(), wait);
            const timespec timeout = toTimespec(wait);
            const int number = ::sigtimedwait(&signals, nullptr, &timeout);
            // An exit not yet reaped must be seen before any request: standard signals arrive in
            // numeric order, so a start request would otherwise find a dead job still "running".
            collectExit(false);
            if (number == startSignal && !m_state.job.pid) {
                start();
            } else if (number == restartSignal) {
                stop();
                start();
            } else if (number == stopSignal || number == SIGINT || number == SIGHUP) {
                stop();
                return 0;
            } else if (m_restartAt && Clock::now() >= *m_restartAt) {
                start();
            }
            if (isTakenAway()) {
                const LabelLock lock = m_store.lock();
                m_orphaned = isTakenAway();
            }
        }
        stop();
        return 0;
    }

private:
    void start() {
        m_restartAt.reset();
        const auto pid = launchJob(m_job);
        ++m_state.runs;
        m_lastStart = Clock::now();
        if (pid)
            m_state.job = ProcessIdentity::of(*pid).value_or(ProcessIdentity{*pid, 0});
        else
            scheduleRestart();
        publish();
    }

    void scheduleRestart() {
        if (m_job.keepAlive)
            m_restartAt = std::max(Clock::now(), m_lastStart + m_throttle);
    }

    // Reaps the job once it has exited; true when it had.
    bool collectExit(bool block) {
        const pid_t pid = m_state.job.pid;
        if (!pid)
            return false;
        siginfo_t info{};
        const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0 || info.si_pid != pid)
            return false;
        // Whatever the job left behind in its process group goes with it, as under launchd. The
        // unreaped leader keeps the group's number from being handed to anyone else meanwhile.
        ::kill(-pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        m_state.job = {};
        m_state.lastExitCode.reset();
        m_state.lastSignal.reset();
        if (WIFSIGNALED(status))
            m_state.lastSignal = WTERMSIG(status);
        else
            m_state.lastExitCode = WEXITSTATUS(status);
        publish();
        scheduleRestart();
        return true;
    }

    // SIGTERM to the job's group, SIGKILL once the exit timeout has passed.
    void stop() {
        m_restartAt.reset();
        const pid_t pid = m_state.job.pid;
        if (!pid)
            return;
        if (::kill(-pid, SIGTERM) != 0)
            ::kill(pid, SIGTERM);
        const auto deadline = Clock::now() + m_exitTimeout;
        sigset_t childSignal;
        sigemptyset(&childSignal);
        sigaddset(&childSignal, SIGCHLD);
        while (!collectExit(false)) {
            const auto remaining = deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                collectExit(true);
                break;
            }
            const timespec timeout = toTimespec(remaining);
            ::sigtimedwait(&childSignal, nullptr, &timeout);
        }
        m_restartAt.reset();
    }

    // Only while the record is this supervisor's: the loader wrote it so before the first
    // publish, and an orphan must not bring back a record that was removed or taken over. A
    // damaged one is simply written anew.
    void publish() {
        const LabelLock lock = m_store.lock();
        if (isTakenAway()) {
            m_orphaned = true;
            return;
        }
        static_cast<void>(m_store.writeState(m_state));
    }

    // The record is gone, or names another supervisor: this one is loaded no more.
    [[nodiscard]] bool isTakenAway() const {
        const auto recorded = m_store.readState();
        return !recorded || (recorded->supervisor.pid != 0 && recorded->supervisor != m_state.supervisor);
    }

    JobStore m_store;
    JobDefinition m_job;
    JobState m_state;
    std::chrono::milliseconds m_throttle = Tunables::throttleInterval();
    std::chrono::milliseconds m_exitTimeout = Tunables::exitTimeout();
    Clock::time_point m_lastStart;
    std::optional<Clock::time_point> m_restartAt;
    bool m_orphaned = false;
};

} // namespace

std::optional<ProcessIdentity> spawn(const QString& directory, const QString& label) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::nullopt;
    self[length] = '\0';
    QByteArray name("launchctl");
    QByteArray hidden(command);
    QByteArray folder = QFile::encodeName(directory);
    QByteArray job = QFile::encodeName(label);
    char* const arguments[] = {name.data(), hidden.data(), folder.data(), job.data(), nullptr};
    const sigset_t signals = handledSignals();

    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::setsid();
        ::sigprocmask(SIG_SETMASK, &signals, nullptr);
        // Nothing of the caller's may stay open here: a caller reading our output to its end
        // would otherwise wait for as long as the job stays loaded.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        ::close_range(3, ~0U, 0);
        if (::chdir("/") == 0)
            ::execv(self, arguments);
        ::_exit(127);
    }
    return ProcessIdentity::of(pid);
}

int run(const QString& directory, const QString& label) {
    JobStore store(directory, label);
    QString error;
    const auto data = store.readDefinition();
    auto job = data ? JobDefinition::parse(*data, &error) : std::nullopt;
    if (!job)
        return 1;
    for (const int number : {startSignal, restartSignal, stopSignal, SIGINT, SIGHUP})
        ::signal(number, SIG_DFL);
    struct sigaction action {};
    action.sa_handler = noteChild;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
    const sigset_t signals = handledSignals();
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    return JobSupervisor(std::move(store), std::move(*job)).run();
}

} // namespace Supervisor
