#include "Commands.h"

#include "JsonOutput.h"
#include "files/AtomicFile.h"
#include "files/FileLock.h"
#include "files/Installation.h"
#include "files/PrivateFiles.h"
#include "files/SupportFiles.h"
#include "jobs/JobPlist.h"
#include "jobs/Launchctl.h"

#include "agent/LaunchState.h"
#include "agent/Locations.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace Commands {

namespace {

constexpr qint64 largestPlist = 1024 * 1024;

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

std::optional<QString> labelOverride() {
    const char* value = std::getenv(Agent::labelVariable);
    return value ? std::optional<QString>(QString::fromLocal8Bit(value)) : std::nullopt;
}

struct Loaded {
    bool known = false; // launchctl answered at all
    bool loaded = false;
    std::optional<QString> program;
    QString error;
};

Loaded probe() {
    const Launchctl::Result result = Launchctl::call({QStringLiteral("print"), Agent::serviceTarget()});
    if (result.status < 0)
        return {false, false, std::nullopt, result.error};
    return {true, result.status == 0, Launchctl::programIn(result.output), {}};
}

bool fail(const QString& message) {
    Output::errorLine(message);
    return false;
}

// The job's state, or absent, with the reason reported, when launchctl could not be asked.
std::optional<Loaded> knownState() {
    Loaded loaded = probe();
    if (!loaded.known) {
        fail(loaded.error);
        return std::nullopt;
    }
    return loaded;
}

// What launchctl said went wrong, or a plain sentence when it said nothing.
QString reason(const Launchctl::Result& result, const char* verb) {
    return result.error.isEmpty() ? QStringLiteral("launchctl %1 failed").arg(QLatin1String(verb))
                                  : result.error;
}

bool bootstrap(const QString& plist) {
    const Launchctl::Result result =
        Launchctl::call({QStringLiteral("bootstrap"), Launchctl::domain(), plist});
    if (result.status == 0)
        return true;
    // Someone else may have loaded it in the meantime, which is just as good.
    if (probe().loaded)
        return true;
    return fail(
        QStringLiteral("Couldn't load the job %1: %2").arg(Agent::label(), reason(result, "bootstrap")));
}

bool bootout() {
    const Launchctl::Result result = Launchctl::call({QStringLiteral("bootout"), Agent::serviceTarget()});
    if (result.status == 0 || !probe().loaded)
        return true;
    return fail(
        QStringLiteral("Couldn't unload the job %1: %2").arg(Agent::label(), reason(result, "bootout")));
}

// Writes the job's property list for this copy of the agent and makes sure launchd runs exactly
// that: loads it when it is not loaded, reloads it when the loaded job is out of date.
bool ensureLoaded() {
    const QString program = Installation::agentExecutable();
    if (program.isEmpty())
        return fail(QStringLiteral("Can't tell where this agent is installed."));
    const QStringList logs = Agent::logFiles();
    const QString plist = Agent::launchAgentPlist();
    QString error;
    if (!SupportFiles::makeFolders(&error))
        return fail(error);
    for (const QString& folder : {QFileInfo(logs[0]).absolutePath(), QFileInfo(logs[1]).absolutePath(),
                                  QFileInfo(plist).absolutePath()}) {
        if (!PrivateFiles::makeReadableFolder(folder, &error))
            return fail(error);
    }
    // The job runner opens the logs for the job's output; created here first, they are the
    // user's alone from their first line.
    for (const QString& log : logs) {
        if (!PrivateFiles::makeFile(log, &error))
            return fail(error);
    }
    const QByteArray wanted = JobPlist::xml({Agent::label(), program, logs[1], logs[0], labelOverride()});
    const bool changed = AtomicFile::read(plist, largestPlist) != wanted;
    if (changed && !AtomicFile::write(plist, wanted, AtomicFile::readableByAll, &error))
        return fail(error);

    const auto loaded = knownState();
    if (!loaded)
        return false;
    if (loaded->loaded) {
        const bool otherProgram = loaded->program && *loaded->program != program;
        if (!changed && !otherProgram)
            return true;
        if (!bootout())
            return false;
    }
    return bootstrap(plist);
}

} // namespace

int ensure(const QStringList& arguments) {
    if (refuseArguments("ensure", arguments))
        return exitBadArgument;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    if (!ensureLoaded())
        return exitFailure;
    Output::line(QStringLiteral("The login job %1 is loaded and runs %2.")
                     .arg(Agent::label(), Installation::agentExecutable()));
    return exitOk;
}

int restart(const QStringList& arguments) {
    if (refuseArguments("restart", arguments))
        return exitBadArgument;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    const auto loaded = knownState();
    if (!loaded || (!loaded->loaded && !ensureLoaded()))
        return exitFailure;
    const Launchctl::Result result =
        Launchctl::call({QStringLiteral("kickstart"), QStringLiteral("-k"), Agent::serviceTarget()});
    if (result.status != 0) {
        fail(QStringLiteral("Couldn't restart the job %1: %2")
                 .arg(Agent::label(), reason(result, "kickstart")));
        return exitFailure;
    }
    Output::line(QStringLiteral("Restarted the job %1.").arg(Agent::label()));
    return exitOk;
}

int uninstall(const QStringList& arguments) {
    if (refuseArguments("uninstall", arguments))
        return exitBadArgument;
    const FileLock lock(jobLockFile(), FileLock::Wait::Block);
    const auto loaded = knownState();
    if (!loaded || (loaded->loaded && !bootout()))
        return exitFailure;
    QFile plist(Agent::launchAgentPlist());
    if (plist.exists() && !plist.remove()) {
        Output::errorLine(QStringLiteral("Can't remove %1: %2").arg(plist.fileName(), plist.errorString()));
        return exitFailure;
    }
    Output::line(
        QStringLiteral("Removed the login job %1. The account and settings are kept.").arg(Agent::label()));
    return exitOk;
}

} // namespace Commands
