#pragma once

#include <string_view>

namespace Entry {

// The twelve words that make this program the command-line front door to the agent.
// Membership is exact: "Status", "status " and "--status" are not agent commands.
[[nodiscard]] bool isAgentCommand(std::string_view word);

// Replaces this process with the agent, passing argv[1…] through unchanged. Returns only by
// exiting: with status 1 and a perror line when the agent cannot be started.
[[noreturn]] void forwardToAgent(int argc, char** argv);

} // namespace Entry
