#pragma once

#include "agent/LaunchState.h"
#include "helpers/PrivateUserManager.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A throwaway home for one end-to-end run: its own label, support folder, job runner state and
// fast timings, set in this process's environment so that everything started from here inherits it.
// The job runner is the one KIVU_E2E_SERVICE_MANAGER names: launchd (the bundle's stand-in, by
// default) or systemd, a private user manager of the run's own whose units share its home.
class E2eHome {
public:
    E2eHome();
    ~E2eHome(); // unloads the job, so no agent outlives the test

    // Whether the run's job runner is here; why not, when it is not (the test then skips).
    [[nodiscard]] std::optional<QString> unavailable();
    [[nodiscard]] bool systemd() const { return m_manager != nullptr; }
    [[nodiscard]] PrivateUserManager* manager() const { return m_manager.get(); }

    [[nodiscard]] QString bundle() const;
    [[nodiscard]] QString support() const;
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] bool valid() const { return m_dir.isValid(); }

    void write(const QString& relative, const QByteArray& bytes) const;
    [[nodiscard]] QByteArray read(const QString& relative) const;

    // The job as the job runner sees it: (loaded, pid).
    [[nodiscard]] std::optional<qint64> jobPid() const;
    [[nodiscard]] bool jobLoaded() const;

    // A schedule with one occurrence on now, and one known badge.
    void seedService(const QString& uid, const QString& name, const QString& occurrence) const;

private:
    [[nodiscard]] Agent::LaunchState job() const;

    QTemporaryDir m_dir;
    QString m_label;
    std::unique_ptr<PrivateUserManager> m_manager;
    bool m_managerStarted = false;
};
