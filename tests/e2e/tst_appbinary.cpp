#include "E2eHome.h"
#include "agent/Locations.h"

#include <QProcess>
#include <QTest>

// The built application itself, started as a user would: it installs the agent's job once an
// account exists, and a second start hands over to the first and ends.
class TestAppBinary : public QObject {
    Q_OBJECT

    E2eHome m_home;

    [[nodiscard]] QString app() const {
        return m_home.bundle() + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
    }

private Q_SLOTS:
    void startsSupervisesAndStaysSingle() {
        QVERIFY(m_home.valid());
        m_home.write(QStringLiteral("credentials.json"), "{\"user_email\":\"ada@example.org\"}");
        QProcess first;
        first.start(app(), {});
        QVERIFY(first.waitForStarted());
        QVERIFY2(QTest::qWaitFor([this] { return m_home.jobPid().has_value(); }, 20000),
                 "the first refresh runs ensure, which loads and starts the job");
        QVERIFY(QTest::qWaitFor(
            [this] { return m_home.read(QStringLiteral("status.json")).contains("\"pid\""); }, 20000));

        QProcess second;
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
