#include "OwnExecutable.h"

#include <unistd.h>

namespace Platform {

std::string ownExecutableNativePath() {
    // readlink does not say how long the target is: grow the buffer until the whole path fits.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace Platform
