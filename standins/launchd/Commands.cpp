#include "Commands.h"

#include "Autostart.h"
#include "FileTrust.h"
#include "JobDefinition.h"
#include "JobLaunch.h"
#include "JobPrintout.h"
#include "JobStore.h"
#include "JobSummary.h"
#include "RegularFile.h"
#include "Supervisor.h"
#include "SupervisorScan.h"
#include "Tunables.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace Commands {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void write(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QString domain() {
    return QStringLiteral("gui/") + QString::number(::getuid());
}

// The other processes are not ours to wait for, so their progress is polled.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

void signalIfRunning(const ProcessIdentity& process, int number) {
    if (process.isRunning())
        ::kill(process.pid, number);
}

void killJobIfRunning(const ProcessIdentity& job) {
    if (!job.isRunning())
        return;
    ::kill(-job.pid, SIGKILL);
    ::kill(job.pid, SIGKILL);
}

// With the job's lock held: the record of a loaded job, or absent. A record whose supervisor
// has gone (crashed, killed) no longer stands for a loaded job and is cleared here, together with
// any job process it left behind: unwatched, that process would run on beside the copy that the
// next bootstrap starts.
std::optional<JobState> loadedStateLocked(const JobStore& store) {
    auto state = store.readState();
    if (!state || state->supervisor.isRunning())
        return state;
    killJobIfRunning(state->job);
    store.remove();
    return std::nullopt;
}

std::optional<JobState> loadedState(const JobStore& store) {
    auto state = store.readState();
    if (!state || state->supervisor.isRunning())
        return state;
    const LabelLock lock = store.lock();
    return loadedStateLocked(store);
}

// Asks the supervisor to stop its job and end, and makes sure it has: true when it had to be
// killed, which leaves its job running.
bool stopSupervisor(const ProcessIdentity& supervisor) {
    signalIfRunning(supervisor, Supervisor::stopSignal);
    const auto ended = [&supervisor] {
        return !supervisor.isRunning();
    };
    if (waitUntil(ended, Tunables::exitTimeout() + 2s))
        return false;
    signalIfRunning(supervisor, SIGKILL);
    static_cast<void>(waitUntil(ended, 2s));
    return true;
}

// Supervisors of the label in this state folder that its record does not name: their record was
// removed under them (an emptied runtime folder), so print cannot see them, yet they keep their
// job alive. Each is stopped with its job.
void stopUnrecorded(const JobStore& store, const std::optional<JobState>& recorded) {
    const auto found = SupervisorScan::supervisors(QFile::encodeName(store.directory()).toStdString(),
                                                   QFile::encodeName(store.label()).toStdString());
    for (const ProcessIdentity& supervisor : found) {
        if (recorded && recorded->supervisor == supervisor)
            continue;
        const auto jobs = SupervisorScan::children(supervisor);
        if (stopSupervisor(supervisor)) {
            for (const ProcessIdentity& job : jobs)
                killJobIfRunning(job);
        }
    }
}

// Asks the supervisor to stop its job and end, makes sure both have, and unloads the job unless
// it has been loaded anew meanwhile.
void unload(const JobStore& store, const ProcessIdentity& supervisor) {
    static_cast<void>(stopSupervisor(supervisor));
    const LabelLock lock = store.lock();
    const auto state = store.readState();
    if (!state || state->supervisor != supervisor)
        return;
    // Only a supervisor that had to be killed leaves its job running.
    killJobIfRunning(state->job);
    store.remove();
}

int noSuchService(const QString& label) {
    write(stderr,
          QStringLiteral("Could not find service \"%1\" in domain for user %2\n").arg(label, domain()));
    return exitNoSuchService;
}

// A record in a folder that others can change could name any process for us to signal.
int untrusted(const QString& refusal) {
    write(stderr, QStringLiteral("launchctl: %1\n").arg(refusal));
    return exitNotPermitted;
}

int bootstrapFailed(const QString& reason) {
    write(stderr, QStringLiteral("launchctl: %1\nBootstrap failed: 5: Input/output error\n").arg(reason));
    return exitInputOutputError;
}

// A job loaded before its summary was kept beside it has none: rendered once from its definition
// and kept while the job stays loaded, so that the print entry can answer for it from then on.
QByteArray summaryOf(const JobStore& store) {
    QByteArray summary = store.readSummary();
    if (!summary.isEmpty())
        return summary;
    const LabelLock lock = store.lock();
    QString ignored;
    const auto data = store.readDefinition();
    const auto job = data ? JobDefinition::parse(*data, &ignored) : std::nullopt;
    if (!job)
        return {};
    summary = JobSummary::render(*job);
    if (store.readState())
        static_cast<void>(store.writeSummary(summary));
    return summary;
}

} // namespace

int print(const QString& label) {
    const JobStore store(JobStore::defaultDirectory(), label);
    if (const auto refusal = store.untrusted())
        return untrusted(*refusal);
    const auto state = loadedState(store);
    if (!state)
        return noSuchService(label);
    const std::string text =
        JobPrintout::render(::getuid(), label.toStdString(), *state, summaryOf(store).toStdString());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int bootstrap(const QString& plistPath) {
    const std::string name = QFile::encodeName(plistPath).toStdString();
    // Never waited on: a FIFO or a device in the definition's place is refused.
    const int fd = RegularFile::open(name, true);
    if (fd < 0)
        return bootstrapFailed(plistPath + QStringLiteral(": ") +
                               (errno == EINVAL ? QStringLiteral("not a regular file")
                                                : QString::fromLocal8Bit(std::strerror(errno))));
    // Checked on what was opened, so that the file cannot be swapped after the check.
    const auto problem = FileTrust::problemWithOpen(fd);
    const auto content = problem ? std::nullopt : RegularFile::read(fd, JobDefinition::largestFile);
    ::close(fd);
    if (problem)
        return bootstrapFailed(QString::fromStdString(FileTrust::refusal(name, *problem)));
    if (!content)
        return bootstrapFailed(plistPath + QStringLiteral(": cannot be read whole"));
    const QByteArray data = QByteArray::fromStdString(*content);
    QString error;
    const auto job = JobDefinition::parse(data, &error);
    if (!job)
        return bootstrapFailed(plistPath + QStringLiteral(": ") + error);
    if (const auto refusal = untrustedLogFolder(*job))
        return bootstrapFailed(*refusal);

    const JobStore store(JobStore::defaultDirectory(), job->label);
    if (!store.createDirectory())
        return bootstrapFailed(QStringLiteral("cannot create ") + store.directory());
    if (const auto refusal = store.untrusted())
        return bootstrapFailed(*refusal);
    // A supervisor left running without its record would run its copy of the job beside the
    // one loaded now. Stopped outside the lock: nobody waits for another process holding it.
    if (!loadedState(store))
        stopUnrecorded(store, std::nullopt);
    std::optional<ProcessIdentity> supervisor;
    {
        const LabelLock lock = store.lock();
        if (!lock.isHeld())
            return bootstrapFailed(QStringLiteral("cannot lock the record of ") + job->label);
        if (loadedStateLocked(store))
            return bootstrapFailed(job->label + QStringLiteral(" is already loaded"));
        if (!store.writeDefinition(data) || !store.writeSummary(JobSummary::render(*job)))
            return bootstrapFailed(QStringLiteral("cannot write into ") + store.directory());
        supervisor = Supervisor::spawn(store.directory(), job->label);
        if (!supervisor || !store.writeState(JobState{*supervisor, {}, 0, {}, {}})) {
            if (supervisor)
                ::kill(supervisor->pid, SIGKILL);
            store.remove();
            return bootstrapFailed(QStringLiteral("cannot start a supervisor for ") + job->label);
        }
    }
    Autostart::enable();
    if (!job->startsAtLoad())
        return 0;
    // Returning only once the job has started lets a caller's next print see it.
    const auto started = [&store, &supervisor] {
        const auto state = store.readState();
        return state && state->supervisor == *supervisor && state->runs > 0;
    };
    if (waitUntil([&] { return started() || !supervisor->isRunning(); }, 5s) && started())
        return 0;
    unload(store, *supervisor);
    return bootstrapFailed(QStringLiteral("the supervisor of %1 did not start it").arg(job->label));
}

int bootoutLabel(const QString& label) {
    const JobStore store(JobStore::defaultDirectory(), label);
    if (const auto refusal = store.untrusted())
        return untrusted(*refusal);
    const auto state = loadedState(store);
    // Whatever the record says, or whether there is one, no process of the job stays.
    const bool supervised = !SupervisorScan::supervisors(QFile::encodeName(store.directory()).toStdString(),
                                                         QFile::encodeName(label).toStdString())
                                 .empty();
    if (!state && !supervised) {
        write(stderr, QStringLiteral("Boot-out failed: 3: No such process\n"));
        return exitNoSuchProcess;
    }
    if (state)
        unload(store, state->supervisor);
    stopUnrecorded(store, state);
    Autostart::disableIfNoJobsLoaded();
    return 0;
}

int bootoutPlist(const QString& plistPath) {
    QString error;
    std::optional<QString> label;
    if (const auto content = RegularFile::readPath(QFile::encodeName(plistPath).toStdString(), true,
                                                   JobDefinition::largestFile))
        label = JobDefinition::parseLabel(QByteArray::fromStdString(*content), &error);
    else
        error = QStringLiteral("cannot be read (missing, not a regular file, or too large)");
    if (label)
        return bootoutLabel(*label);
    write(
        stderr,
        QStringLiteral("launchctl: %1: %2\nBoot-out failed: 5: Input/output error\n").arg(plistPath, error));
    return exitInputOutputError;
}

int kickstart(const QString& label, bool killFirst) {
    const JobStore store(JobStore::defaultDirectory(), label);
    if (const auto refusal = store.untrusted())
        return untrusted(*refusal);
    const auto before = loadedState(store);
    if (!before)
        return noSuchService(label);
    if (!killFirst && before->job.isRunning())
        return 0;
    signalIfRunning(before->supervisor, killFirst ? Supervisor::restartSignal : Supervisor::startSignal);
    // A start counted after the request is the one asked for, or a newer one: either way the job
    // now runs a process that did not exist before.
    const auto started = [&store, &before] {
        const auto state = store.readState();
        return state && state->supervisor == before->supervisor && state->runs > before->runs;
    };
    const bool done =
        waitUntil([&] { return started() || !before->supervisor.isRunning(); }, Tunables::exitTimeout() + 5s);
    if (done && started())
        return 0;
    if (!before->supervisor.isRunning())
        return noSuchService(label);
    write(stderr, QStringLiteral("launchctl: %1 did not start in time\n").arg(label));
    return exitInputOutputError;
}

} // namespace Commands
