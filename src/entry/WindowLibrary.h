#pragma once

#include <string>

namespace Entry {

// Opens the window's library at `libraryPath` (in the file system's own bytes) and runs its
// entry with the arguments unchanged. Returns the entry's exit status, or 1 after a line on
// standard error when the library cannot be opened.
[[nodiscard]] int runWindow(const std::string& libraryPath, int argc, char** argv);

} // namespace Entry
