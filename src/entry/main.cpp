#include "Forwarding.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // The front door comes first, before anything of Qt exists, so the agent inherits a clean process.
    if (argc >= 2 && Entry::isAgentCommand(argv[1]))
        Entry::forwardToAgent(argc, argv);

    std::fputs("Kivu RFID Bridge: this build has no window yet; use it as the agent's front door, "
               "for example: \"Kivu RFID Bridge\" status\n",
               stderr);
    return 0;
}
