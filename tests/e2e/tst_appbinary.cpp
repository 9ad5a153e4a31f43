#include "E2eHome.h"
#include "agent/LaunchState.h"
#include "agent/Locations.h"
#include "helpers/PrivateBus.h"
#include "ui/app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The built application itself, started as a user would: it installs the agent's job once an
// account exists, and a second start hands over to the first and ends.
class TestAppBinary : public QObject {
    Q_OBJECT

    E2eHome m_home;
    PrivateBus m_bus;

    [[nodiscard]] QString app() const {
        return m_home.bundle() + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
    }

    [[nodiscard]] static QByteArray mapsOf(qint64 pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

private Q_SLOTS:
    void startsSupervisesAndStaysSingle_data() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("on a session bus of the test's own") << true;
        QTest::newRow("with no session bus") << false;
    }

    void startsSupervisesAndStaysSingle() {
        QFETCH(bool, bus);
        QVERIFY(m_home.valid());
        QVERIFY2(!m_bus.address().isEmpty(), "no private session bus");
        m_home.write(QStringLiteral("credentials.json"), "{\"user_email\":\"ada@example.org\"}");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           bus ? m_bus.address() : PrivateBus::nowhere());
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(app(), {});
        QVERIFY(first.waitForStarted());
        const SingleInstance::Place place = SingleInstance::defaultPlace();
        QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("test"));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return bus ? connection.interface()->isServiceRegistered(place.busName).value()
                                    : QFileInfo::exists(place.socketName);
                     },
                     20000),
                 "the first copy takes the place");
        QVERIFY2(QTest::qWaitFor([this] { return m_home.jobPid().has_value(); }, 20000),
                 "the first refresh runs ensure, which loads and starts the job");
        QVERIFY(QTest::qWaitFor(
            [this] { return m_home.read(QStringLiteral("status.json")).contains("\"pid\""); }, 20000));
        // The socket and the plug-in that serves it are for a session without a bus only; neither
        // needs Qt Network.
        const QByteArray maps = mapsOf(first.processId());
        QCOMPARE(maps.contains("libkivu-single-instance-socket"), !bus);
        QVERIFY(!maps.contains("libQt6Network"));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(app(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        if (!first.waitForFinished(5000)) {
            first.kill();
            first.waitForFinished();
        }
        QVERIFY2(m_home.jobPid().has_value(), "the agent runs on after the application has quit");
    }

    // The program the agent's "ensure" writes into the job's property list must be, byte for
    // byte, the path the application compares it with; any difference makes the supervisor run
    // "ensure" every 20 s for ever.
    void agentPathAgreesWithTheApplication_data() {
        QTest::addColumn<QString>("folder"); // where the copy lives
        QTest::addColumn<QString>("via");    // how it is started: a link to that folder, or empty
        QTest::newRow("folder with spaces") << QStringLiteral("Door PC Apps") << QString();
        QTest::newRow("reached through a symlinked folder")
            << QStringLiteral("real apps") << QStringLiteral("apps");
    }

    void agentPathAgreesWithTheApplication() {
        QFETCH(QString, folder);
        QFETCH(QString, via);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString copy = dir.filePath(folder + QStringLiteral("/Kivu RFID Bridge.app"));
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_home.bundle(), copy});
        QVERIFY(cp.waitForFinished(60000) && cp.exitCode() == 0);
        QString started = copy;
        if (!via.isEmpty()) {
            QVERIFY(QFile::link(dir.filePath(folder), dir.filePath(via)));
            started = dir.filePath(via + QStringLiteral("/Kivu RFID Bridge.app"));
        }
        QProcess ensure;
        ensure.start(started + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge"),
                     {QStringLiteral("ensure")});
        QVERIFY(ensure.waitForFinished(60000));
        QCOMPARE(ensure.exitCode(), 0);

        // What the application computes for itself: from its own resolved executable path.
        const QString executable =
            QFileInfo(started + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge")).canonicalFilePath();
        const QString expected = Agent::agentExecutableIn(Agent::bundleOfExecutable(executable));
        const auto program = Agent::launchAgentProgramIn(Agent::launchAgentPlist());
        QCOMPARE(program, std::optional<QString>(expected));
        QCOMPARE(program->toUtf8(), expected.toUtf8());

        QProcess bootout;
        bootout.start(copy + QStringLiteral("/Contents/Helpers/launchctl"),
                      {QStringLiteral("bootout"), Agent::serviceTarget()});
        QVERIFY(bootout.waitForFinished(20000));
    }

    void frontDoorForwardsToTheBundledAgent() {
        QProcess version;
        version.start(app(), {QStringLiteral("version")});
        QVERIFY(version.waitForFinished(10000));
        QCOMPARE(version.exitCode(), 0);
        QVERIFY(!version.readAllStandardOutput().trimmed().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppBinary)
#include "tst_appbinary.moc"
