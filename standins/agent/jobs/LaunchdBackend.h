#pragma once

#include "JobBackend.h"

namespace Jobs {

// launchd, through the launchctl tool (on Linux, the bundle's job runner that stands in for it):
// the job's property list in ~/Library/LaunchAgents, loaded in the user's gui domain.
class LaunchdBackend final : public Backend {
public:
    QString name() const override { return QStringLiteral("launchd"); }
    std::optional<QString> ensure(const Job& job) override;
    std::optional<QString> restart() override;
    std::optional<QString> uninstall() override;
    std::optional<JobState> state(QString* error) override;
    bool hasJob() override;
    Check check() override;
};

} // namespace Jobs
