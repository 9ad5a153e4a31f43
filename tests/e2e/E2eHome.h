#pragma once

#include "agent/LaunchState.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A throwaway home for one end-to-end run: its own label, support folder, job runner state and
// fast timings, set in this process's environment so that everything started from here inherits it.
class E2eHome {
public:
    E2eHome();
    ~E2eHome(); // unloads the job, so no agent outlives the test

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
};
