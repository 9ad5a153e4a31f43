#include "BridgeModel.h"

void BridgeModel::setConfig(const QString& key, const std::optional<QString>& value) {
    Agent::Config edited = m_config;
    if (value)
        edited.insert(key, *value);
    else
        edited.remove(key);
    publish(m_config, std::move(edited));

    m_pendingConfigSets.enqueue(key + QLatin1Char('=') + value.value_or(QString()));
    if (!m_configSetRunning)
        runNextConfigSet();
}

// One config-set at a time, so that the last change made is the last one the agent writes. A
// command that never ends holds the queue up for configSetPatience at most.
void BridgeModel::runNextConfigSet() {
    if (m_pendingConfigSets.isEmpty()) {
        m_configSetRunning = false;
        return;
    }
    m_configSetRunning = true;
    const QString assignment = m_pendingConfigSets.dequeue();
    const quint64 serial = ++m_configSetSerial;
    const auto finish = [this, serial] {
        if (serial != m_configSetSerial || !m_configSetRunning)
            return; // already moved on
        m_configSetWatchdog.reset();
        m_configSetRunning = false;
        restartSoon();
        runNextConfigSet();
    };
    m_configSetWatchdog = m_services.scheduler->after(configSetPatience, this, finish);
    m_services.agent->run({QStringLiteral("config-set"), assignment}, this,
                          [finish](const Agent::RunResult&) { finish(); });
}
