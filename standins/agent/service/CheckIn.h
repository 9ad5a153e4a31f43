#pragma once

#include "Situation.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What one badge tap does, as the person at the desk reads it under "Last tap".
struct TapOutcome {
    bool ok = false;
    QString message;
};

namespace CheckIn {

// The tap of the badge uid, held by holder when the service knows the badge, at moment.
[[nodiscard]] TapOutcome outcome(const QString& uid, const std::optional<QString>& holder,
                                 const Situation& situation, const QDateTime& moment);

// A card was in the field but its UID could not be read.
[[nodiscard]] TapOutcome unreadable();

} // namespace CheckIn
