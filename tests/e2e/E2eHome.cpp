/*
 * Sets up the isolated surroundings of an end-to-end run and takes them down again. The
 * constructor fixes the temporary folders, the label, the environment and the choice of job
 * runner; with systemd, the private manager is started by unavailable(), so that has to be called
 * before the job is used. Later calls find the support folder through the label and ask the job
 * runner afresh each time they probe the job. The destructor unloads the job while the temporary
 * home still exists.
 */
#include "E2eHome.h"

#include "agent/LaunchState.h"
#include "agent/Locations.h"
#include "helpers/ProbeOnce.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

// Id128 prints the UUID without braces or dashes, so the first 8 characters are all hex digits, as
// in e2e-1a2b3c4d.
E2eHome::E2eHome()
    : m_label(QStringLiteral("com.kivu.rfid-bridge.e2e-") +
              QUuid::createUuid().toString(QUuid::Id128).left(8)) {
    qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("run")).toUtf8());
    // The job runner's login entry goes here, never into the real user's session.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home/.config")).toUtf8());
    QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
    // The XDG rules want the runtime folder accessible to its owner alone, mode 0700.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(Agent::labelVariable, m_label.toUtf8());
    qputenv("KIVU_AGENT_NO_BROWSER", "1");
    qputenv("KIVU_AGENT_STATUS_INTERVAL_MS", "500");
    qputenv("KIVU_AGENT_TAP_POLL_MS", "100");
    qputenv("KIVU_AGENT_PCSC_RETRY_MS", "300");
    qputenv("KIVU_LAUNCHD_THROTTLE_SECONDS", "1");
    // Exactly "systemd" picks the private manager; another value, or none, means launchd.
    const QByteArray runner = qgetenv("KIVU_E2E_SERVICE_MANAGER");
    if (runner == "systemd") {
        // The units run with the manager's environment: the same home, and the same timings.
        m_manager = std::make_unique<PrivateUserManager>(
            m_dir.filePath(QStringLiteral("manager")), m_dir.filePath(QStringLiteral("home")),
            QStringList{QStringLiteral("XDG_CONFIG_HOME=") + m_dir.filePath(QStringLiteral("home/.config")),
                        QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS=500"),
                        QStringLiteral("KIVU_AGENT_TAP_POLL_MS=100"),
                        QStringLiteral("KIVU_AGENT_PCSC_RETRY_MS=300")});
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_manager->busAddress().toUtf8());
        qputenv("KIVU_SERVICE_MANAGER", "systemd");
    } else {
        // Whatever session this runs in, the bundle's own job runner.
        qputenv("KIVU_SERVICE_MANAGER", "launchd");
    }
}

std::optional<QString> E2eHome::unavailable() {
    if (!m_manager)
        return std::nullopt;
    if (!PrivateUserManager::possible())
        return QStringLiteral("needs root and the systemd user manager that scripts/test.sh starts");
    // A successful start() runs once, as the flag then short-circuits the call; a failure leaves
    // the flag false and the next call tries again.
    if (!m_managerStarted && !(m_managerStarted = m_manager->start()))
        return QStringLiteral("the run's own systemd user manager did not start");
    return std::nullopt;
}

E2eHome::~E2eHome() {
    if (m_manager) {
        // Uninstalling needs the manager alive, so it comes before reset().
        if (m_managerStarted) {
            QProcess agent;
            agent.start(bundle() + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge"),
                        {QStringLiteral("uninstall")});
            agent.waitForFinished(30000);
        }
        m_manager.reset(); // stops the manager and everything it runs
        return;
    }
    if (jobLoaded()) {
        QProcess tool;
        tool.start(Platform::launchctlPath(bundle()), {QStringLiteral("bootout"), Agent::serviceTarget()});
        tool.waitForFinished(20000);
    }
}

QString E2eHome::bundle() const {
    return QStringLiteral(KIVU_BUNDLE);
}

QString E2eHome::support() const {
    return m_dir.filePath(QStringLiteral("home/Library/Application Support/")) + m_label;
}

void E2eHome::write(const QString& relative, const QByteArray& bytes) const {
    const QString path = support() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.close();
    // QFile::rename does not overwrite, so the old file has to go first. Writing to .part
    // beforehand keeps half-written contents out of the real name.
    QFile::remove(path);
    file.rename(path);
}

QByteArray E2eHome::read(const QString& relative) const {
    QFile file(support() + QLatin1Char('/') + relative);
    // A file that is missing and one that is empty both read as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Agent::LaunchState E2eHome::job() const {
    if (m_manager)
        return probeSystemdOnce(m_label, 20000);
    return probeOnce(Platform::launchctlPath(bundle()), Agent::serviceTarget(), 20000);
}

bool E2eHome::jobLoaded() const {
    return job().loaded;
}

std::optional<qint64> E2eHome::jobPid() const {
    return job().pid;
}

void E2eHome::seedService(const QString& uid, const QString& name, const QString& occurrence) const {
    // The occurrence runs from 10 minutes ago to 50 minutes ahead: at 12:00 UTC it spans 11:50 to
    // 12:50, which leaves room for a long run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    write(QStringLiteral("service/badges.json"),
          QStringLiteral("{\"%1\": {\"name\": \"%2\"}}").arg(uid, name).toUtf8());
    write(
        QStringLiteral("service/schedule.json"),
        QStringLiteral("[{\"label\": \"%1\", \"start\": \"%2\", \"end\": \"%3\"}]")
            .arg(occurrence, now.addSecs(-600).toString(Qt::ISODate), now.addSecs(3000).toString(Qt::ISODate))
            .toUtf8());
}
