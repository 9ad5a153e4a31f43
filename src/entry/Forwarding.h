#pragma once

#include <string>
#include <string_view>

namespace Entry {

// The twelve words that make this program the command-line front door to the agent.
// Membership is exact: "Status", "status " and "--status" are not agent commands.
[[nodiscard]] bool isAgentCommand(std::string_view word);

// Replaces this process with the agent at `agentPath` (in the file system's own bytes), passing
// argv[1…] through unchanged. Returns only by exiting: with status 1 and a perror line when the
// agent cannot be started.
[[noreturn]] void forwardToAgent(const std::string& agentPath, int argc, char** argv);

} // namespace Entry
