#pragma once

#include "Schedule.h"

#include <QString>

#include <optional>

// The simulated Kivu service, scripted through files in the support directory's "service"
// folder (docs/simulated-service.md). Each call reads the files afresh, so a test or a demo
// changes the service's behaviour by changing a file, while the agent runs.
namespace ServiceFiles {

// "outage" exists: the service cannot be reached.
[[nodiscard]] bool outage();

// "schedule.json": no file is an empty schedule; a file that cannot be read whole is absent.
[[nodiscard]] std::optional<QList<ScheduledOccurrence>> schedule();

// "badges.json": the name of the person who holds the badge with this UID, if the service knows it.
[[nodiscard]] std::optional<QString> badgeHolder(const QString& uid);

// "update.json": what the update server offers.
struct UpdateOffer {
    std::optional<QString> version; // the newest version it has
    std::optional<QString> error;   // why it could not answer
};
[[nodiscard]] UpdateOffer updateOffer();

} // namespace ServiceFiles
