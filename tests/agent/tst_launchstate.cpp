#include "agent/LaunchState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "helpers/TestFiles.h"

#include <plist/plist.h>

using Agent::LaunchState;

class TestLaunchState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString script(const QString& name, const QByteArray& body) {
        const QString path = m_dir.filePath(name);
        return writeTestFile(path, "#!/bin/sh\n" + body, true) ? path : QString();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        return writeTestFile(path, bytes) ? path : QString();
    }

private Q_SLOTS:
    void pidLines_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<qint64>>("pid");
        using P = std::optional<qint64>;
        QTest::newRow("indented by a tab") << QByteArray("gui/501/x = {\n\tpid = 4242\n}\n") << P(4242);
        QTest::newRow("trailing spaces") << QByteArray("   pid = 7   \n") << P(7);
        QTest::newRow("no pid line means loaded but not running") << QByteArray("state = waiting\n") << P();
        QTest::newRow("unparsable pid is skipped") << QByteArray("pid = abc\n") << P();
        QTest::newRow("first parsable line wins") << QByteArray("pid = x1\npid = 17\npid = 18\n") << P(17);
        QTest::newRow("no spaces is not a pid line") << QByteArray("pid=5\n") << P();
        QTest::newRow("two spaces is not a pid line") << QByteArray("pid  = 5\n") << P();
        QTest::newRow("other keys ending in pid do not count") << QByteArray("ppid = 5\n") << P();
        QTest::newRow("explicit plus sign") << QByteArray("pid = +12\n") << P(12);
        QTest::newRow("negative number parses") << QByteArray("pid = -3\n") << P(-3);
        QTest::newRow("a sign alone does not") << QByteArray("pid = -\n") << P();
        QTest::newRow("trailing text does not") << QByteArray("pid = 12 (running)\n") << P();
        QTest::newRow("largest 64-bit value")
            << QByteArray("pid = 9223372036854775807\n") << P(9223372036854775807LL);
        QTest::newRow("beyond 64 bits") << QByteArray("pid = 9223372036854775808\n") << P();
        QTest::newRow("non-ASCII digits do not count") << QByteArray("pid = \xd9\xa1\xd9\xa2\n") << P();
        QTest::newRow("invalid UTF-8 elsewhere does not hide the pid")
            << QByteArray("\xff\xfe\npid = 9\n") << P(9);
        QTest::newRow("empty output") << QByteArray() << P();
    }

    void pidLines() {
        QFETCH(QByteArray, output);
        QFETCH(std::optional<qint64>, pid);
        QCOMPARE(Agent::pidFromPrintOutput(output), pid);
    }

    void probeRunsTheTool_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<std::optional<qint64>>("pid");
        using P = std::optional<qint64>;
        QTest::newRow("running job") << QByteArray("echo \"$1 $2\" >&2; printf '\\tpid = 31\\n'\n") << true
                                     << P(31);
        QTest::newRow("loaded, not running") << QByteArray("echo 'state = not running'\n") << true << P();
        QTest::newRow("unknown service, whatever it prints")
            << QByteArray("echo 'pid = 5'; exit 113\n") << false << P();
        QTest::newRow("tool killed by a signal")
            << QByteArray("echo 'pid = 5'; kill -9 $$\n") << false << P();
        QTest::newRow("asks for the service target")
            << QByteArray("[ \"$1\" = print ] && [ \"$2\" = gui/42/label ] && echo 'pid = 1'\n") << true
            << P(1);
    }

    void probeRunsTheTool() {
        QFETCH(QByteArray, body);
        QFETCH(bool, loaded);
        QFETCH(std::optional<qint64>, pid);
        const QString tool = script(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')), body);
        QCOMPARE(Agent::launchStateFrom(tool, QStringLiteral("gui/42/label")), (LaunchState{loaded, pid}));
    }

    void missingToolIsNotLoaded() {
        QCOMPARE(Agent::launchStateFrom(m_dir.filePath(QStringLiteral("nothing")), QStringLiteral("gui/1/x")),
                 LaunchState{});
    }

    void hungToolIsCutOff() {
        const QString tool = script(QStringLiteral("hung"), "echo 'pid = 5'; exec sleep 600\n");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Agent::launchStateFrom(tool, QStringLiteral("gui/1/x"), 200),
                 (LaunchState{false, std::nullopt, true}));
        QVERIFY2(timer.elapsed() < 5000, "the probe must give up at its time limit");
    }

    void programFromPropertyList_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<std::optional<QString>>("program");
        using P = std::optional<QString>;
        const auto plist = [](const QByteArray& body) {
            return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + body +
                   "</plist>";
        };
        QTest::newRow("first element, unchanged")
            << plist("<dict><key>ProgramArguments</key><array><string>/A/../agent</string><string>run</"
                     "string></array></dict>")
            << P(QStringLiteral("/A/../agent"));
        QTest::newRow("empty array") << plist("<dict><key>ProgramArguments</key><array/></dict>") << P();
        QTest::newRow("missing key") << plist("<dict><key>Label</key><string>x</string></dict>") << P();
        QTest::newRow("number among the arguments")
            << plist("<dict><key>ProgramArguments</key><array><string>/A</string><integer>1</integer></"
                     "array></dict>")
            << P();
        QTest::newRow("arguments not an array")
            << plist("<dict><key>ProgramArguments</key><string>/A</string></dict>") << P();
        QTest::newRow("top level not a dictionary") << plist("<array><string>/A</string></array>") << P();
        QTest::newRow("damaged file") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Prog") << P();
        QTest::newRow("empty file") << QByteArray() << P();
    }

    void programFromPropertyList() {
        QFETCH(QByteArray, xml);
        QFETCH(std::optional<QString>, program);
        QCOMPARE(Agent::launchAgentProgramIn(writeFile(QStringLiteral("job.plist"), xml)), program);
    }

    void programFromBinaryPropertyList() {
        plist_t root = plist_new_dict();
        plist_t arguments = plist_new_array();
        plist_array_append_item(arguments, plist_new_string("/B/Kivu RFID Bridge Agent"));
        plist_array_append_item(arguments, plist_new_string("run"));
        plist_dict_set_item(root, "ProgramArguments", arguments);
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        plist_free(root);
        const QString path = writeFile(QStringLiteral("binary.plist"), QByteArray(bytes, length));
        free(bytes);
        QCOMPARE(Agent::launchAgentProgramIn(path),
                 std::optional<QString>(QStringLiteral("/B/Kivu RFID Bridge Agent")));
    }

    void missingPropertyList() {
        QCOMPARE(Agent::launchAgentProgramIn(m_dir.filePath(QStringLiteral("none.plist"))),
                 std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestLaunchState)
#include "tst_launchstate.moc"
