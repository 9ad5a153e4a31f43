#pragma once

#include <QString>

// The files the agent keeps in its support directory, and the folder of files that script the
// simulated Kivu service (described in docs/simulated-service.md).
namespace SupportFiles {

[[nodiscard]] QString directory();
[[nodiscard]] QString statusFile();      // status.json, read by the application
[[nodiscard]] QString credentialsFile(); // credentials.json, read by the application
[[nodiscard]] QString configFile();      // config.env, read by the application
[[nodiscard]] QString configLockFile();  // serialises writers of config.env
[[nodiscard]] QString runLockFile();     // held by the one running bridge loop

[[nodiscard]] QString serviceDirectory();
[[nodiscard]] QString badgesFile();
[[nodiscard]] QString scheduleFile();
[[nodiscard]] QString outageFile();
[[nodiscard]] QString updateFile();
[[nodiscard]] QString tapsDirectory();

// Creates the support directory, the service folder and its taps folder owner-only, and narrows
// them when an older version left them open to others. False, with why, when one is missing.
bool makeFolders(QString* error = nullptr);

} // namespace SupportFiles
