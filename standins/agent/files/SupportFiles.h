#pragma once

#include <QString>

#include <optional>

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

// Why the support folder must not be used, in words for a person: it, or a folder above it up to
// the home folder, belongs to another user or can be changed by others, who could then read the
// account or put settings of their own in its place. Every command that reads or writes the
// support folder asks this first and stops with the message. Nothing when the folder is the
// user's alone (or is yet to be created).
[[nodiscard]] std::optional<QString> refusal();

// Creates the support directory, the service folder and its taps folder owner-only, and narrows
// them when an older version left them open to others. False, with why, when one is missing or
// the support folder is refused.
bool makeFolders(QString* error = nullptr);

} // namespace SupportFiles
