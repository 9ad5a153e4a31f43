#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

// A systemd user manager of a test's own, started with scripts/user-manager.sh in a folder of the
// test's and stopped when the object goes: for tests that stop and start the manager, or that
// need its units to run with their own home and settings. Needs what the shared one needs (root
// and a cgroup2 hierarchy); scripts/test.sh says whether that is here by starting the shared one.
class PrivateUserManager {
public:
    [[nodiscard]] static bool possible() {
        return ::getuid() == 0 && !qEnvironmentVariableIsEmpty("KIVU_TEST_USER_MANAGER");
    }

    // `environment`: NAME=VALUE words every unit it starts inherits.
    PrivateUserManager(QString runDir, QString home, QStringList environment = {})
        : m_runDir(std::move(runDir))
        , m_home(std::move(home))
        , m_environment(std::move(environment)) {}
    ~PrivateUserManager() { stop(); }
    PrivateUserManager(const PrivateUserManager&) = delete;
    PrivateUserManager& operator=(const PrivateUserManager&) = delete;

    bool start() { return script(QStringLiteral("start")); }
    bool stop() { return script(QStringLiteral("stop")); }

    [[nodiscard]] QString busAddress() const {
        return QStringLiteral("unix:path=") + m_runDir + QStringLiteral("/runtime/bus");
    }
    [[nodiscard]] QString runtimeDir() const { return m_runDir + QStringLiteral("/runtime"); }

    // The manager's pid while it runs.
    [[nodiscard]] qint64 pid() const {
        QFile file(m_runDir + QStringLiteral("/manager.pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

private:
    bool script(const QString& command) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KIVU_USER_MANAGER_HOME"), m_home);
        environment.insert(QStringLiteral("KIVU_USER_MANAGER_ENV"), m_environment.join(QLatin1Char(' ')));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("bash"),
                      {QStringLiteral(KIVU_SOURCE_DIR "/scripts/user-manager.sh"), command, m_runDir});
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QString m_runDir;
    QString m_home;
    QStringList m_environment;
};
