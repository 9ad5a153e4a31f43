/*
 * Settles on systemd or launchd from facts its caller has already gathered; chooseJobRunner() asks
 * nothing itself, so it can be called with assumed answers to learn whether a fact matters.
 */
#include "JobRunnerChoice.h"

#include "SystemdNames.h"

#include <cstdlib>

namespace Agent {

std::optional<JobRunnerKind> jobRunnerNamed(const QString& name) {
    if (name == QLatin1String("systemd"))
        return JobRunnerKind::systemd;
    if (name == QLatin1String("launchd"))
        return JobRunnerKind::launchd;
    return std::nullopt;
}

std::optional<JobRunnerKind> forcedJobRunner() {
    const char* value = std::getenv(jobRunnerVariable);
    return value ? jobRunnerNamed(QString::fromLocal8Bit(value)) : std::nullopt;
}

QString jobRunnerName(JobRunnerKind kind) {
    return kind == JobRunnerKind::systemd ? QStringLiteral("systemd") : QStringLiteral("launchd");
}

bool systemdCanRun(const QString& label, const QByteArray& agentNativePath) {
    return Systemd::isUnitLabel(label) && Systemd::isUnitProgram(agentNativePath);
}

JobRunnerKind chooseJobRunner(std::optional<JobRunnerKind> forced, bool platformHasSystemd,
                              bool systemdCanRunAgent, bool managerAnswers) {
    // Comes before the forced value, so forcing systemd on a platform without it still gives
    // launchd.
    if (!platformHasSystemd)
        return JobRunnerKind::launchd;
    // A forced systemd skips both remaining checks and holds even when no manager answers.
    if (forced)
        return *forced;
    return systemdCanRunAgent && managerAnswers ? JobRunnerKind::systemd : JobRunnerKind::launchd;
}

} // namespace Agent
