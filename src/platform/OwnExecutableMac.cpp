/*
 * Asks the dynamic loader for the program's path and resolves links in it, keeping the unresolved
 * path if that fails.
 */
#include "OwnExecutable.h"

#include <mach-o/dyld.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Platform {

std::string ownExecutableNativePath() {
    uint32_t size = 0;
    // With no buffer, this call just stores the needed length in size.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return {};
    char resolved[PATH_MAX];
    return std::string(realpath(buffer.data(), resolved) ? resolved : buffer.data());
}

} // namespace Platform
