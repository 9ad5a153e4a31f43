/*
 * Keeps the agent running as a unit of the user's systemd manager: it writes the unit files, then
 * has the manager load, enable, start, stop or forget them over the session bus. Operations reach
 * the manager through bus(), which connects once and keeps the connection in m_bus. Installing
 * goes from files to reload, enabling and starting; uninstalling goes from stopping to disabling,
 * deleting and reload. The operations that change something return an empty optional on success
 * and a text for the user on failure. Where no manager answers, uninstall() and hasJob() go by the
 * files alone.
 */
#include "SystemdBackend.h"

#include "JobFiles.h"
#include "SystemdUnitFile.h"

#include "agent/JobRunnerChoice.h"
#include "agent/Locations.h"
#include "agent/SystemdNames.h"
#include "agent/SystemdUnitState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Jobs {

namespace {

constexpr mode_t unitMode = 0644;   // the user alone may change what the manager runs
constexpr mode_t folderMode = 0700; // the user's own configuration
// Longer than the TimeoutStopSec=10s in the service unit, so the manager has time to kill an agent
// that won't stop before uninstall() gives up.
constexpr int stopTimeoutMs = 15000;

QString serviceUnit() {
    return Agent::Systemd::serviceUnit(Agent::label());
}
QString timerUnit() {
    return Agent::Systemd::timerUnit(Agent::label());
}
QString unitPath(const QString& unit) {
    return Agent::Systemd::unitDirectory() + QLatin1Char('/') + unit;
}
// What enabling left: the unit's link in default.target.wants.
QString wantsLink() {
    return Agent::Systemd::unitDirectory() + QStringLiteral("/default.target.wants/") + serviceUnit();
}

} // namespace

// The pointer leads into m_bus and must not outlive this backend. A failed connect leaves m_bus
// empty, so the next call tries again.
const UserManagerBus* SystemdBackend::bus(QString* error) {
    if (!m_bus)
        m_bus = UserManagerBus::connect(error);
    return m_bus ? &*m_bus : nullptr;
}

std::optional<QString> SystemdBackend::ensure(const Job& job) {
    // Built before the bus or the disk is touched, so a job that can't be a unit leaves an
    // installed one as it was.
    const std::optional<QByteArray> service = SystemdUnitFile::service(job);
    if (!service)
        return QStringLiteral(
                   "The agent at %1 can't be run by a systemd unit: its path or its log files hold "
                   "characters a unit cannot.")
            .arg(job.program);
    QString error;
    const UserManagerBus* manager = bus(&error);
    if (!manager)
        return error;
    if (auto refused = JobFiles::makeFolder(Agent::Systemd::unitDirectory(), folderMode))
        return refused;
    // Filled by the two writes and merged into "changed" below: either one leads to a reload and
    // turns the start of a running unit into a restart.
    bool serviceChanged = false;
    bool timerChanged = false;
    if (auto failed = JobFiles::write(unitPath(serviceUnit()), *service, unitMode, &serviceChanged))
        return failed;
    if (auto failed =
            JobFiles::write(unitPath(timerUnit()), SystemdUnitFile::timer(job), unitMode, &timerChanged))
        return failed;

    // Reduces a reply to success or not; the reason for a failure lands in the shared error, which
    // the messages below quote.
    const auto call = [&](const QString& method, const QVariantList& arguments) -> bool {
        return manager->manager(method, arguments, &error).has_value();
    };
    // A property that can't be read becomes an empty string. That equals none of the states
    // compared below, so the unit is then enabled and started as if it were not running.
    const auto property = [&](const char* interface, const char* name) {
        return manager->unitProperty(serviceUnit(), interface, name, nullptr).value_or(QVariant()).toString();
    };
    const bool changed = serviceChanged || timerChanged;
    // The manager works from the definitions it has in memory. Without a reload before the start
    // it would run the old ones.
    if (changed && !call(QStringLiteral("Reload"), {}))
        return QStringLiteral("Couldn't reload the systemd user manager: %1").arg(error);
    // The arguments false and true ask for a lasting enablement, not one until reboot, and for
    // conflicting links to be replaced. Only the service is enabled, since its Wants= line brings
    // the timer along. The second reload makes the manager notice the new link.
    if (property(Agent::Systemd::unitInterface, "UnitFileState") != QLatin1String("enabled")) {
        if (!call(QStringLiteral("EnableUnitFiles"), {QStringList{serviceUnit()}, false, true}) ||
            !call(QStringLiteral("Reload"), {}))
            return QStringLiteral("Couldn't enable %1: %2").arg(serviceUnit(), error);
    }
    const QString active = property(Agent::Systemd::unitInterface, "ActiveState");
    // A failed unit (given up after a crash loop, say) is started afresh.
    if (active == QLatin1String("failed"))
        call(QStringLiteral("ResetFailedUnit"), {serviceUnit()});
    // A unit that runs an older definition (another copy's agent, say) must run this one.
    const bool running = active == QLatin1String("active") || active == QLatin1String("activating") ||
                         active == QLatin1String("reloading");
    // Starting a unit that already runs does nothing, so repeating ensure() with nothing changed
    // doesn't interrupt the agent. If only the timer file changed while the service is active, the
    // service is restarted, and the timer's PartOf= line carries the restart over to it.
    const QString method = running && changed ? QStringLiteral("RestartUnit") : QStringLiteral("StartUnit");
    if (!call(method, {serviceUnit(), QStringLiteral("replace")}))
        return QStringLiteral("Couldn't start %1: %2").arg(serviceUnit(), error);
    return std::nullopt;
}

std::optional<QString> SystemdBackend::restart() {
    QString error;
    const UserManagerBus* manager = bus(&error);
    if (!manager)
        return error;
    // A restart asked for is never held back by the crash-loop limit.
    (void)manager->manager(QStringLiteral("ResetFailedUnit"), {serviceUnit()}, nullptr);
    // This also starts a unit that was stopped. Success means that the manager accepted the job,
    // not that the agent is already up.
    if (!manager->manager(QStringLiteral("RestartUnit"), {serviceUnit(), QStringLiteral("replace")}, &error))
        return QStringLiteral("Couldn't restart %1: %2").arg(serviceUnit(), error);
    return std::nullopt;
}

std::optional<QString> SystemdBackend::uninstall() {
    QString error;
    const UserManagerBus* manager = bus(&error);
    // No manager to stop anything: none runs the job either, and none that comes back may.
    if (!manager || !manager->answers(Agent::managerQuestionTimeoutMs))
        return removeFiles(false);
    // The timer has to stop too, or it would start the service again 10 s after it went inactive.
    // A refusal is ignored here because the wait below decides whether the service really stopped.
    for (const QString& unit : {serviceUnit(), timerUnit()})
        (void)manager->manager(QStringLiteral("StopUnit"), {unit, QStringLiteral("replace")}, nullptr);
    // StopUnit only queues the stop, hence the wait. On a timeout the files and the link stay, so
    // uninstall() can be run again.
    if (!manager->waitUntilInactive(serviceUnit(), stopTimeoutMs))
        return QStringLiteral("%1 did not stop within %2 s.").arg(serviceUnit()).arg(stopTimeoutMs / 1000);
    (void)manager->manager(QStringLiteral("DisableUnitFiles"), {QStringList{serviceUnit()}, false}, nullptr);
    // The enabling link is left to DisableUnitFiles above, so only the unit files are removed
    // here.
    if (auto failed = removeFiles(true))
        return failed;
    if (!manager->manager(QStringLiteral("Reload"), {}, &error))
        return QStringLiteral("Couldn't reload the systemd user manager: %1").arg(error);
    // A unit that ended as failed would stay listed by the manager even without its file; the
    // reset lets it be dropped.
    for (const QString& unit : {serviceUnit(), timerUnit()})
        (void)manager->manager(QStringLiteral("ResetFailedUnit"), {unit}, nullptr);
    return std::nullopt;
}

// The unit files and the link that enabled it. Without a manager to ask, it is done by hand,
// so that a manager that comes back later does not start the job again.
std::optional<QString> SystemdBackend::removeFiles(bool managerAnswers) {
    QStringList files{unitPath(serviceUnit()), unitPath(timerUnit())};
    if (!managerAnswers)
        files << wantsLink();
    // exists() follows links, so it is false for a link whose target is gone. That is the case for
    // the wants link here, as the unit file it points to was removed earlier in this loop. Files
    // that are already missing are skipped, so a repeated uninstall succeeds.
    for (const QString& path : files) {
        QFile file(path);
        if ((file.exists() || QFileInfo(path).isSymLink()) && !file.remove())
            return QStringLiteral("Can't remove %1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

std::optional<JobState> SystemdBackend::state(QString* error) {
    const UserManagerBus* manager = bus(error);
    if (!manager)
        return std::nullopt;
    // The reads below are all made before the results are looked at. One that fails makes the
    // whole state absent, so a partly filled JobState is never returned.
    const auto get = [&](const char* interface, const char* name) {
        return manager->unitProperty(serviceUnit(), interface, name, error);
    };
    const auto load = get(Agent::Systemd::unitInterface, "LoadState");
    const auto file = get(Agent::Systemd::unitInterface, "UnitFileState");
    const auto active = get(Agent::Systemd::unitInterface, "ActiveState");
    const auto sub = get(Agent::Systemd::unitInterface, "SubState");
    const auto pid = get(Agent::Systemd::serviceInterface, "MainPID");
    const auto exec = get(Agent::Systemd::serviceInterface, "ExecStart");
    if (!load || !file || !active || !sub || !pid || !exec)
        return std::nullopt;
    JobState state;
    const QString fileState = file->toString();
    state.loaded = Agent::Systemd::countsAsLoaded(load->toString(), fileState, active->toString());
    // A MainPID of 0 means that no main process runs; the pid then stays unset.
    if (state.loaded && pid->toUInt() > 0)
        state.pid = pid->toUInt();
    state.program = Agent::Systemd::firstExecPath(*exec);
    // Reads, for example, "active (running), enabled".
    state.detail = QStringLiteral("%1 (%2), %3").arg(active->toString(), sub->toString(), fileState);
    return state;
}

bool SystemdBackend::hasJob() {
    // The disk is asked first, so this works without a manager. The link counts even when it
    // dangles, since it is a leftover that uninstall() has to clear.
    if (QFileInfo::exists(unitPath(serviceUnit())) || QFileInfo(wantsLink()).isSymLink())
        return true;
    QString error;
    const UserManagerBus* manager = bus(&error);
    if (!manager || !manager->answers(Agent::managerQuestionTimeoutMs))
        return false;
    // A unit that the manager has loaded counts as a job even when neither the file nor the link
    // was found above.
    const auto load =
        manager->unitProperty(serviceUnit(), Agent::Systemd::unitInterface, "LoadState", nullptr);
    return load && load->toString() == QLatin1String("loaded");
}

Backend::Check SystemdBackend::check() {
    QString error;
    const UserManagerBus* manager = bus(&error);
    if (!manager)
        return {false, error};
    if (!manager->answers(Agent::managerQuestionTimeoutMs))
        return {false, QStringLiteral("no systemd user manager answers on the session bus")};
    // The version only adds to the text; when it can't be read, the bracketed part is left out and
    // the check still passes.
    const auto version = manager->managerProperty("Version", nullptr);
    return {true, QStringLiteral("the job runner is the systemd user manager%1; the job is %2 in %3")
                      .arg(version ? QStringLiteral(" (systemd %1)").arg(version->toString()) : QString(),
                           serviceUnit(), Agent::Systemd::unitDirectory())};
}

} // namespace Jobs
