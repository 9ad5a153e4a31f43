/*
 * Picks the service manager for the agent's job, makes the matching backend and describes the job
 * to install. Agent::chooseJobRunner takes the decision; chosenKind() gathers its inputs and turns
 * to the session bus only when the reply matters.
 */
#include "Backends.h"

#include "LaunchdBackend.h"
#include "SystemdBackend.h"
#include "UserManagerBus.h"
#include "files/Installation.h"

#include "agent/Locations.h"
#include "platform/Platform.h"

#include <QFile>

#include <cstdlib>

namespace Jobs {

Agent::JobRunnerKind chosenKind() {
    const auto forced = Agent::forcedJobRunner();
    const bool platform = Platform::hasUserServiceManagers();
    const bool canRun =
        Agent::systemdCanRun(Agent::label(), QFile::encodeName(Installation::agentExecutable()));
    // Tries the choice with both possible replies of the manager. When they agree, its reply can't
    // change the result, and the bus is not contacted.
    const auto withoutManager = Agent::chooseJobRunner(forced, platform, canRun, false);
    if (withoutManager == Agent::chooseJobRunner(forced, platform, canRun, true))
        return withoutManager;
    const auto bus = UserManagerBus::connect(nullptr);
    const bool answers = bus && bus->answers(Agent::managerQuestionTimeoutMs);
    return Agent::chooseJobRunner(forced, platform, canRun, answers);
}

std::unique_ptr<Backend> make(Agent::JobRunnerKind kind) {
    if (kind == Agent::JobRunnerKind::systemd)
        return std::make_unique<SystemdBackend>();
    return std::make_unique<LaunchdBackend>();
}

Job thisJob() {
    // Index 1 is the output log and index 0 the error log; swapping them would cross the job's two
    // streams.
    const QStringList logs = Agent::logFiles();
    const char* override = std::getenv(Agent::labelVariable);
    return {Agent::label(), Installation::agentExecutable(), logs[1], logs[0],
            override ? std::optional<QString>(QString::fromLocal8Bit(override)) : std::nullopt};
}

} // namespace Jobs
