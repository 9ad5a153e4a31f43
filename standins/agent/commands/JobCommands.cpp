#include "Commands.h"

#include "JsonOutput.h"
#include "files/FileLock.h"
#include "files/Installation.h"
#include "files/PrivateFiles.h"
#include "files/SupportFiles.h"
#include "jobs/Backends.h"

#include "agent/Locations.h"

#include <QFileInfo>

namespace Commands {

namespace {

// The application's supervisor may start ensure and restart close together; one at a time keeps
// them from unloading the job under each other.
QString jobLockFile() {
    return SupportFiles::directory() + QStringLiteral("/.job.lock");
}

bool refuseArguments(const char* word, const QStringList& arguments) {
    if (arguments.isEmpty())
        return false;
    Output::errorLine(QStringLiteral("%1 takes no arguments.").arg(QLatin1String(word)));
    return true;
}

// A support folder that another user controls is not used, not even for the job's lock.
bool refuseSupportFolder() {
    const auto refused = SupportFiles::refusal();
    if (refused)
        Output::errorLine(*refused);
    return refused.has_value();
}

bool fail(const QString& message) {
    Output::errorLine(message);
    return false;
}

// The folders and files the job needs before any manager starts it: the support folder, and
// the log files, created here first so that they are the user's alone from their first line.
bool prepare(const Jobs::Job& job) {
    if (job.program.isEmpty())
        return fail(QStringLiteral("Can't tell where this agent is installed."));
    QString error;
    if (!SupportFiles::makeFolders(&error))
        return fail(error);
    for (const QString& log : {job.errorLog, job.outputLog}) {
        if (!PrivateFiles::makeReadableFolder(QFileInfo(log).absolutePath(), &error) ||
            !PrivateFiles::makeFile(log, &error))
            return fail(error);
    }
    return true;
}

Agent::JobRunnerKind otherThan(Agent::JobRunnerKind kind) {
    return kind == Agent::JobRunnerKind::systemd ? Agent::JobRunnerKind::launchd
                                                 : Agent::JobRunnerKind::systemd;
}

// Installs the job under the chosen manager. A job of the label under the other one (installed
// before the user's manager answered, or before it went away) is removed first: there is never
// a second agent for one label.
bool ensureUnder(Agent::JobRunnerKind kind) {
    const Jobs::Job job = Jobs::thisJob();
    if (!prepare(job))
        return false;
    if (const auto other = Jobs::make(otherThan(kind)); other->hasJob()) {
        if (const auto failed = other->uninstall())
            return fail(QStringLiteral("Couldn't move the job %1 from %2: %3")
                            .arg(job.label, other->name(), *failed));
        Output::line(QStringLiteral("Moved the login job %1 from %2 to %3.")
                         .arg(job.label, other->name(), Agent::jobRunnerName(kind)));
    }
    if (const auto failed = Jobs::make(kind)->ensure(job))
        return fail(*failed);
    return true;
}

} // namespace

int ensure(const QStringList& arguments) {
    if (refuseArguments("ensure", arguments))
        return exitBadArgument;
    if (refuseSupportFolder())
        return exitFailure;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    const Agent::JobRunnerKind kind = Jobs::chosenKind();
    if (!ensureUnder(kind))
        return exitFailure;
    Output::line(QStringLiteral("The login job %1 is loaded in %2 and runs %3.")
                     .arg(Agent::label(), Agent::jobRunnerName(kind), Installation::agentExecutable()));
    return exitOk;
}

int restart(const QStringList& arguments) {
    if (refuseArguments("restart", arguments))
        return exitBadArgument;
    if (refuseSupportFolder())
        return exitFailure;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    const Agent::JobRunnerKind kind = Jobs::chosenKind();
    const auto backend = Jobs::make(kind);
    QString error;
    const auto state = backend->state(&error);
    if (!state) {
        fail(error);
        return exitFailure;
    }
    if (!state->loaded && !ensureUnder(kind))
        return exitFailure;
    if (const auto failed = backend->restart()) {
        fail(*failed);
        return exitFailure;
    }
    Output::line(QStringLiteral("Restarted the job %1.").arg(Agent::label()));
    return exitOk;
}

int uninstall(const QStringList& arguments) {
    if (refuseArguments("uninstall", arguments))
        return exitBadArgument;
    if (refuseSupportFolder())
        return exitFailure;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    // Whichever manager has it: nothing of the job may be left under either.
    const Agent::JobRunnerKind kind = Jobs::chosenKind();
    for (const Agent::JobRunnerKind each : {kind, otherThan(kind)}) {
        const auto backend = Jobs::make(each);
        if (each != kind && !backend->hasJob())
            continue;
        if (const auto failed = backend->uninstall()) {
            fail(*failed);
            return exitFailure;
        }
    }
    Output::line(
        QStringLiteral("Removed the login job %1. The account and settings are kept.").arg(Agent::label()));
    return exitOk;
}

} // namespace Commands
