#include "BridgeModel.h"

void BridgeModel::setConfig(const QString& key, const std::optional<QString>& value) {
    m_chosenSettings.insert(key, value);
    ++m_unwrittenChanges[key];
    publish(m_config, withChosenSettings(m_config));

    m_pendingConfigSets.enqueue({key, value});
    if (!m_configSetRunning)
        runNextConfigSet();
}

Agent::Config BridgeModel::withChosenSettings(Agent::Config config) const {
    for (auto it = m_chosenSettings.cbegin(); it != m_chosenSettings.cend(); ++it) {
        if (it.value())
            config.insert(it.key(), *it.value());
        else
            config.remove(it.key());
    }
    return config;
}

// One config-set at a time, so that the last change made is the last one the agent writes. A
// command that never ends holds the queue up for configSetPatience at most.
void BridgeModel::runNextConfigSet() {
    if (m_pendingConfigSets.isEmpty()) {
        m_configSetRunning = false;
        return;
    }
    m_configSetRunning = true;
    const ConfigChange change = m_pendingConfigSets.dequeue();
    const quint64 serial = ++m_configSetSerial;
    const auto finish = [this, serial, key = change.key] {
        if (serial != m_configSetSerial || !m_configSetRunning)
            return; // already moved on
        m_configSetWatchdog.reset();
        m_configSetRunning = false;
        // Written or failed, the user's last choice for the key now stands or falls with the file.
        if (--m_unwrittenChanges[key] <= 0) {
            m_unwrittenChanges.remove(key);
            m_chosenSettings.remove(key);
        }
        restartSoon();
        runNextConfigSet();
    };
    m_configSetWatchdog = m_services.scheduler->after(configSetPatience, this, finish);
    m_services.agent->run(
        {QStringLiteral("config-set"), change.key + QLatin1Char('=') + change.value.value_or(QString())},
        this, [finish](const Agent::RunResult&) { finish(); });
}
