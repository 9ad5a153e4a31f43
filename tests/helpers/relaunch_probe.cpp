// Stands in for the application across an update: it reads its own path at start, as the
// application does, then (given "update") has its file replaced by a fresh copy, and prints the
// program a relaunch would start, then what the kernel now says of the running file.

#include "agent/Locations.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
    const std::filesystem::path self = Platform::executableNativePath().toStdString();
    if (argc > 1 && std::strcmp(argv[1], "update") == 0) {
        const std::filesystem::path fresh = self.string() + ".new";
        std::filesystem::copy_file(self, fresh);
        std::filesystem::rename(fresh, self);
    }
    const Platform::Command relaunch = Platform::relaunchCommand(Agent::mainBundle());
    std::printf("%s\n%s\n", relaunch.arguments.last().toLocal8Bit().constData(),
                std::filesystem::read_symlink("/proc/self/exe").c_str());
    return 0;
}
