/*
 * Recognises command words by exact comparison with a fixed table, and hands the process over to
 * another program with execv.
 */
#include "Forwarding.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace Entry {

namespace {
constexpr std::array<std::string_view, 12> agentCommands = {
    "run",        "ensure", "restart", "signin",    "signout", "check-update",
    "config-set", "status", "install", "uninstall", "version", "selftest",
};
} // namespace

bool isAgentCommand(std::string_view word) {
    for (std::string_view command : agentCommands) {
        if (word == command)
            return true;
    }
    return false;
}

void forwardToAgent(const std::string& agentPath, int argc, char** argv) {
    // The path stays in the file system's own bytes all the way to execv.
    std::vector<std::string> arguments{agentPath};
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    std::vector<char*> vector;
    // These pointers lead into the strings of the first vector, which must not change or go away
    // before execv.
    for (std::string& argument : arguments)
        vector.push_back(argument.data());
    // execv finds the end of the list by this null pointer.
    vector.push_back(nullptr);
    execv(agentPath.c_str(), vector.data());
    // Reached only when execv fails, as success never returns.
    std::perror("Couldn't start the agent");
    std::exit(1);
}

} // namespace Entry
