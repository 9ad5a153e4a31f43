#pragma once

#include "service/Situation.h"
#include "status/BridgeStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// The content of status.json: the bridge's state as the application shows it.
namespace StatusSnapshot {

struct Inputs {
    qint64 pid = 0;
    QDateTime moment;
    Situation situation;
    QStringList readers;
    std::optional<LastScan> lastScan;
};

[[nodiscard]] QJsonObject build(const Inputs& inputs);

// Seconds since 1970-01-01 UTC, with milliseconds.
[[nodiscard]] double secondsSinceEpoch(const QDateTime& moment);

} // namespace StatusSnapshot
