#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "BundleLayout.h"
#include "DefaultLabel.h"

// Names of the agent's job and files. Nothing here touches the disk.
namespace Agent {

inline constexpr char defaultLabel[] = KIVU_DEFAULT_LABEL;
inline constexpr char labelVariable[] = "KIVU_RFID_LABEL";

// The label for a given value of KIVU_RFID_LABEL (absent when the variable is unset).
[[nodiscard]] QString labelFor(const std::optional<QString>& environmentValue);

// The process's label, resolved from the environment on first use and fixed from then on.
[[nodiscard]] QString label();

// Base name of the two log files: the product's name for the default label, the label otherwise.
[[nodiscard]] QString logBaseName(const QString& label);

[[nodiscard]] QString supportDirectory();
[[nodiscard]] QString launchAgentPlist();
[[nodiscard]] QStringList logFiles(); // error log first, then output log
[[nodiscard]] QString agentExecutable();
[[nodiscard]] QString agentExecutableIn(const QString& bundlePath);
// The same paths in the file system's own bytes, for starting the agent.
[[nodiscard]] QByteArray agentExecutableNative();
[[nodiscard]] QByteArray agentExecutableNativeIn(const QByteArray& bundlePath);

// The application bundle that holds the running executable (…/X.app/Contents/MacOS/exe → …/X.app).
// Found from the executable's own path, so it works before any Qt application object exists.
[[nodiscard]] QString mainBundle();
[[nodiscard]] QByteArray mainBundleNative();
[[nodiscard]] QString bundleOfExecutable(const QString& executablePath);
[[nodiscard]] QByteArray bundleOfExecutableNative(const QByteArray& executablePath);

// The user's home folder: HOME when it is set and not empty, else the user database's entry,
// so that an empty HOME never puts the agent's files under the root folder.
[[nodiscard]] QString homeDirectory();
[[nodiscard]] QString homeDirectoryFor(const char* homeVariable);

} // namespace Agent
