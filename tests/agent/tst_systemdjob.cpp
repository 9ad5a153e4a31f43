/*
 * Checks what Agent::SystemdJob reports against units that a running manager has really loaded,
 * started or lost. The helpers write a unit file, enable it and start it through m_manager, in
 * that order, and the job under test then reads the same unit back through probe(). newLabel()
 * records its labels in m_labels, from which cleanupTestCase() takes the units apart at the end.
 * The manager works on its own time, so the cases wait for a state with a timeout before they
 * compare. Without a manager the whole set is skipped.
 */
#include "agent/SystemdJob.h"
#include "agent/SystemdNames.h"

#include "helpers/TestFiles.h"
#include "helpers/UserManager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using Agent::LaunchState;

Q_DECLARE_METATYPE(Agent::LaunchState)

// The application's view of the agent's unit, against a real systemd user manager: each case
// writes a unit of its own, under a label of its own, and removes it again.
class TestSystemdJob : public QObject {
    Q_OBJECT

    std::optional<TestUserManager> m_manager;
    // Holds the scripts that the units run. It lives as long as the test object, so the scripts
    // are still there while cleanupTestCase() stops the units.
    QTemporaryDir m_dir;
    QStringList m_labels;
    int m_next = 0;

    // The process id keeps two runs against one manager apart, and the counter keeps the cases of
    // one run apart: the third label of process 4211 is "kivu-test-job-4211-3".
    QString newLabel() {
        const QString label =
            QStringLiteral("kivu-test-job-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_next);
        m_labels << label;
        return label;
    }

    // A program that runs until it is killed.
    QString sleeper(const QString& folder) {
        // The folder becomes part of the program's path, which is how special characters reach the
        // unit. The script ends in exec, so sleep takes over the shell's process: the main PID
        // stays the same and a kill hits the program itself.
        const QString path = m_dir.filePath(folder + QStringLiteral("/agent"));
        // It says which file the manager started, then waits.
        writeTestFile(path, "#!/bin/sh\nprintf '%s' \"$0\" > \"$0.started\"\nexec sleep 600\n", true);
        return path;
    }

    void writeUnit(const QString& label, const QString& program,
                   const QString& restart = QStringLiteral("always")) {
        // The quotes keep a path with spaces in one piece, and the escaping keeps systemd from
        // expanding a "%" in it. RestartSec=1s leaves a gap of a second between a crash and the
        // restart, which the kill test below relies on. Restart "no" lets a failing program stay
        // failed.
        const QByteArray text =
            "[Service]\nType=exec\nExecStart=\"" + Agent::Systemd::escapeSpecifiers(program).toUtf8() +
            "\" run\nRestart=" + restart.toUtf8() + "\nRestartSec=1s\n[Install]\nWantedBy=default.target\n";
        QVERIFY(writeTestFile(m_manager->unitDir() + QLatin1Char('/') + Agent::Systemd::serviceUnit(label),
                              text));
        // A unit the manager already knows keeps its old settings until a reload.
        QVERIFY(m_manager->managerCall(QStringLiteral("Reload"), QString(), {}));
    }

    void enable(const QString& label) {
        // The "1" is the length of the array of unit names. The two flags that follow are runtime,
        // false so that the link is a lasting one, and force, true so that a link in the way is
        // replaced. The call does not reload the manager by itself, unlike systemctl enable, hence
        // the second call.
        QVERIFY(m_manager->managerCall(QStringLiteral("EnableUnitFiles"), QStringLiteral("asbb"),
                                       {QStringLiteral("1"), Agent::Systemd::serviceUnit(label),
                                        QStringLiteral("false"), QStringLiteral("true")}));
        QVERIFY(m_manager->managerCall(QStringLiteral("Reload"), QString(), {}));
    }

    // StartUnit only queues the job and returns before the program need be running. Cases that
    // depend on the process wait for mainPid() afterwards.
    void start(const QString& label) {
        QVERIFY(m_manager->managerCall(QStringLiteral("StartUnit"), QStringLiteral("ss"),
                                       {Agent::Systemd::serviceUnit(label), QStringLiteral("replace")}));
    }

    // A unit of its own for `label`, enabled and started, its program running until it is killed.
    void runUnit(const QString& label) {
        writeUnit(label, sleeper(label));
        enable(label);
        start(label);
        QTRY_VERIFY_WITH_TIMEOUT(mainPid(label) > 0, 10000);
    }

    // systemd gives 0 when a service has no main process, and text that is not a number also
    // converts to 0, so callers test for a value above 0.
    [[nodiscard]] qint64 mainPid(const QString& label) const {
        return m_manager->show(Agent::Systemd::serviceUnit(label), QStringLiteral("MainPID")).toLongLong();
    }

    // Turns the callback into a return value by running the event loop until the answer is there.
    // An empty result means that no answer came within ten seconds, which is different from an
    // answer whose state has no pid.
    static std::optional<LaunchState> probe(Agent::SystemdJob& job) {
        QObject context;
        std::optional<LaunchState> answer;
        job.probe(&context, [&](const LaunchState& state) { answer = state; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
            return std::nullopt;
        return answer;
    }

private Q_SLOTS:
    void initTestCase() {
        m_manager = TestUserManager::fromEnvironment();
        // A skip here leaves out the test cases, but cleanupTestCase() may still run and so allows
        // for an empty m_manager.
        if (!m_manager)
            QSKIP("no private systemd user manager (scripts/test.sh starts one as root)");
        m_manager->useInThisProcess();
        QVERIFY(m_dir.isValid());
    }

    void cleanupTestCase() {
        if (!m_manager)
            return;
        // The results are ignored on purpose: a label may have no unit file or may never have been
        // started, and then some calls have nothing to act on. The stop comes first because a unit
        // with Restart=always would bring a merely killed program back.
        for (const QString& label : std::as_const(m_labels)) {
            const QString unit = Agent::Systemd::serviceUnit(label);
            m_manager->managerCall(QStringLiteral("StopUnit"), QStringLiteral("ss"),
                                   {unit, QStringLiteral("replace")});
            m_manager->managerCall(QStringLiteral("DisableUnitFiles"), QStringLiteral("asb"),
                                   {QStringLiteral("1"), unit, QStringLiteral("false")});
            QFile::remove(m_manager->unitDir() + QLatin1Char('/') + unit);
            // The manager remembers a failed unit until it is reset, as the row with the failing
            // program leaves one behind.
            m_manager->managerCall(QStringLiteral("ResetFailedUnit"), QStringLiteral("s"), {unit});
        }
        m_manager->managerCall(QStringLiteral("Reload"), QString(), {});
    }

    void probesTheUnitAsTheManagerHasIt_data() {
        QTest::addColumn<QString>("setup"); // what is done to the unit before the probe
        // Loaded asks for more than a unit file: one that is written but not enabled counts as not
        // loaded, and so does an enabled one that has failed with no restart to come.
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("running");
        QTest::newRow("no unit file") << "" << false << false;
        QTest::newRow("written, not enabled") << "write" << false << false;
        QTest::newRow("enabled, never started") << "write enable" << true << false;
        QTest::newRow("enabled and running") << "write enable start" << true << true;
        QTest::newRow("enabled, failed for good") << "write-failing enable start" << false << false;
    }

    void probesTheUnitAsTheManagerHasIt() {
        QFETCH(QString, setup);
        QFETCH(bool, loaded);
        QFETCH(bool, running);
        const QString label = newLabel();
        const QString program = sleeper(label);
        // "write enable start" runs the three helpers in that order, while an empty setup gives no
        // steps and leaves the label without a unit. Steps are compared whole, so "write-failing"
        // is not taken for "write".
        for (const QString& step : setup.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("write"))
                writeUnit(label, program);
            else if (step == QLatin1String("write-failing"))
                writeUnit(label, QStringLiteral("/bin/false"), QStringLiteral("no"));
            else if (step == QLatin1String("enable"))
                enable(label);
            else if (step == QLatin1String("start"))
                start(label);
        }
        // The probe must not catch the unit while it is still starting, so the case first waits
        // until the failure is final.
        if (setup.contains(QLatin1String("failing")))
            QTRY_COMPARE_WITH_TIMEOUT(
                m_manager->show(Agent::Systemd::serviceUnit(label), QStringLiteral("ActiveState")),
                QStringLiteral("failed"), 10000);
        if (running)
            QTRY_VERIFY_WITH_TIMEOUT(mainPid(label) > 0, 10000);

        Agent::SystemdJob job(label);
        const auto state = probe(job);
        QVERIFY(state);
        // Holds for a label without a unit too: that the unit is absent is also an answer.
        QVERIFY(state->answered);
        QCOMPARE(state->loaded, loaded);
        QCOMPARE(state->pid.has_value(), running);
        if (running) {
            QCOMPARE(*state->pid, mainPid(label));
            QCOMPARE(job.program(), std::optional<QString>(program));
        }
    }

    // The program as the unit names it, through the quoting and the escaping of specifiers that
    // a bundle's path may need.
    void programReadsBackAsWritten_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("spaces") << QStringLiteral("Kivu RFID Bridge.app/Contents");
        // Unescaped, "%n" would turn into the unit's name and "%%" into a single "%", so the path
        // would not read back the same.
        QTest::newRow("percent signs") << QStringLiteral("100%n %% done");
        // Both are forms in which systemd writes environment variables, and they have to come
        // through unreplaced.
        QTest::newRow("dollar signs") << QStringLiteral("$HOME ${x}");
        QTest::newRow("beyond ASCII") << QStringLiteral("Übersicht · Tür");
    }

    void programReadsBackAsWritten() {
        QFETCH(QString, folder);
        const QString label = newLabel();
        const QString program = sleeper(folder);
        QVERIFY(Agent::Systemd::isUnitProgram(QFile::encodeName(program)));
        writeUnit(label, program);
        enable(label);
        start(label);
        QTRY_VERIFY_WITH_TIMEOUT(mainPid(label) > 0, 10000);
        Agent::SystemdJob job(label);
        const auto state = probe(job);
        QVERIFY(state && state->pid);
        QCOMPARE(job.program(), std::optional<QString>(program));
        // What the manager runs is that very file.
        QFile started(program + QStringLiteral(".started"));
        QVERIFY(started.open(QIODevice::ReadOnly));
        // The script prints its own path without a newline at the end, so the whole content can be
        // compared.
        QCOMPARE(QFile::decodeName(started.readAll()), program);
    }

    // An agent killed outright is told at once, by the manager's own signal, not found at the next
    // tick; and from the crash to its restart the job never reads as gone.
    void aKilledAgentIsToldAtOnceAndNeverReadsAsGone() {
        const QString label = newLabel();
        runUnit(label);
        const qint64 first = mainPid(label);

        Agent::SystemdJob job(label);
        // The first probe sets up the subscription that later changes arrive by, so it has to be
        // answered before the kill.
        QVERIFY(probe(job));
        QList<LaunchState> seen;
        int changes = 0;
        QObject context;
        // Each notice triggers a probe, so the states between the crash and the restart are
        // collected too and not just the final one.
        job.onChanged([&] {
            ++changes;
            job.probe(&context, [&](const LaunchState& state) { seen << state; });
        });
        QElapsedTimer sinceKill;
        sinceKill.start();
        QVERIFY(::kill(static_cast<pid_t>(first), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 2000);
        const qint64 toldAfter = sinceKill.elapsed();
        // A pid other than the first one shows that the restart has happened; until then the last
        // state has no pid or still the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && seen.last().pid && *seen.last().pid != first, 10000);
        for (const LaunchState& state : std::as_const(seen)) {
            QVERIFY(state.answered);
            QVERIFY2(state.loaded, "a crash between its failure and its restart read as not loaded");
        }
        qInfo("told of the kill after %lld ms; %lld states seen", toldAfter,
              static_cast<long long>(seen.size()));
        // The restart comes a second after the crash at the earliest, so a notice in less than
        // 1000 ms must stem from the crash itself.
        QVERIFY2(toldAfter < 1000, "a two-second tick would have found it as soon");
    }

    // Between changes a probe is answered from the last reading: an idle window every two seconds
    // costs the bus nothing. A change the manager tells of is read anew.
    void probesBetweenChangesAskTheBusNothing() {
        const QString label = newLabel();
        runUnit(label);
        const qint64 first = mainPid(label);
        const QString unitPath = Agent::Systemd::unitObjectPath(Agent::Systemd::serviceUnit(label));

        Agent::SystemdJob job(label);
        QVERIFY(probe(job)); // connects, subscribes and reads
        QVERIFY(probe(job)); // read again, now that the manager tells of changes

        // Every property read of the unit, as the bus carries it.
        QProcess monitor;
        monitor.start(
            QStringLiteral("busctl"),
            {QStringLiteral("--user"), QStringLiteral("monitor"), QStringLiteral("--json=short"),
             QStringLiteral("--match"),
             QStringLiteral("type='method_call',interface='org.freedesktop.DBus.Properties',path='") +
                 unitPath + QLatin1Char('\'')});
        // Started means only that the process exists, not that it listens yet. A count of zero
        // would prove nothing then, so the Id property is read again and again below until the
        // monitor reports it.
        QVERIFY(monitor.waitForStarted());
        QByteArray seen;
        // Adds the monitor's new output to seen, then counts the property reads less those of Id,
        // which are this test's own. After two tries for Id and no read by the job this is 2 - 2 =
        // 0; three reads by the job would make it 5 - 2 = 3.
        const auto reads = [&] {
            seen += monitor.readAllStandardOutput();
            return seen.count("\"member\":\"Get\"") - seen.count("\"Id\"");
        };
        // Ready once it has seen a read of its own (of a property the job never asks for).
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_manager->tool(QStringLiteral("busctl"),
                             {QStringLiteral("get-property"), QStringLiteral("org.freedesktop.systemd1"),
                              unitPath, QString::fromLatin1(Agent::Systemd::unitInterface),
                              QStringLiteral("Id")}),
             reads(), seen.contains("\"Id\"")),
            10000);

        for (int i = 0; i < 5; ++i) {
            const auto state = probe(job);
            QVERIFY(state && state->loaded && state->pid);
            QCOMPARE(qint64(*state->pid), first);
        }
        QCOMPARE(reads(), 0);

        bool changed = false;
        job.onChanged([&] { changed = true; });
        QVERIFY(::kill(static_cast<pid_t>(first), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(changed, 5000);
        std::optional<LaunchState> state;
        // Each retry probes again until the restarted program's pid shows up.
        QTRY_VERIFY_WITH_TIMEOUT((state = probe(job), state && state->pid && qint64(*state->pid) != first),
                                 10000);
        // Also shows that the monitor can see the job's reads, which gives the zero above its
        // meaning.
        QVERIFY(reads() > 0);
        // The monitor runs until it is killed, and waiting for its end keeps the QProcess from
        // being destroyed while it still runs.
        monitor.kill();
        monitor.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSystemdJob)
#include "tst_systemdjob.moc"
