/*
 * Works on path text alone and never touches the disk: one function climbs from an executable to
 * its bundle, the other joins a bundle and a path inside it.
 */
#include "BundleLayout.h"

namespace Agent {

std::string bundleOfExecutablePath(std::string_view executablePath) {
    // exe → MacOS → Contents → the bundle itself.
    std::string_view path = executablePath;
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = path.rfind('/');
        // /a/b/c climbs to /a/b, then /a, and then stops here with the root folder.
        if (slash == std::string_view::npos || slash == 0)
            return "/";
        path = path.substr(0, slash);
    }
    return std::string(path);
}

std::string pathInBundle(std::string_view bundlePath, std::string_view relative) {
    std::string path(bundlePath);
    if (!path.ends_with('/'))
        path += '/';
    path += relative;
    return path;
}

} // namespace Agent
