#include "BridgeModel.h"

#include "status/OccurrenceTime.h"

BridgeModel::BridgeModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_version(m_services.version) {
    refresh();
    m_timer = m_services.scheduler->every(refreshInterval, this, [this] { timerTick(); });
    m_filesWatch = m_services.agent->watchSupportFiles([this] { filesChanged(); });
    m_jobWatch = m_services.agent->watchJob([this] { jobChanged(); });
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
    m_filesWatch.reset();
    m_jobWatch.reset();
    for (const auto& item : {m_timer, m_restartQueued, m_configSetWatchdog, m_filesRead, m_jobLook}) {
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

std::optional<BridgeStatus> BridgeModel::statusOnDisk() const {
    const auto bytes = m_services.agent->readSupportFile(QStringLiteral("status.json"));
    return bytes ? decodeBridgeStatus(*bytes) : std::nullopt;
}

BridgeModel::FilesRead BridgeModel::readFiles() const {
    const auto accountBytes = m_services.agent->readSupportFile(QStringLiteral("credentials.json"));
    std::optional<Agent::Config> config = m_services.agent->readConfig();
    return {std::move(config), accountBytes ? decodeAccount(*accountBytes) : std::nullopt, statusOnDisk()};
}

bool BridgeModel::accepted(const BridgeStatus& status, qint64 jobPid) const {
    if (status.pid != jobPid)
        return false;
    // A status written by the job's current process, and recently: anything older means the
    // agent has stopped reporting. One from far ahead of this clock cannot have been written
    // now, and accepting it would hide a frozen agent until that time comes.
    const double age = m_services.clock->now() - status.updated_at.value_or(0.0);
    return age < maximumStatusAge && age >= -maximumStatusLead;
}

void BridgeModel::tick() {
    m_lastTick = m_services.clock->now();
    m_changesSinceTick = 0;
    m_changeAfterTick.reset();
    // A probe still out from an earlier tick answers for this one too.
    if (!m_probing)
        refresh();
}

// The agent rewrites its status on a beat of its own as long as the tick's. Left to themselves
// the two beats wake the program twice every two seconds; run together, once. A write shortly
// before the tick is due brings the tick forward (refreshFiles); one that came alone shortly
// after the last tick has this tick wait for the next write, this once.
void BridgeModel::timerTick() {
    m_nextTickByTheTimer = false;
    if (m_changesSinceTick == 1 && m_changeAfterTick && *m_changeAfterTick <= tickMergeWindow) {
        const double wait = *m_changeAfterTick + tickMergeLead;
        m_changesSinceTick = 0;
        m_changeAfterTick.reset();
        countTicksFrom(wait);
        return;
    }
    tick();
}

void BridgeModel::countTicksFrom(double firstIn) {
    m_timer->cancel();
    m_timer = m_services.scheduler->after(firstIn, this, [this] {
        m_timer = m_services.scheduler->every(refreshInterval, this, [this] { timerTick(); });
        timerTick();
    });
}

void BridgeModel::tickNowAndCountFromHere() {
    m_tickCarriedByChange = true;
    countTicksFrom(refreshInterval + tickMergeLead);
    tick();
}

void BridgeModel::refresh() {
    if (m_probing) {
        // Asked for by an action (a sign-in ending, a sign-out): what it changed must show.
        m_refreshAgain = true;
        return;
    }
    m_probing = true;
    m_services.agent->probeLaunchState(this, [this](const Agent::LaunchState& job) {
        m_probing = false;
        publishRefresh(job);
        if (!m_hasRefreshed) {
            m_hasRefreshed = true;
            Q_EMIT firstRefreshDone();
        }
        if (m_refreshAgain) {
            m_refreshAgain = false;
            refresh();
        }
    });
}

void BridgeModel::publishRefresh(const Agent::LaunchState& reported) {
    const Agent::LaunchState job = judged(reported);
    // A probe that gave no answer says nothing about the job: what was known stands. The files
    // are still read, so a status that stops being written still goes stale on time.
    publish(m_loaded, job.answered ? job.loaded : m_loaded);
    publish(m_pid, job.answered ? job.pid : m_pid);
    FilesRead files = readFiles();
    const MissingKept found = foundIn(files);
    if (std::exchange(m_tickCarriedByChange, false)) {
        // Brought forward by a change to the files, which may be a writer's delete before its
        // create: a file the last tick of the timer's own found is not shown missing now, and the
        // next tick is left to the timer, which decides.
        const MissingKept kept = m_foundAtLastTick;
        if ((kept.config && !found.config) || (kept.account && !found.account) ||
            (kept.status && !found.status))
            m_nextTickByTheTimer = true;
        publishChangedFiles(std::move(files), kept);
    } else {
        m_foundAtLastTick = found;
        publishFiles(files, {});
    }

    const std::optional<QString> onDisk = m_services.desktop->bundleVersionOnDisk();
    publish(m_updatedOnDisk, onDisk == m_version ? std::nullopt : onDisk);

    // Healing on a guess would restart a job that may be fine.
    if (job.answered)
        heal();
}

// A job runner that gives no answer leaves what was known standing, but not for ever: a tool
// that crashes or hangs on every call must not switch supervision off for good. One known to be
// away (the service manager left the bus) stands until it is back: nothing can act on the job
// meanwhile, and acting through another job runner would start a second agent.
Agent::LaunchState BridgeModel::judged(const Agent::LaunchState& job) {
    if (job.answered || job.runnerAway) {
        m_noAnswerSince.reset();
        return job;
    }
    const double now = m_services.clock->now();
    if (!m_noAnswerSince)
        m_noAnswerSince = now;
    return now - *m_noAnswerSince > noAnswerPatience ? Agent::LaunchState{} : job;
}

// On the tick everything read counts, absences included. A read between ticks, because a file
// changed, may come between a writer's delete and its create: what it could not read or decode
// is left to the next tick rather than shown for a moment.
void BridgeModel::publishFiles(const FilesRead& files, MissingKept kept) {
    if (files.config || !kept.config)
        publish(m_config, withChosenSettings(files.config.value_or(Agent::Config())));
    if (files.account || !kept.account)
        publish(m_account, files.account);
    if (files.status || !kept.status)
        publish(m_status,
                m_pid && files.status && accepted(*files.status, *m_pid) ? files.status : std::nullopt);
}

BridgeModel::MissingKept BridgeModel::foundIn(const FilesRead& files) {
    return {files.config && !files.config->isEmpty(), files.account.has_value(), files.status.has_value()};
}

void BridgeModel::filesChanged() {
    // The agent replaces a file in a few steps; they are read once, after the burst.
    if (m_filesRead)
        return;
    m_filesRead = m_services.scheduler->after(0, this, [this] {
        m_filesRead.reset();
        refreshFiles();
    });
}

void BridgeModel::refreshFiles() {
    // A probe on its way reads the files when it answers; the first refresh belongs to the probe.
    if (m_probing || !m_hasRefreshed)
        return;
    // Only the agent's own beat, one change in a tick's time, carries the tick: a writer that
    // changes the files more often leaves the tick's pace as it is.
    if (++m_changesSinceTick == 1 && m_lastTick) {
        m_changeAfterTick = m_services.clock->now() - *m_lastTick;
        if (*m_changeAfterTick >= refreshInterval - tickMergeWindow && !m_nextTickByTheTimer) {
            tickNowAndCountFromHere();
            return;
        }
    }
    FilesRead files = readFiles();
    // A status from a process the job was not known to run: the agent has restarted, and what
    // the job runs now is a question for the probe.
    if (files.status && files.status->pid && files.status->pid != m_pid) {
        refresh();
        return;
    }
    publishChangedFiles(std::move(files), {true, true, true});
}

void BridgeModel::publishChangedFiles(FilesRead files, MissingKept kept) {
    // A config.env without a single setting may be one still being written: the tick decides.
    if (files.config && files.config->isEmpty())
        files.config.reset();
    publishFiles(files, kept);
}

void BridgeModel::jobChanged() {
    // Job runners repeat themselves and send changes in bursts: one look after the burst.
    if (m_jobLook)
        return;
    m_jobLook = m_services.scheduler->after(0, this, [this] {
        m_jobLook.reset();
        refresh();
    });
}
