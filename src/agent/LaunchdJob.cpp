/*
 * Answers from two sources that can disagree: a probe runs the tool against the target, while
 * program() goes to the property list and starts no child.
 */
#include "LaunchdJob.h"

namespace Agent {

LaunchdJob::LaunchdJob(QByteArray tool, QString target, QString plistPath, int timeoutMs)
    : m_tool(std::move(tool))
    , m_target(std::move(target))
    , m_plistPath(std::move(plistPath))
    , m_timeoutMs(timeoutMs) {}

void LaunchdJob::probe(const QObject* context, LaunchStateCallback done) {
    probeLaunchState(m_tool, m_target, context, std::move(done), m_timeoutMs);
}

std::optional<QString> LaunchdJob::program() {
    return launchAgentProgramIn(m_plistPath);
}

} // namespace Agent
