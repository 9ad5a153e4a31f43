#pragma once

#include "ProcessIdentity.h"

#include <string>
#include <vector>

// The processes of one job, found among the user's processes themselves rather than through the
// job's record: a record that was removed (a runtime folder emptied under a running supervisor)
// would otherwise leave its supervisor, and the job it keeps alive, running unseen. A supervisor
// is known by its command line, "launchctl _supervise DIRECTORY LABEL", so each state folder
// (each domain the runner keeps) has its own.
namespace SupervisorScan {

// The live supervisors that this user runs for the label of the state folder directory.
[[nodiscard]] std::vector<ProcessIdentity> supervisors(const std::string& directory,
                                                       const std::string& label);

// The live children of the process: a supervisor's job.
[[nodiscard]] std::vector<ProcessIdentity> children(const ProcessIdentity& parent);

} // namespace SupervisorScan
