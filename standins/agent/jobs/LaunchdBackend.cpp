/*
 * Keeps the agent's job under launchd by way of launchctl. The job exists in two places, the plist
 * on disk and the definition launchd has loaded, and the methods keep these in step: ensure()
 * writes the file and then loads the job from it, while uninstall() unloads the job and then
 * deletes the file. What is loaded is asked of launchctl each time, not remembered.
 */
#include "LaunchdBackend.h"

#include "JobFiles.h"
#include "JobPlist.h"
#include "Launchctl.h"
#include "files/Installation.h"

#include "agent/LaunchState.h"
#include "agent/Locations.h"

#include <QFile>
#include <QFileInfo>

namespace Jobs {

namespace {

// JobFiles::write compares the mode exactly, so a plist with another mode is written anew even
// when its content is right.
constexpr mode_t plistMode = 0644;
constexpr mode_t folderMode = 0755;

struct Loaded {
    bool loaded = false;
    std::optional<QString> program;
};

// The job as launchctl prints it; absent, with why, when launchctl could not be asked.
std::optional<Loaded> probe(QString* error) {
    const Launchctl::Result result = Launchctl::call({QStringLiteral("print"), Agent::serviceTarget()});
    if (result.status < 0) {
        if (error)
            *error = result.error;
        return std::nullopt;
    }
    // A status above 0 counts as not loaded, whatever the cause; only a negative one means that
    // launchctl gave no answer.
    return Loaded{result.status == 0, Launchctl::programIn(result.output)};
}

// What launchctl said went wrong, or a plain sentence when it said nothing.
QString reason(const Launchctl::Result& result, const char* verb) {
    return result.error.isEmpty() ? QStringLiteral("launchctl %1 failed").arg(QLatin1String(verb))
                                  : result.error;
}

std::optional<QString> bootstrap(const QString& plist) {
    const Launchctl::Result result =
        Launchctl::call({QStringLiteral("bootstrap"), Launchctl::domain(), plist});
    if (result.status == 0)
        return std::nullopt;
    // Someone else may have loaded it in the meantime, which is just as good.
    if (const auto loaded = probe(nullptr); loaded && loaded->loaded)
        return std::nullopt;
    return QStringLiteral("Couldn't load the job %1: %2").arg(Agent::label(), reason(result, "bootstrap"));
}

// A failed call still succeeds here when probe() finds the job gone, for instance because it was
// unloaded just before. If probe() gets no answer, the failure stands.
std::optional<QString> bootout() {
    const Launchctl::Result result = Launchctl::call({QStringLiteral("bootout"), Agent::serviceTarget()});
    if (result.status == 0)
        return std::nullopt;
    if (const auto loaded = probe(nullptr); loaded && !loaded->loaded)
        return std::nullopt;
    return QStringLiteral("Couldn't unload the job %1: %2").arg(Agent::label(), reason(result, "bootout"));
}

} // namespace

std::optional<QString> LaunchdBackend::ensure(const Job& job) {
    const QString plist = Agent::launchAgentPlist();
    if (auto refused = JobFiles::makeFolder(QFileInfo(plist).absolutePath(), folderMode))
        return refused;
    bool changed = false;
    const QByteArray wanted =
        JobPlist::xml({job.label, job.program, job.outputLog, job.errorLog, job.labelOverride});
    // The file is written before launchctl is asked anything, so a bootstrap further down reads
    // the new definition.
    if (auto failed = JobFiles::write(plist, wanted, plistMode, &changed))
        return failed;

    QString error;
    const auto loaded = probe(&error);
    if (!loaded)
        return error;
    if (loaded->loaded) {
        // Catches a loaded job that differs although the file is already right, as after a run
        // that wrote the plist but could not reload: with /old/agent loaded and /new/agent wanted,
        // changed is false and this is true. A job whose program is not printed does not count as
        // different.
        const bool otherProgram = loaded->program && *loaded->program != job.program;
        if (!changed && !otherProgram)
            return std::nullopt;
        // launchd keeps the definition it read at load, so a rewritten plist takes effect only
        // once the job is unloaded and loaded again.
        if (auto failed = bootout())
            return failed;
    }
    return bootstrap(plist);
}

std::optional<QString> LaunchdBackend::restart() {
    // With -k a running instance is killed first; without it, kickstart would leave that one
    // running. The plist is not read again, so a new definition needs ensure().
    const Launchctl::Result result =
        Launchctl::call({QStringLiteral("kickstart"), QStringLiteral("-k"), Agent::serviceTarget()});
    if (result.status != 0)
        return QStringLiteral("Couldn't restart the job %1: %2")
            .arg(Agent::label(), reason(result, "kickstart"));
    return std::nullopt;
}

std::optional<QString> LaunchdBackend::uninstall() {
    QString error;
    const auto loaded = probe(&error);
    if (!loaded)
        return error;
    // Unloading comes first: if it fails, the plist stays in place, hasJob() still reports the job
    // and uninstall() can be repeated.
    if (loaded->loaded) {
        if (auto failed = bootout())
            return failed;
    }
    QFile plist(Agent::launchAgentPlist());
    // A plist that is already absent is no error.
    if (plist.exists() && !plist.remove())
        return QStringLiteral("Can't remove %1: %2").arg(plist.fileName(), plist.errorString());
    return std::nullopt;
}

std::optional<JobState> LaunchdBackend::state(QString* error) {
    const Launchctl::Result print = Launchctl::call({QStringLiteral("print"), Agent::serviceTarget()});
    if (print.status < 0) {
        if (error)
            *error = print.error;
        return std::nullopt;
    }
    JobState state;
    state.loaded = print.status == 0;
    if (state.loaded)
        state.pid = Agent::pidFromPrintOutput(print.output);
    // Set even when the job is not loaded, and not taken from the print output, unlike the program
    // that probe() returns.
    state.program = Agent::launchAgentProgram();
    return state;
}

bool LaunchdBackend::hasJob() {
    if (QFileInfo::exists(Agent::launchAgentPlist()))
        return true;
    // The job can stay loaded after its plist is deleted, so a missing file alone does not settle
    // it. No answer from launchctl counts as no job.
    const auto loaded = probe(nullptr);
    return loaded && loaded->loaded;
}

Backend::Check LaunchdBackend::check() {
    const QString tool = Installation::launchctl();
    const QFileInfo info(tool);
    // Looks at the tool's file without running it, so a pass does not show that launchd answers.
    if (!info.isFile() || !info.isExecutable())
        return {false, QStringLiteral("launchctl is missing at %1").arg(tool)};
    return {true, QStringLiteral("launchctl is at %1; the job runner is launchd").arg(tool)};
}

} // namespace Jobs
