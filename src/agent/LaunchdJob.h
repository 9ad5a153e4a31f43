#pragma once

#include "JobRunner.h"

#include <QByteArray>

namespace Agent {

// The agent's job as launchctl reports it: one short-lived `launchctl print` per probe, and the
// job's property list for its program. launchctl tells nobody of a change; the probes find it.
class LaunchdJob final : public JobRunner {
public:
    LaunchdJob(QByteArray tool, QString target, QString plistPath, int timeoutMs = launchStateTimeoutMs);

    void probe(const QObject* context, LaunchStateCallback done) override;
    std::optional<QString> program() override;
    void onChanged(std::function<void()>) override {}
    QString name() const override { return QStringLiteral("launchd"); }

private:
    QByteArray m_tool;
    QString m_target;
    QString m_plistPath;
    int m_timeoutMs;
};

} // namespace Agent
