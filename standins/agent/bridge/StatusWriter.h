#pragma once

#include "status/BridgeStatus.h"

#include <QJsonObject>

#include <optional>

// status.json, which the application reads every two seconds while the agent may be rewriting it.
namespace StatusWriter {

[[nodiscard]] bool write(const QJsonObject& status);

// The status last written, by this agent or an earlier one; absent when there is none that decodes.
[[nodiscard]] std::optional<BridgeStatus> previous();

} // namespace StatusWriter
