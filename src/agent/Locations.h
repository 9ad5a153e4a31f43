#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "DefaultLabel.h"

// Names of the agent's job and files. Nothing here touches the disk.
namespace Agent {

inline constexpr char defaultLabel[] = KIVU_DEFAULT_LABEL;
inline constexpr char labelVariable[] = "KIVU_RFID_LABEL";
inline constexpr char agentInBundle[] =
    "Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent";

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

// The application bundle that holds the running executable (…/X.app/Contents/MacOS/exe → …/X.app).
// Found from the executable's own path, so it works before any Qt application object exists.
[[nodiscard]] QString mainBundle();
[[nodiscard]] QString bundleOfExecutable(const QString& executablePath);

} // namespace Agent
