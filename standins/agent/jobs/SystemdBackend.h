#pragma once

#include "JobBackend.h"
#include "UserManagerBus.h"

namespace Jobs {

// The user's systemd manager, over the session bus: the job is LABEL.service (with LABEL.timer)
// in the user's own unit folder, enabled so that it starts at login.
class SystemdBackend final : public Backend {
public:
    QString name() const override { return QStringLiteral("systemd"); }
    std::optional<QString> ensure(const Job& job) override;
    std::optional<QString> restart() override;
    std::optional<QString> uninstall() override;
    std::optional<JobState> state(QString* error) override;
    bool hasJob() override;
    Check check() override;

private:
    // The bus, connected on first use; absent with why when there is none.
    [[nodiscard]] const UserManagerBus* bus(QString* error);
    [[nodiscard]] std::optional<QString> removeFiles(bool managerAnswers);

    std::optional<UserManagerBus> m_bus;
};

} // namespace Jobs
