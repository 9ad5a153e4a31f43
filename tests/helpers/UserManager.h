#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The private systemd user manager that scripts/test.sh starts (scripts/user-manager.sh), named by
// KIVU_TEST_USER_MANAGER (its run folder) and KIVU_TEST_USER_MANAGER_HOME (the home its units
// run with). Tests talk to it over its own session bus, never to anyone else's.
struct TestUserManager {
    QString runDir;
    QString home;

    [[nodiscard]] static std::optional<TestUserManager> fromEnvironment() {
        const QString run = qEnvironmentVariable("KIVU_TEST_USER_MANAGER");
        const QString home = qEnvironmentVariable("KIVU_TEST_USER_MANAGER_HOME");
        if (run.isEmpty() || home.isEmpty() || !QFile::exists(run + QStringLiteral("/runtime/bus")))
            return std::nullopt;
        return TestUserManager{run, home};
    }

    [[nodiscard]] QString runtimeDir() const { return runDir + QStringLiteral("/runtime"); }
    [[nodiscard]] QString busAddress() const {
        return QStringLiteral("unix:path=") + runtimeDir() + QStringLiteral("/bus");
    }
    [[nodiscard]] QString unitDir() const { return home + QStringLiteral("/.config/systemd/user"); }

    // This process, and everything it starts, talks to this manager and keeps its units where
    // the manager reads them.
    void useInThisProcess() const {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress().toUtf8());
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Runs a manager tool (busctl, systemctl) against it, waiting: a test may.
    bool tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
        process.start(program, QStringList{QStringLiteral("--user")} + arguments);
        if (!process.waitForFinished(20000))
            return false;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool managerCall(const QString& method, const QString& signature, const QStringList& arguments) const {
        return tool(QStringLiteral("busctl"),
                    QStringList{QStringLiteral("call"), QStringLiteral("org.freedesktop.systemd1"),
                                QStringLiteral("/org/freedesktop/systemd1"),
                                QStringLiteral("org.freedesktop.systemd1.Manager"), method, signature} +
                        arguments);
    }

    // A property of a unit as `systemctl show` prints it.
    [[nodiscard]] QString show(const QString& unit, const QString& property) const {
        QByteArray output;
        if (!tool(QStringLiteral("systemctl"), {QStringLiteral("show"), QStringLiteral("-P"), property, unit},
                  &output))
            return {};
        return QString::fromUtf8(output).trimmed();
    }
};
