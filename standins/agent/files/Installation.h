#pragma once

#include <QString>

// Where this copy of the agent sits: inside
//   <app bundle>/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/<agent>
// so the application's bundle is found from the agent's own path, wherever the bundle was moved.
namespace Installation {

[[nodiscard]] QString agentExecutable(); // this very executable, as the kernel names it
[[nodiscard]] QString appBundle();       // the application bundle around the agent's own bundle
[[nodiscard]] QString infoPlist();       // the application bundle's Contents/Info.plist
[[nodiscard]] QString launchctl();       // the tool that controls the agent's job

} // namespace Installation
