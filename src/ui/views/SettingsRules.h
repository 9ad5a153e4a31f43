#pragma once

#include "agent/Config.h"

#include <QString>

// How the settings window reads and writes the agent's configuration, apart from any widget.
namespace SettingsRules {

inline constexpr char soundKey[] = "KIVU_SOUND";
inline constexpr char equipmentKey[] = "KIVU_EQUIPMENT";
inline constexpr char equipmentBrowserKey[] = "KIVU_EQUIPMENT_OPEN_BROWSER";
inline constexpr char autoUpdateKey[] = "KIVU_AUTO_UPDATE";
inline constexpr char accessTokenKey[] = "KIVU_ACCESS_TOKEN";

// A switch reads as its default while the key is absent or empty, off for exactly "0", "false",
// "no" or "off" in any letter case, and on for anything else. Nothing is trimmed: " 0" reads on.
[[nodiscard]] bool readsOn(const Agent::Config& config, const QString& key, bool defaultValue = true);

// What a switch writes: "1" for on, "0" for off.
[[nodiscard]] QString written(bool on);

// A typed token without the spaces and tabs around it; line breaks are kept.
[[nodiscard]] QString trimmedToken(const QString& typed);

} // namespace SettingsRules
