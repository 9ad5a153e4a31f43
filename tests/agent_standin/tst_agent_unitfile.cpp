/*
 * Compares the text that SystemdUnitFile builds for a job with the text expected. Each test starts
 * from one shared sample job and changes only the fields it is about. It then checks the whole
 * text, a single line of it, or that there is no text at all. service() returns an optional, so
 * its result is checked before it is dereferenced, while timer() returns its bytes directly.
 */
#include "jobs/SystemdUnitFile.h"

#include <QTest>

// The agent's unit files as the systemd user manager reads them.
class TestAgentUnitFile : public QObject {
    Q_OBJECT

    static Jobs::Job job() {
        // The values are given by position, so their order must follow the order Job expects.
        return {
            QStringLiteral("com.kivu.rfid-bridge"),
            QStringLiteral("/home/ada/Apps/100% $HOME/Kivu RFID Bridge.app/Contents/Helpers/Kivu RFID Bridge "
                           "Agent.app/Contents/MacOS/Kivu RFID Bridge Agent"),
            QStringLiteral("/home/ada/Library/Logs/kivu-rfid-bridge.log"),
            QStringLiteral("/home/ada/Library/Logs/kivu-rfid-bridge.err.log"), std::nullopt};
    }

private Q_SLOTS:
    void theService() {
        const auto text = SystemdUnitFile::service(job());
        QVERIFY(text);
        // The percent sign comes out doubled, because systemd reads a single one as the start of a
        // specifier: "100% $HOME" becomes "100%% $HOME". The quotes keep the path, with its
        // spaces, one word. This job has no label override, so no Environment line may appear.
        QCOMPARE(QString::fromUtf8(*text),
                 QStringLiteral(
                     "# Written by Kivu RFID Bridge Agent (\"ensure\"); removed by its \"uninstall\".\n"
                     "[Unit]\n"
                     "Description=Kivu RFID Bridge Agent\n"
                     "Wants=com.kivu.rfid-bridge.timer\n"
                     "StartLimitIntervalSec=10s\n"
                     "StartLimitBurst=1\n"
                     "\n[Service]\n"
                     "Type=exec\n"
                     "ExecStart=\"/home/ada/Apps/100%% $HOME/Kivu RFID Bridge.app/Contents/Helpers/Kivu RFID "
                     "Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent\" run\n"
                     "Restart=always\n"
                     "RestartSec=2s\n"
                     "TimeoutStopSec=10s\n"
                     "StandardOutput=append:/home/ada/Library/Logs/kivu-rfid-bridge.log\n"
                     "StandardError=append:/home/ada/Library/Logs/kivu-rfid-bridge.err.log\n"
                     "\n[Install]\n"
                     "WantedBy=default.target\n"));
    }

    // The timer names no unit of its own, so systemd starts the service of the same name, ten
    // seconds after that service last went inactive. AccuracySec matters because the default would
    // let the start slip by up to a minute.
    void theTimer() {
        QCOMPARE(
            QString::fromUtf8(SystemdUnitFile::timer(job())),
            QStringLiteral("# Written by Kivu RFID Bridge Agent (\"ensure\"); removed by its \"uninstall\".\n"
                           "[Unit]\n"
                           "Description=Kivu RFID Bridge Agent, started again after a crash loop\n"
                           "PartOf=com.kivu.rfid-bridge.service\n"
                           "\n[Timer]\n"
                           "OnUnitInactiveSec=10s\n"
                           "AccuracySec=1s\n"));
    }

    // The label the application was given reaches the unit's agent.
    void aLabelOverrideIsPassedOn() {
        Jobs::Job overridden = job();
        overridden.labelOverride = QStringLiteral("com.kivu.door-2");
        const auto text = SystemdUnitFile::service(overridden);
        QVERIFY(text);
        // The line breaks on both sides make sure that the assignment stands on a line of its own.
        QVERIFY(text->contains("\nEnvironment=\"KIVU_RFID_LABEL=com.kivu.door-2\"\n"));
    }

    void whatNoUnitCanHold_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("log");
        QTest::newRow("a quote in the program's path")
            << QStringLiteral("/Apps/\"x\"/agent") << QStringLiteral("/l");
        QTest::newRow("a backslash in it") << QStringLiteral("/Apps/a\\b/agent") << QStringLiteral("/l");
        // Written out as it is, this path would end its line early and turn the rest into a
        // directive of its own.
        QTest::newRow("a line break in a log's path")
            << QStringLiteral("/Apps/agent") << QStringLiteral("/l\nExecStartPre=/x");
    }

    void whatNoUnitCanHold() {
        QFETCH(QString, program);
        QFETCH(QString, log);
        Jobs::Job bad = job();
        bad.program = program;
        bad.outputLog = log;
        // The expected value is an empty optional, so a text with the offending character dropped
        // or escaped would fail too.
        QCOMPARE(SystemdUnitFile::service(bad), std::optional<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestAgentUnitFile)
#include "tst_agent_unitfile.moc"
