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

// A reboot and a login, simulated, with no application window involved: once the agent's job is
// installed, every process of it is killed and the job runner's runtime state is wiped; then the
// session starts it the way a desktop does (launchd's stand-in: its login entry is run; systemd:
// the user manager starts again), and the agent must be back and writing its status within 5 s.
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

    // A process that has exited counts as gone, even while it waits to be reaped.
    [[nodiscard]] static bool running(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z';
    }

    [[nodiscard]] bool ensure() const {
        QProcess ensure;
        ensure.start(app(), {QStringLiteral("ensure")});
        return ensure.waitForFinished(30000) && ensure.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.valid());
        if (const auto why = m_home.unavailable())
            QSKIP(qPrintable(*why));
    }

    void agentIsBackWithinFiveSecondsOfLogin() {
        if (m_home.systemd())
            loginUnderSystemd();
        else
            loginUnderLaunchd();
    }

private:
    // Under systemd, a login is the user's manager starting: every process of the old one is gone
    // with it, and the enabled unit must bring the agent back by itself.
    void loginUnderSystemd() {
        QVERIFY(ensure());
        const auto before = m_home.jobPid();
        QVERIFY(before.has_value());
        QVERIFY(m_home.manager()->stop());
        QVERIFY2(!running(*before), "no agent outlives its manager");
        QFile::remove(m_home.support() + QStringLiteral("/status.json"));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_home.manager()->start());
        QTRY_VERIFY_WITH_TIMEOUT(statusPid().has_value(), 5000);
        QVERIFY2(clock.elapsed() <= 5000, "the agent writes its status within 5 s of the manager starting");
        const auto after = m_home.jobPid();
        QVERIFY(after.has_value());
        QCOMPARE(*statusPid(), *after);
        qInfo("agent running and writing its status %lld ms after the manager started",
              static_cast<long long>(clock.elapsed()));
    }

    void loginUnderLaunchd() {
        if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
            QSKIP("GLib's desktop entry launcher (gio, package libglib2.0-bin) is not installed");
        QVERIFY(ensure());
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
