#include "BridgeModel.h"

// Brings the agent back without user action. All comparisons are strict, in wall-clock seconds.
void BridgeModel::heal() {
    if ((!m_account && !manualToken()) || m_signingIn) {
        // Not set up, or mid sign-in: never act, and start counting afresh afterwards.
        m_noPidSince.reset();
        m_staleSince.reset();
        return;
    }
    const double now = m_services.clock->now();

    if (m_loaded && !m_pid) {
        if (!m_noPidSince)
            m_noPidSince = now;
    } else {
        m_noPidSince.reset();
    }
    if (m_pid && !m_status) {
        if (!m_staleSince)
            m_staleSince = now;
    } else {
        m_staleSince.reset();
    }

    if (!(now - m_lastHeal > healGap))
        return;

    if (!m_loaded) {
        m_lastHeal = now;
        startCommand(QStringLiteral("ensure"));
        return;
    }
    // A job that names another copy's agent (say, after the app was moved) must be re-pointed.
    const std::optional<QString> program = m_services.agent->launchAgentProgram();
    if (!program || *program != m_services.agent->agentExecutable()) {
        m_lastHeal = now;
        startCommand(QStringLiteral("ensure"));
        return;
    }
    if (m_noPidSince && now - *m_noPidSince > noPidGrace) {
        m_lastHeal = now;
        startCommand(QStringLiteral("restart"));
        return;
    }
    if (m_staleSince && now - *m_staleSince > staleGrace) {
        m_lastHeal = now;
        startCommand(QStringLiteral("restart"));
    }
}

void BridgeModel::startCommand(const QString& word) {
    m_services.agent->run({word}, this, [](const Agent::RunResult&) {});
}

// Several settings changes close together end in one "ensure" then "restart", after the last.
void BridgeModel::restartSoon() {
    if (m_restartQueued)
        m_restartQueued->cancel();
    m_restartQueued = m_services.scheduler->after(restartDelay, this, [this] {
        m_services.agent->run({QStringLiteral("ensure")}, this, [this](const Agent::RunResult&) {
            m_services.agent->run({QStringLiteral("restart")}, this, [](const Agent::RunResult&) {});
        });
    });
}
