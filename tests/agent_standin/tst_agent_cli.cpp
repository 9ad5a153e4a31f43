/*
 * Runs the agent as a child process and checks its exit status, its standard output and its
 * standard error. Each test builds its own AgentSandbox, sets up environment variables and support
 * files first where it needs them, then calls run() and inspects the Result. Several tests point
 * KIVU_LAUNCHCTL at /bin/true, /bin/false or a path that does not exist, so that the outcome does
 * not depend on the machine's own launchctl.
 */
#include "AgentHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The command line as a person or a script meets it: words, exit statuses and where text goes.
class TestAgentCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs exitStatusAndOutput() once for each row here, matching the two by the _data
    // suffix. An empty stdoutHas or stderrHas sets no demand on that stream's text, because
    // contains() is true for an empty string.
    void exitStatusAndOutput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        const QString usage = QStringLiteral("Usage:");
        // A missing or unknown command word ends with 64, whereas a known command given bad
        // arguments ends with 2, as the rows for status, run and config-set show.
        QTest::newRow("no command word: usage, 64") << QStringList{} << 64 << QString() << usage;
        QTest::newRow("unknown word: named, usage, 64")
            << QStringList{QStringLiteral("start")} << 64 << QString()
            << QStringLiteral("Unknown command \"start\"");
        QTest::newRow("words are case-sensitive")
            << QStringList{QStringLiteral("Version")} << 64 << QString() << usage;
        // KIVU_AGENT_VERSION has to be a string literal macro, since the compiler joins it to the
        // text before it.
        QTest::newRow("version prints the version")
            << QStringList{QStringLiteral("version")} << 0
            << QStringLiteral("Kivu RFID Bridge Agent " KIVU_AGENT_VERSION) << QString();
        QTest::newRow("status without anything installed")
            << QStringList{QStringLiteral("status")} << 0 << QStringLiteral("Job:      not loaded")
            << QString();
        QTest::newRow("status refuses unknown options")
            << QStringList{QStringLiteral("status"), QStringLiteral("--verbose")} << 2 << QString()
            << QStringLiteral("Usage: status");
        QTest::newRow("signout when nobody is signed in")
            << QStringList{QStringLiteral("signout")} << 0 << QStringLiteral("Already signed out.")
            << QString();
        QTest::newRow("run refuses arguments") << QStringList{QStringLiteral("run"), QStringLiteral("now")}
                                               << 2 << QString() << QStringLiteral("run takes no arguments.");
        QTest::newRow("config-set needs exactly one assignment")
            << QStringList{QStringLiteral("config-set")} << 2 << QString()
            << QStringLiteral("Usage: config-set");
    }

    void exitStatusAndOutput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        AgentSandbox sandbox;
        const auto result = sandbox.run(arguments);
        // Checked first, because an exit code means nothing for a process that crashed.
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(result.out).contains(stdoutHas), result.out.constData());
        QVERIFY2(QString::fromUtf8(result.err).contains(stderrHas), result.err.constData());
        // A successful command that expects no message must leave standard error empty; failing
        // rows skip this, since they print there.
        if (stderrHas.isEmpty() && exitCode == 0)
            QVERIFY2(result.err.isEmpty(), result.err.constData());
    }

    void usageListsEveryCommandWord() {
        AgentSandbox sandbox;
        const QString usage = QString::fromUtf8(sandbox.run({}).err);
        // The pattern wants the word at the start of a line, after two spaces and before another,
        // so "run" can't be satisfied by the same letters inside a sentence.
        for (const char* word : {"run", "ensure", "restart", "signin", "signout", "check-update",
                                 "config-set", "status", "install", "uninstall", "version", "selftest"})
            QVERIFY2(usage.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(word))), word);
    }

    // Without pcscd and without a launchctl, two of the three checks fail, each on its own line.
    void selftestReportsEachCheck() {
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"),
                       sandbox.home() + QStringLiteral("/no-such-launchctl"));
        const auto result = sandbox.run({QStringLiteral("selftest")});
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QLatin1String("ok    the support folder")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QLatin1String("FAIL  the smart-card service")), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QLatin1String("FAIL  launchctl is missing")), qPrintable(lines[2]));
    }

    void selftestPassesTheChecksItCan() {
        AgentSandbox sandbox;
        // Only the launchctl line is examined: the smart-card check still fails in the sandbox, so
        // the exit status says nothing here.
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/true"));
        const QString lines = QString::fromUtf8(sandbox.run({QStringLiteral("selftest")}).out);
        QVERIFY2(lines.contains(QLatin1String("ok    launchctl is at /bin/true")), qPrintable(lines));
    }

    // The JSON form is one object carrying what status.json said plus the job's state.
    void statusJsonCarriesTheStatusFile() {
        AgentSandbox sandbox;
        // /bin/false ends with a failure whatever its arguments, so the job is reported as not
        // loaded.
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        // updated_at 1.5 is a second and a half after the start of 1970, far too old for the
        // status to count as fresh.
        QVERIFY(
            sandbox.writeSupportFile(QStringLiteral("status.json"),
                                     R"({"pid": 77, "updated_at": 1.5, "auth": "ok", "readers": ["R1"]})"));
        const auto result = sandbox.run({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        const auto objects = jsonLines(result.out);
        QCOMPARE(objects.size(), 1);
        const QJsonObject status = objects.front();
        QCOMPARE(status.value(QLatin1String("pid")).toInteger(), 77);
        QCOMPARE(status.value(QLatin1String("readers")).toArray().first().toString(), QStringLiteral("R1"));
        // toBool(true) makes a missing or non-boolean value read as true, so the comparison passes
        // only when the key is there and is false.
        QCOMPARE(status.value(QLatin1String("job")).toObject().value(QLatin1String("loaded")).toBool(true),
                 false);
        QCOMPARE(status.value(QLatin1String("fresh")).toBool(true), false);
    }

    // The summary's Events line says what taps check in to, and never a bare "one event: ".
    void statusSaysWhatTapsCheckInTo_data() {
        QTest::addColumn<QByteArray>("statusFile");
        QTest::addColumn<QString>("line");
        QTest::newRow("one event, named") << QByteArray(R"({"mode": "event", "event": "Spring Gala"})")
                                          << QStringLiteral("Events:   one event: Spring Gala");
        QTest::newRow("event mode without an event")
            << QByteArray(R"({"mode": "event"})")
            << QStringLiteral("Events:   one event, but none is chosen: taps check no one in");
        QTest::newRow("event mode with an empty event")
            << QByteArray(R"({"mode": "event", "event": ""})")
            << QStringLiteral("Events:   one event, but none is chosen: taps check no one in");
        // With mode event and no event name, the two rows above expect the "none is chosen" text;
        // a schedule_error takes precedence over it.
        QTest::newRow("what the bridge reports when no event is chosen")
            << QByteArray(R"({"mode": "event", "schedule_error": "No event is chosen."})")
            << QStringLiteral("Events:   can't load events: No event is chosen.");
    }

    void statusSaysWhatTapsCheckInTo() {
        QFETCH(QByteArray, statusFile);
        QFETCH(QString, line);
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("status.json"), statusFile));
        const auto result = sandbox.run({QStringLiteral("status")});
        QCOMPARE(result.exitCode, 0);
        // Splitting and comparing whole lines makes extra text after the expected words a failure,
        // which a substring search would miss.
        const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
        QVERIFY2(lines.contains(line), result.out.constData());
    }

    // A damaged status file must not break the summary.
    void statusSurvivesDamagedFiles_data() {
        QTest::addColumn<QByteArray>("statusFile");
        QTest::addColumn<QByteArray>("credentialsFile");
        QTest::newRow("truncated JSON") << QByteArray(R"({"pid": 4)") << QByteArray(R"({"user_email": )");
        QTest::newRow("wrong types") << QByteArray(R"({"pid": "4", "now": [{}]})") << QByteArray(R"([1, 2])");
        // The lengths are given because both literals hold a zero byte, at which the one-argument
        // constructor would stop.
        QTest::newRow("binary noise") << QByteArray("\xff\xfe\x00\x01", 4) << QByteArray("\x00", 1);
    }

    void statusSurvivesDamagedFiles() {
        QFETCH(QByteArray, statusFile);
        QFETCH(QByteArray, credentialsFile);
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("status.json"), statusFile));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), credentialsFile));
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("status")},
              QStringList{QStringLiteral("status"), QStringLiteral("--json")}}) {
            const auto result = sandbox.run(arguments);
            QVERIFY(!result.crashed);
            QCOMPARE(result.exitCode, 0);
        }
        // Credentials that can't be parsed, or that are an array instead of an object, count as no
        // account.
        QVERIFY(QString::fromUtf8(sandbox.run({QStringLiteral("status")}).out)
                    .contains(QLatin1String("not signed in")));
    }
};

// The class is defined in a source file, so the moc output is included after it; the guiless main
// creates a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestAgentCli)
#include "tst_agent_cli.moc"
