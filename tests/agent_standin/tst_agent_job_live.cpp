#include "AgentHarness.h"

#include "agent/LaunchState.h"
#include "status/BridgeStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// The agent's job commands against the real launchd stand-in, as the application uses them: after
// ensure or restart, the job's process must be the one whose status the application accepts.
class TestAgentJobLive : public QObject {
    Q_OBJECT

    std::unique_ptr<AgentSandbox> m_sandbox;
    QString m_bundle;
    QList<qint64> m_pids; // every job process seen, so that none outlives the test

    [[nodiscard]] QString launchctl() const {
        return m_bundle + QStringLiteral("/Contents/Helpers/launchctl");
    }
    [[nodiscard]] static QString target() {
        return QStringLiteral("gui/%1/com.kivu.rfid-bridge").arg(::getuid());
    }

    // What the application's probe sees.
    Agent::LaunchState probe() {
        QProcess process;
        process.setProcessEnvironment(m_sandbox->environment());
        process.start(launchctl(), {QStringLiteral("print"), target()});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        const auto pid = Agent::pidFromPrintOutput(process.readAllStandardOutput());
        if (pid && !m_pids.contains(*pid))
            m_pids.append(*pid);
        return {true, pid};
    }

    // The job runs a process other than the one before, and that process reports a status the
    // application would accept: its own pid, written within the last seconds.
    std::optional<qint64> waitForReportingJob(std::optional<qint64> notThisOne = std::nullopt) {
        std::optional<qint64> reporting;
        (void)QTest::qWaitFor(
            [&] {
                const auto state = probe();
                if (!state.pid || state.pid == notThisOne)
                    return false;
                const auto status =
                    decodeBridgeStatus(m_sandbox->readSupportFile(QStringLiteral("status.json")));
                if (status && status->pid == state.pid && secondsNow() - status->updated_at.value_or(0) < 5)
                    reporting = state.pid;
                return reporting.has_value();
            },
            20000);
        return reporting;
    }

    // The shipped launchctl is two programs: the print entry and the runner it hands the rest to.
    static bool copyLaunchctl(const QString& helpers) {
#ifdef KIVU_LAUNCHCTL_STANDIN
        return QFile::copy(QStringLiteral(KIVU_LAUNCHCTL_STANDIN), helpers + QStringLiteral("/launchctl")) &&
               QFile::copy(QStringLiteral(KIVU_LAUNCHCTL_RUNNER),
                           helpers + QStringLiteral("/launchctl-jobs"));
#else
        Q_UNUSED(helpers);
        return false;
#endif
    }

    QString copyBundle(const QString& to) {
        const QString helpers = QStringLiteral("/Contents/Helpers");
        const QString agentDir =
            QStringLiteral("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS");
        QDir().mkpath(to + agentDir);
        QFile::copy(m_bundle + QStringLiteral("/Contents/Info.plist"),
                    to + QStringLiteral("/Contents/Info.plist"));
        copyLaunchctl(to + helpers);
        const QString agent = to + agentDir + QStringLiteral("/Kivu RFID Bridge Agent");
        QFile::copy(m_sandbox->agent(), agent);
        return agent;
    }

private Q_SLOTS:
    void init() {
#ifndef KIVU_LAUNCHCTL_STANDIN
        QSKIP("the launchd stand-in is not part of this build");
#else
        m_sandbox = std::make_unique<AgentSandbox>();
        m_sandbox->setEnv(QStringLiteral("KIVU_LAUNCHD_THROTTLE_SECONDS"), QStringLiteral("0.1"));
        m_sandbox->setEnv(QStringLiteral("KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS"), QStringLiteral("3"));
        m_sandbox->setEnv(QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS"), QStringLiteral("200"));
        m_bundle = m_sandbox->installBundle(QStringLiteral("1.0.0"));
        QVERIFY(copyLaunchctl(m_bundle + QStringLiteral("/Contents/Helpers")));
        m_pids.clear();
#endif
    }

    void cleanup() {
        if (!m_sandbox)
            return;
        (void)m_sandbox->run({QStringLiteral("uninstall")});
        for (const qint64 pid : std::as_const(m_pids)) {
            if (!QTest::qWaitFor([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; },
                                 10000))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        m_sandbox.reset();
    }

    void ensureRestartAndUninstall() {
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        const auto first = waitForReportingJob();
        QVERIFY2(first, "no job process reported after ensure");

        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        QCOMPARE(probe().pid, first); // ensure leaves a healthy job alone

        QCOMPARE(m_sandbox->run({QStringLiteral("restart")}).exitCode, 0);
        const auto second = waitForReportingJob(first);
        QVERIFY2(second, "no new job process reported after restart");

        QCOMPARE(m_sandbox->run({QStringLiteral("uninstall")}).exitCode, 0);
        QVERIFY(!probe().loaded);
        QVERIFY(QTest::qWaitFor([&] { return ::kill(static_cast<pid_t>(*second), 0) != 0; }, 10000));
    }

    // A process that dies is replaced by the job runner, and the new one takes over the bridge.
    void replacementAfterACrash() {
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        const auto first = waitForReportingJob();
        QVERIFY(first);
        QCOMPARE(::kill(static_cast<pid_t>(*first), SIGKILL), 0);
        QVERIFY2(waitForReportingJob(first), "the job was not replaced after its process died");
    }

    // The application was moved: ensure run from the new copy points the job at the new copy.
    void ensureFromAMovedCopy() {
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        const auto first = waitForReportingJob();
        QVERIFY(first);
        const QString moved = copyBundle(m_sandbox->home() + QStringLiteral("/Moved/Kivu RFID Bridge.app"));
        QProcess ensure;
        ensure.setProcessEnvironment(m_sandbox->environment());
        ensure.start(moved, {QStringLiteral("ensure")});
        QVERIFY(ensure.waitForFinished(20000));
        QCOMPARE(ensure.exitCode(), 0);
        QVERIFY(waitForReportingJob(first));
        QCOMPARE(Agent::launchAgentProgramIn(
                     m_sandbox->home() + QStringLiteral("/Library/LaunchAgents/com.kivu.rfid-bridge.plist")),
                 std::optional<QString>(moved));
    }

    // A job file of ours that others can change is written anew, with the right mode, so that the
    // job runner takes it again; one that another user owns is not touched, and ensure says whose.
    void aJobFileOthersCouldChange_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("ours, widened to 0666") << false;
        QTest::newRow("another user's") << true;
    }

    void aJobFileOthersCouldChange() {
        QFETCH(bool, foreign);
        const QString plist =
            m_sandbox->home() + QStringLiteral("/Library/LaunchAgents/com.kivu.rfid-bridge.plist");
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        QVERIFY(waitForReportingJob());
        QCOMPARE(m_sandbox->run({QStringLiteral("uninstall")}).exitCode, 0);
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        QVERIFY(QFile::setPermissions(plist, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        if (foreign)
            QVERIFY(::chown(QFile::encodeName(plist).constData(), 65534, 65534) == 0);
        // As after a restart of the machine: the job has to be loaded from its file again.
        QProcess bootout;
        bootout.setProcessEnvironment(m_sandbox->environment());
        bootout.start(launchctl(), {QStringLiteral("bootout"), target()});
        QVERIFY(bootout.waitForFinished(20000));

        const auto ensure = m_sandbox->run({QStringLiteral("ensure")});
        if (foreign) {
            QCOMPARE(ensure.exitCode, 1);
            QVERIFY2(ensure.err.contains("belongs to") && ensure.err.contains("65534"),
                     ensure.err.constData());
            QCOMPARE(fileMode(plist), 0666);
            QVERIFY(!probe().loaded);
            QVERIFY(::chown(QFile::encodeName(plist).constData(), ::getuid(), ::getgid()) == 0);
        } else {
            QCOMPARE(ensure.exitCode, 0);
            QCOMPARE(fileMode(plist), 0644);
            QVERIFY2(waitForReportingJob(), "the job runner took the mended file");
        }
    }

    // The logs repeat the names of the people who tapped; the job definition is public, as
    // launchd's are.
    void logsAreTheUsersAlone_data() {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("new logs") << false;
        QTest::newRow("logs an older version left readable") << true;
    }

    void logsAreTheUsersAlone() {
        QFETCH(bool, leftOpen);
        const QStringList logs{m_sandbox->home() + QStringLiteral("/Library/Logs/kivu-rfid-bridge.log"),
                               m_sandbox->home() + QStringLiteral("/Library/Logs/kivu-rfid-bridge.err.log")};
        if (leftOpen) {
            QVERIFY(QDir().mkpath(QFileInfo(logs[0]).path()));
            for (const QString& log : logs) {
                QFile file(log);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
            }
        }
        QCOMPARE(m_sandbox->run({QStringLiteral("ensure")}).exitCode, 0);
        QVERIFY(waitForReportingJob());
        for (const QString& log : logs)
            QCOMPARE(fileMode(log), 0600);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logs[0]).size() > 0, 10000); // the job's output does go there
        QCOMPARE(fileMode(m_sandbox->supportDirectory()), 0700);
        QCOMPARE(fileMode(m_sandbox->supportFile(QStringLiteral("status.json"))), 0600);
        QCOMPARE(
            fileMode(m_sandbox->home() + QStringLiteral("/Library/LaunchAgents/com.kivu.rfid-bridge.plist")),
            0644);
    }
};

QTEST_GUILESS_MAIN(TestAgentJobLive)
#include "tst_agent_job_live.moc"
