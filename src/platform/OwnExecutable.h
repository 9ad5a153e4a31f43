#pragma once

#include <string>

namespace Platform {

// The running program's own file in the file system's own bytes, with the C library alone, so
// that the front door can find its bundle before any Qt library is loaded. Read anew on every
// call; empty when the system cannot tell. executableNativePath() in Platform.h is this path,
// read once and kept.
[[nodiscard]] std::string ownExecutableNativePath();

} // namespace Platform
