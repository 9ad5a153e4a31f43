#pragma once

#include "JobBackend.h"

#include "agent/JobRunnerChoice.h"

#include <memory>

// Which service manager runs the agent's job, decided as the application decides it.
namespace Jobs {

// KIVU_SERVICE_MANAGER where set; else the user's systemd manager when one answers on the
// session bus and can run this agent; else launchd.
[[nodiscard]] Agent::JobRunnerKind chosenKind();

[[nodiscard]] std::unique_ptr<Backend> make(Agent::JobRunnerKind kind);

// The job this copy of the agent runs.
[[nodiscard]] Job thisJob();

} // namespace Jobs
