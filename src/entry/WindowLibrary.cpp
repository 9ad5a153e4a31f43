#include "WindowLibrary.h"

#include "WindowEntry.h"

#include <cstdio>

#include <dlfcn.h>

namespace Entry {

int runWindow(const std::string& libraryPath, int argc, char** argv) {
    // Bound lazily, as an executable linked against the library would be; the library stays
    // open for the life of the process.
    void* library = dlopen(libraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "Couldn't open the window: %s\n", dlerror());
        return 1;
    }
    const auto windowMain = reinterpret_cast<WindowMain>(dlsym(library, windowMainSymbol));
    if (!windowMain) {
        std::fprintf(stderr, "Couldn't open the window: %s\n", dlerror());
        return 1;
    }
    return windowMain(argc, argv);
}

} // namespace Entry
