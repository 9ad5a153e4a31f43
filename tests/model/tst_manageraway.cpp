/*
 * Puts the live services and the bundle's own executable on a private user manager, stops it,
 * waits past the 30 s limit and starts it again. initTestCase sets the environment first, because
 * the programs it starts inherit it, then runs ensure and adds an account. Recording stands
 * between the model and the live agent control; its two lists show afterwards what the probes
 * answered and whether the model asked the agent to do anything. cleanupTestCase uninstalls before
 * it lets the manager go.
 */
#include "agent/Locations.h"
#include "model/BridgeModel.h"
#include "model/LiveServices.h"

#include "helpers/Json.h"
#include "helpers/PrivateUserManager.h"
#include "helpers/TestFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The live agent control, with every probe answer and every agent command noted.
class Recording final : public AgentControl {
public:
    explicit Recording(std::shared_ptr<AgentControl> live)
        : m_live(std::move(live)) {}

    QList<Agent::LaunchState> answers;
    QStringList commands;

    // The answer is noted before it is passed on, so the list is current when the model reacts.
    // The callback holds a bare this: the test keeps its own pointer to the recorder, made before
    // the model, so the recorder outlives it.
    void probeLaunchState(const QObject* context, Agent::LaunchStateCallback done) override {
        m_live->probeLaunchState(context, [this, done = std::move(done)](const Agent::LaunchState& state) {
            answers << state;
            done(state);
        });
    }
    std::optional<QString> launchAgentProgram() override { return m_live->launchAgentProgram(); }
    QString agentExecutable() override { return m_live->agentExecutable(); }
    std::optional<Agent::Config> readConfig() override { return m_live->readConfig(); }
    std::optional<QByteArray> readSupportFile(const QString& name) override {
        return m_live->readSupportFile(name);
    }
    QStringList logFiles() override { return m_live->logFiles(); }
    std::unique_ptr<FileWatch> watchSupportFiles(std::function<void()> changed) override {
        return m_live->watchSupportFiles(std::move(changed));
    }
    std::unique_ptr<FileWatch> watchJob(std::function<void()> changed) override {
        return m_live->watchJob(std::move(changed));
    }
    // Noted before it is started, so a command that fails counts too. Commands sent through stream
    // are not in this list.
    void run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) override {
        commands << arguments.join(QLatin1Char(' '));
        m_live->run(arguments, context, std::move(done));
    }
    std::shared_ptr<Agent::RunningCommand> stream(const QStringList& arguments, Agent::LineCallback onLine,
                                                  Agent::ExitCallback onExit,
                                                  Agent::StartFailureCallback onStartFailure) override {
        return m_live->stream(arguments, std::move(onLine), std::move(onExit), std::move(onStartFailure));
    }

private:
    std::shared_ptr<AgentControl> m_live;
};

} // namespace

// The application with its real services against a systemd user manager of the test's own that
// goes away for more than the 30 s a silent job runner is trusted: the window keeps the job as it
// knew it and heals nothing while the manager is away, and once it is back it reads everything
// anew, and the enabled agent is running again without being asked.
class TestManagerAway : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PrivateUserManager> m_manager;
    QString m_bundle = QStringLiteral(KIVU_BUNDLE);

    // Blocks until the program ends, for at most 60 s, and gives false on a timeout, a failed
    // start or an exit code other than 0.
    bool frontDoor(const QString& word) {
        QProcess process;
        process.start(m_bundle + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge"), {word});
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!PrivateUserManager::possible())
            QSKIP("needs root and the systemd user manager that scripts/test.sh starts");
        const QString home = m_dir.filePath(QStringLiteral("home"));
        // Nothing here creates this path, so the PC/SC library finds no daemon behind it, whether
        // it is used from the manager's services or from this process.
        const QString noPcscd = m_dir.filePath(QStringLiteral("no-pcscd.comm"));
        m_manager = std::make_unique<PrivateUserManager>(
            m_dir.filePath(QStringLiteral("manager")), home,
            QStringList{QStringLiteral("PCSCLITE_CSOCK_NAME=") + noPcscd,
                        QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS=500")});
        QVERIFY(m_manager->start());
        qputenv("HOME", QFile::encodeName(home));
        // If set, it would take the place of the .config directory under the temporary home.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("KIVU_SERVICE_MANAGER");
        qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(noPcscd));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_manager->busAddress().toUtf8());
        qputenv(Agent::labelVariable, "com.kivu.rfid-bridge.away");
        QVERIFY(frontDoor(QStringLiteral("ensure")));
        // Set up, so that the supervisor would act if it were let.
        QVERIFY(writeTestFile(Agent::supportDirectory() + QStringLiteral("/credentials.json"),
                              j("{'user_email':'ada@example.org'}")));
    }

    void cleanupTestCase() {
        // Null when initTestCase skipped before making a manager. Otherwise uninstall comes first,
        // because it has to reach a running manager.
        if (!m_manager)
            return;
        (void)frontDoor(QStringLiteral("uninstall"));
        m_manager.reset();
    }

    void awayForMoreThanThirtySecondsAndBack() {
        auto recording = std::make_shared<Recording>(Services::live(m_bundle).agent);
        Services services = Services::live(m_bundle);
        services.agent = recording;
        BridgeModel model(services);
        QVERIFY(
            QTest::qWaitFor([&] { return model.pid().has_value() && model.status().has_value(); }, 20000));
        const qint64 before = *model.pid();
        // No command so far: whatever turns up in the list later was sent after this point, with
        // the manager away or back again.
        QVERIFY(recording->commands.isEmpty());

        QVERIFY(m_manager->stop());
        QElapsedTimer away;
        away.start();
        // Answers from this index on belong to the time away; with 7 noted so far, the loop below
        // starts at index 7.
        const qsizetype answersBefore = recording->answers.size();
        QVERIFY(QTest::qWaitFor(
            [&] { return recording->answers.size() > answersBefore && recording->answers.last().runnerAway; },
            5000));
        qInfo("the window heard the manager was away after %lld ms", static_cast<long long>(away.elapsed()));

        // qWait keeps the event loop turning, so the probes go on during these 32 s, which take
        // the silence past 30 s.
        QTest::qWait(32000);
        for (qsizetype i = answersBefore; i < recording->answers.size(); ++i)
            QVERIFY2(recording->answers[i].runnerAway,
                     "a probe while the manager was away read something else");
        QVERIFY2(recording->commands.isEmpty(), qPrintable(recording->commands.join(QStringLiteral(", "))));
        QVERIFY(model.loaded());  // what was known stands
        QVERIFY(!model.status()); // but the bridge has not reported for over 30 s

        QVERIFY(m_manager->start());
        QElapsedTimer back;
        back.start();
        // The model keeps the old pid while the manager is away, so having one proves nothing;
        // only a different pid shows a new process.
        QVERIFY(
            QTest::qWaitFor([&] { return model.pid() && *model.pid() != before && model.status(); }, 10000));
        qInfo("the agent was back in the window %lld ms after the manager started",
              static_cast<long long>(back.elapsed()));
        QVERIFY2(recording->commands.isEmpty(), "the enabled agent came back without being asked");
    }
};

QTEST_GUILESS_MAIN(TestManagerAway)
#include "tst_manageraway.moc"
