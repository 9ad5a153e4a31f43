#include "E2eHome.h"
#include "agent/Locations.h"
#include "platform/Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

// A reboot and a login, simulated: once the agent's job is installed, every process of it is
// killed and the job runner's runtime state is wiped; then the login entry is run the way a
// desktop session runs it, and the agent must be back and writing its status within 5 s, with
// no application window involved.
class TestLogin : public QObject {
    Q_OBJECT

    E2eHome m_home;

    [[nodiscard]] QString app() const {
        return m_home.bundle() + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
    }
    [[nodiscard]] static QString entry() {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/kivu-launchd.desktop");
    }
    [[nodiscard]] static qint64 supervisorPid(const QString& label) {
        QFile state(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kivu-launchd/") + label +
                    QStringLiteral(".state"));
        if (!state.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : state.readAll().split('\n'))
            if (line.startsWith("supervisor-pid="))
                return line.mid(15).toLongLong();
        return 0;
    }
    [[nodiscard]] std::optional<qint64> statusPid() const {
        const QJsonObject status =
            QJsonDocument::fromJson(m_home.read(QStringLiteral("status.json"))).object();
        return status.contains(QStringLiteral("pid"))
                   ? std::optional(status.value(QStringLiteral("pid")).toInteger())
                   : std::nullopt;
    }

private Q_SLOTS:
    void agentIsBackWithinFiveSecondsOfLogin() {
        QVERIFY(m_home.valid());
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QSKIP("GLib's desktop entry launcher (gio, package libglib2.0-bin) is not installed");
        QProcess ensure;
        ensure.start(app(), {QStringLiteral("ensure")});
        QVERIFY(ensure.waitForFinished(30000));
        QCOMPARE(ensure.exitCode(), 0);
        QVERIFY2(QFile::exists(entry()), "the first bootstrap writes the login entry");
        const auto before = m_home.jobPid();
        QVERIFY(before.has_value());

        // Power off: the supervisor first, so that it cannot restart the agent, then the agent.
        const qint64 supervisor = supervisorPid(m_home.label());
        QVERIFY(supervisor > 0);
        QCOMPARE(::kill(static_cast<pid_t>(supervisor), SIGKILL), 0);
        // The agent leads a process group of its own.
        QCOMPARE(::kill(-static_cast<pid_t>(*before), SIGKILL), 0);
        QVERIFY(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kivu-launchd"))
                    .removeRecursively());
        QFile::remove(m_home.support() + QStringLiteral("/status.json"));
        QVERIFY(!m_home.jobLoaded());

        // Log in: the session runs the entry in a process tree of its own.
        QElapsedTimer clock;
        clock.start();
        QProcess session;
        session.start(QStringLiteral("setsid"),
                      {QStringLiteral("--wait"), QStringLiteral("gio"), QStringLiteral("launch"), entry()});
        QVERIFY(session.waitForFinished(5000));
        QCOMPARE(session.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(statusPid().has_value(), 5000);
        QVERIFY2(clock.elapsed() <= 5000, "the agent writes its status within 5 s of login");
        const auto after = m_home.jobPid();
        QVERIFY(after.has_value());
        QCOMPARE(*statusPid(), *after);
        qInfo("agent running and writing its status %lld ms after login",
              static_cast<long long>(clock.elapsed()));
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
