#include "AgentHarness.h"

#include "agent/LaunchState.h"
#include "agent/SystemdJob.h"
#include "agent/SystemdNames.h"
#include "helpers/PrivateUserManager.h"
#include "helpers/ProbeOnce.h"
#include "status/BridgeStatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The agent's job commands under a real systemd user manager of the test's own, whose units run
// with the sandbox's home: through the application's front door, as a user or the application's
// supervisor runs them. After each, the unit must run exactly this copy of the agent, and the
// status the agent writes must come from the unit's main process.
class TestAgentSystemd : public QObject {
    Q_OBJECT

    std::unique_ptr<AgentSandbox> m_sandbox;
    std::unique_ptr<PrivateUserManager> m_manager;
    QString m_bundle;

    static constexpr char label[] = "com.kivu.rfid-bridge";

    [[nodiscard]] QString frontDoor() const {
        return m_bundle + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
    }
    [[nodiscard]] QString unitDirectory() const {
        return m_sandbox->home() + QStringLiteral("/.config/systemd/user");
    }
    [[nodiscard]] QString unitFile() const {
        return unitDirectory() + QStringLiteral("/com.kivu.rfid-bridge.service");
    }

    // Lays the bundle out at `path`: the front door and the agent, each a copy of the build's.
    QString installBundleAt(const QString& path) {
        const QString agentDir =
            path + QStringLiteral("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS");
        QDir().mkpath(agentDir);
        QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
        QFile::copy(m_sandbox->agent(), agentDir + QStringLiteral("/Kivu RFID Bridge Agent"));
        QFile::copy(QStringLiteral(KIVU_APP_EXECUTABLE),
                    path + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge"));
        QFile::copy(QStringLiteral(KIVU_BUNDLE "/Contents/Info.plist"),
                    path + QStringLiteral("/Contents/Info.plist"));
        return path;
    }

    [[nodiscard]] QString agentIn(const QString& bundle) const {
        return bundle +
               QStringLiteral(
                   "/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent");
    }

    AgentSandbox::Result frontDoor(const QStringList& arguments, const QString& bundle = {}) {
        QProcess process;
        process.setProcessEnvironment(m_sandbox->environment());
        process.start(bundle.isEmpty() ? frontDoor()
                                       : bundle + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge"),
                      arguments);
        AgentSandbox::Result result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // What the application sees of the unit.
    Agent::LaunchState job() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_manager->busAddress().toUtf8());
        return probeSystemdOnce(QString::fromLatin1(label), 10000);
    }

    std::optional<QString> program() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_manager->busAddress().toUtf8());
        QObject context;
        QEventLoop loop;
        Agent::SystemdJob unit(QString::fromLatin1(label));
        unit.probe(&context, [&](const Agent::LaunchState&) { loop.quit(); });
        loop.exec();
        return unit.program();
    }

    // The unit runs a process other than `notThisOne`, and that process reports a status the
    // application would accept.
    std::optional<qint64> waitForReportingJob(std::optional<qint64> notThisOne = std::nullopt,
                                              int timeoutMs = 20000) {
        std::optional<qint64> reporting;
        (void)QTest::qWaitFor(
            [&] {
                const auto state = job();
                if (!state.pid || state.pid == notThisOne)
                    return false;
                const auto status =
                    decodeBridgeStatus(m_sandbox->readSupportFile(QStringLiteral("status.json")));
                if (status && status->pid == state.pid && secondsNow() - status->updated_at.value_or(0) < 5)
                    reporting = state.pid;
                return reporting.has_value();
            },
            timeoutMs);
        return reporting;
    }

    static bool running(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z';
    }

    // Every running process whose executable is one of the sandbox's agents.
    [[nodiscard]] QList<qint64> agentProcesses() const {
        QList<qint64> pids;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            if (number && running(pid) && exe.startsWith(m_sandbox->home()) &&
                QFileInfo(exe).fileName() == QLatin1String("Kivu RFID Bridge Agent"))
                pids << pid;
        }
        return pids;
    }

private Q_SLOTS:
    void init() {
        if (!PrivateUserManager::possible())
            QSKIP("needs root and the systemd user manager that scripts/test.sh starts");
        m_sandbox = std::make_unique<AgentSandbox>();
        // Chosen as in a desktop session: the user manager answers on the bus.
        m_sandbox->environment().remove(QStringLiteral("KIVU_SERVICE_MANAGER"));
        m_manager = std::make_unique<PrivateUserManager>(
            m_sandbox->home() + QStringLiteral("/manager"), m_sandbox->home(),
            QStringList{QStringLiteral("PCSCLITE_CSOCK_NAME=") + m_sandbox->home() +
                            QStringLiteral("/no-pcscd.comm"),
                        QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS=200")});
        QVERIFY(m_manager->start());
        m_sandbox->setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_manager->busAddress());
        m_bundle = installBundleAt(m_sandbox->home() + QStringLiteral("/Apps/Kivu RFID Bridge.app"));
    }

    void cleanup() {
        if (m_manager && m_sandbox)
            (void)frontDoor({QStringLiteral("uninstall")});
        m_manager.reset(); // stops it, and whatever it still runs
        m_sandbox.reset();
    }

    void ensureRestartAndUninstall() {
        const auto ensure = frontDoor({QStringLiteral("ensure")});
        QCOMPARE(ensure.exitCode, 0);
        QVERIFY2(ensure.out.contains("loaded in systemd"), ensure.out.constData());
        const auto first = waitForReportingJob();
        QVERIFY2(first, "no unit process reported after ensure");
        QCOMPARE(program(), std::optional<QString>(agentIn(m_bundle)));

        QCOMPARE(frontDoor({QStringLiteral("ensure")}).exitCode, 0);
        QCOMPARE(job().pid, first); // ensure leaves a healthy job alone

        QCOMPARE(frontDoor({QStringLiteral("restart")}).exitCode, 0);
        const auto second = waitForReportingJob(first);
        QVERIFY2(second, "no new unit process reported after restart");

        const auto status = frontDoor({QStringLiteral("status")});
        QVERIFY2(status.out.contains("under systemd"), status.out.constData());
        const auto selftest = frontDoor({QStringLiteral("selftest")});
        QVERIFY2(selftest.out.contains("the job runner is the systemd user manager"),
                 selftest.out.constData());

        QCOMPARE(frontDoor({QStringLiteral("uninstall")}).exitCode, 0);
        QVERIFY(!job().loaded);
        QVERIFY(QTest::qWaitFor([&] { return !running(*second); }, 10000));
        // Nothing of the unit is left: its files, the link that enabled it, a failed state.
        QVERIFY(!QFileInfo::exists(unitFile()));
        QVERIFY(QDir(unitDirectory())
                    .entryList({QStringLiteral("com.kivu.rfid-bridge.*")}, QDir::Files)
                    .isEmpty());
        QVERIFY(
            !QFileInfo(unitDirectory() + QStringLiteral("/default.target.wants/com.kivu.rfid-bridge.service"))
                 .isSymLink());
        QVERIFY(agentProcesses().isEmpty());
    }

    // What the unit starts is the path of the application's own agent, byte for byte, through the
    // quoting and escaping that bundle paths need.
    void theUnitRunsThisVeryAgent_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces") << QStringLiteral("Apps/My Apps");
        QTest::newRow("percent signs") << QStringLiteral("Apps/100%n %% %i");
        QTest::newRow("dollar signs") << QStringLiteral("Apps/$HOME ${USER} $$");
        QTest::newRow("beyond ASCII") << QStringLiteral("Programme/Türöffner · Empfang");
    }

    void theUnitRunsThisVeryAgent() {
        QFETCH(QString, folder);
        const QString bundle = installBundleAt(m_sandbox->home() + QLatin1Char('/') + folder +
                                               QStringLiteral("/Kivu RFID Bridge.app"));
        QCOMPARE(frontDoor({QStringLiteral("ensure")}, bundle).exitCode, 0);
        const auto pid = waitForReportingJob();
        QVERIFY(pid);
        QCOMPARE(program(), std::optional<QString>(agentIn(bundle)));
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*pid)), agentIn(bundle));
    }

    // Written owner-only-writable whatever the umask, in folders created with their own modes.
    void theUnitFileIsTheUsersAlone() {
        const mode_t before = ::umask(0);
        m_sandbox->setEnv(QStringLiteral("XDG_CONFIG_HOME"), m_sandbox->home() + QStringLiteral("/.config"));
        const auto ensure = frontDoor({QStringLiteral("ensure")});
        ::umask(before);
        QCOMPARE(ensure.exitCode, 0);
        QCOMPARE(fileMode(unitFile()), 0644);
        for (const QString& folder : {QStringLiteral("/.config"), QStringLiteral("/.config/systemd"),
                                      QStringLiteral("/.config/systemd/user")})
            QCOMPARE(fileMode(m_sandbox->home() + folder) & 0022, 0);
    }

    // A unit file of ours that others can change is written anew; one that another user owns is
    // not touched, and ensure says whose it is.
    void aUnitFileOthersCouldChange_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("ours, widened to 0666") << false;
        QTest::newRow("another user's") << true;
    }

    void aUnitFileOthersCouldChange() {
        QFETCH(bool, foreign);
        QCOMPARE(frontDoor({QStringLiteral("ensure")}).exitCode, 0);
        QVERIFY(::chmod(QFile::encodeName(unitFile()).constData(), 0666) == 0);
        if (foreign)
            QVERIFY(::chown(QFile::encodeName(unitFile()).constData(), 65534, 65534) == 0);
        const auto ensure = frontDoor({QStringLiteral("ensure")});
        if (foreign) {
            QCOMPARE(ensure.exitCode, 1);
            QVERIFY2(ensure.err.contains("belongs to") && ensure.err.contains("65534"),
                     ensure.err.constData());
            QCOMPARE(fileMode(unitFile()), 0666);
            QVERIFY(::chown(QFile::encodeName(unitFile()).constData(), 0, 0) == 0);
        } else {
            QCOMPARE(ensure.exitCode, 0);
            QCOMPARE(fileMode(unitFile()), 0644);
        }
    }

    // Installed under one job runner and ensured under the other: moved, never two agents.
    void ensureMovesTheJobFromTheOtherJobRunner_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("launchd's stand-in to systemd") << QStringLiteral("launchd") << QString();
        QTest::newRow("systemd to launchd's stand-in") << QString() << QStringLiteral("launchd");
    }

    void ensureMovesTheJobFromTheOtherJobRunner() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QVERIFY(QFile::copy(QStringLiteral(KIVU_LAUNCHCTL_STANDIN),
                            m_bundle + QStringLiteral("/Contents/Helpers/launchctl")));
        QVERIFY(QFile::copy(QStringLiteral(KIVU_LAUNCHCTL_RUNNER),
                            m_bundle + QStringLiteral("/Contents/Helpers/launchctl-jobs")));
        const auto under = [&](const QString& runner) {
            if (runner.isEmpty())
                m_sandbox->environment().remove(QStringLiteral("KIVU_SERVICE_MANAGER"));
            else
                m_sandbox->setEnv(QStringLiteral("KIVU_SERVICE_MANAGER"), runner);
        };
        under(from);
        QCOMPARE(frontDoor({QStringLiteral("ensure")}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(agentProcesses().size(), 1, 10000);
        const qint64 before = agentProcesses().front();

        under(to);
        const auto ensure = frontDoor({QStringLiteral("ensure")});
        QCOMPARE(ensure.exitCode, 0);
        QVERIFY2(ensure.out.contains("Moved the login job"), ensure.out.constData());
        QVERIFY(QTest::qWaitFor([&] { return !running(before); }, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(agentProcesses().size(), 1, 10000);
        // Whatever is left, never two agents for the label.
        QTest::qWait(1500);
        QCOMPARE(agentProcesses().size(), 1);
        if (to.isEmpty()) {
            QVERIFY(!QFileInfo::exists(m_sandbox->home() +
                                       QStringLiteral("/Library/LaunchAgents/com.kivu.rfid-bridge.plist")));
            QVERIFY(job().pid);
        } else {
            QVERIFY(!QFileInfo::exists(unitFile()));
            QVERIFY(!job().loaded);
        }
        (void)frontDoor({QStringLiteral("uninstall")});
        QTRY_VERIFY_WITH_TIMEOUT(agentProcesses().isEmpty(), 10000);
    }

    // The restart policy: an agent that ran a while is back about 2 s after a crash; one that
    // crashes at once costs one start every 10 s or so, and the manager never gives it up.
    void anAgentThatRanAWhileIsBackInTwoSeconds() {
        QCOMPARE(frontDoor({QStringLiteral("ensure")}).exitCode, 0);
        const auto first = waitForReportingJob();
        QVERIFY(first);
        // "A while": past the 10 s in which a second start counts as a crash loop.
        QTest::qWait(10500);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(static_cast<pid_t>(*first), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor([&] { return job().pid && job().pid != first; }, 10000));
        qInfo("back %lld ms after the crash", static_cast<long long>(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 4000, "back within about 2 s");
    }

    void aCrashLoopCostsOneStartEveryTenSeconds() {
        QCOMPARE(frontDoor({QStringLiteral("ensure")}).exitCode, 0);
        const auto first = waitForReportingJob();
        QVERIFY(first);
        // The agent's file now holds one that dies as soon as it runs, as a broken update would.
        const QString agent = agentIn(m_bundle);
        const QString starts = m_sandbox->home() + QStringLiteral("/starts");
        QVERIFY(QFile::remove(agent));
        QFile crasher(agent);
        QVERIFY(crasher.open(QIODevice::WriteOnly));
        crasher.write("#!/bin/sh\ndate +%s.%N >> '" + QFile::encodeName(starts) + "'\nexit 3\n");
        crasher.close();
        QVERIFY(crasher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(::kill(static_cast<pid_t>(*first), SIGKILL), 0);

        const int observeSeconds = 40;
        QTest::qWait(observeSeconds * 1000);
        QFile log(starts);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QStringList gaps;
        for (qsizetype i = 1; i < lines.size(); ++i)
            gaps << QString::number(lines[i].toDouble() - lines[i - 1].toDouble(), 'f', 1);
        qInfo("%lld starts in %d s; gaps: %s s", static_cast<long long>(lines.size()), observeSeconds,
              qPrintable(gaps.join(QStringLiteral(", "))));
        QVERIFY2(lines.size() <= 1 + observeSeconds / 10, "more than one start every 10 s");
        QVERIFY2(lines.size() >= 3, "the manager gave the agent up");
    }
};

QTEST_GUILESS_MAIN(TestAgentSystemd)
#include "tst_agent_systemd.moc"
