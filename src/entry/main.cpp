#include "Forwarding.h"
#include "WindowLibrary.h"
#include "agent/BundleLayout.h"
#include "platform/OwnExecutable.h"

// The program's entry links the C and C++ libraries alone. A command word turns the process into
// the agent before anything else is mapped, so the agent inherits a clean process and a scripted
// "status" costs what starting the agent costs; everything else opens the window's library.
int main(int argc, char** argv) {
    // The bundle is found from this file's own path, in its own bytes, whatever they are.
    const std::string bundle = Agent::bundleOfExecutablePath(Platform::ownExecutableNativePath());

    if (argc >= 2 && Entry::isAgentCommand(argv[1]))
        Entry::forwardToAgent(Agent::pathInBundle(bundle, Agent::agentInBundle), argc, argv);

    return Entry::runWindow(Agent::pathInBundle(bundle, KIVU_WINDOW_LIBRARY), argc, argv);
}
