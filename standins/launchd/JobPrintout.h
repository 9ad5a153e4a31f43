#pragma once

#include "JobState.h"

#include <string>
#include <string_view>
#include <sys/types.h>

// The text "launchctl print gui/UID/LABEL" shows for a loaded job: its state, with the summary
// of its definition that was rendered when it was bootstrapped. C library only, so that the
// per-tick probe can answer without loading Qt.
namespace JobPrintout {

[[nodiscard]] std::string render(uid_t uid, std::string_view label, const JobState& state,
                                 std::string_view summary);

} // namespace JobPrintout
