#include "BridgeModel.h"

#include "status/OccurrenceTime.h"

BridgeModel::BridgeModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_version(m_services.version) {
    refresh();
    m_timer = m_services.scheduler->every(refreshInterval, this, [this] { refresh(); });
}

BridgeModel::BridgeModel(Services services, const Preview& preview, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_version(m_services.version) {
    publish(m_status, preview.status);
    publish(m_account, preview.account);
    publish(m_config, preview.config);
    publish(m_loaded, preview.loaded);
    publish(m_pid, preview.pid);
}

BridgeModel::~BridgeModel() {
    for (const auto& item : {m_timer, m_restartQueued, m_configSetWatchdog}) {
        if (item)
            item->cancel();
    }
}

void BridgeModel::setSigningIn(bool value) {
    publish(m_signingIn, value);
}

void BridgeModel::setNotice(std::optional<Notice> value) {
    publish(m_notice, std::move(value));
}

QString BridgeModel::clock(const QString& text) {
    return OccurrenceTime::clock(text);
}

std::optional<BridgeStatus> BridgeModel::acceptedStatus(qint64 jobPid) const {
    const auto bytes = m_services.agent->readSupportFile(QStringLiteral("status.json"));
    if (!bytes)
        return std::nullopt;
    auto status = decodeBridgeStatus(*bytes);
    if (!status || status->pid != jobPid)
        return std::nullopt;
    // A status written by the job's current process, and recently: anything older means the
    // agent has stopped reporting.
    if (!(m_services.clock->now() - status->updated_at.value_or(0.0) < maximumStatusAge))
        return std::nullopt;
    return status;
}

void BridgeModel::refresh() {
    const Agent::LaunchState job = m_services.agent->launchState();
    publish(m_loaded, job.loaded);
    publish(m_pid, job.pid);
    publish(m_config, m_services.agent->readConfig());

    const auto accountBytes = m_services.agent->readSupportFile(QStringLiteral("credentials.json"));
    publish(m_account, accountBytes ? decodeAccount(*accountBytes) : std::nullopt);

    publish(m_status, m_pid ? acceptedStatus(*m_pid) : std::nullopt);

    std::optional<QString> onDisk = m_services.desktop->bundleVersionOnDisk();
    if (onDisk == m_version)
        onDisk.reset();
    publish(m_updatedOnDisk, std::move(onDisk));

    heal();
}
