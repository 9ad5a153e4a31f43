#pragma once

#include <string>
#include <string_view>

// The bundle's inner layout in the file system's own bytes, with the C++ library alone: the
// command-line front door finds the agent with it before any Qt library is loaded, and the
// application finds the same paths through Locations.h.
namespace Agent {

inline constexpr char agentInBundle[] =
    "Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent";

// The bundle that holds an executable: …/X.app/Contents/MacOS/exe → …/X.app. A path with too
// few parts gives the root folder.
[[nodiscard]] std::string bundleOfExecutablePath(std::string_view executablePath);

// A path inside a bundle, with exactly one slash between the two.
[[nodiscard]] std::string pathInBundle(std::string_view bundlePath, std::string_view relative);

} // namespace Agent
