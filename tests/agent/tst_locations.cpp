/*
 * Checks the paths that the Agent functions derive from the label variable, from HOME and from the
 * executable's place in a bundle. The label rows each need a process of their own, so
 * locationsIn() starts this binary again and main() answers with four paths, one per line, before
 * any test code runs. The parent splits that output into a list and compares it with the row's
 * expected list. The bundle and home folder cases pass their input as arguments and so run
 * directly in the test process.
 */
#include "agent/Locations.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

// Label resolution happens once per process, so the environment cases run this test binary again
// as a child with "--print-locations" and the environment under test.
class TestLocations : public QObject {
    Q_OBJECT

private:
    // An empty list means that the child did not start or did not finish within ten seconds. Each
    // row expects four paths, so the comparison then fails instead of passing by accident.
    static QStringList locationsIn(const QProcessEnvironment& environment) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-locations")});
        if (!child.waitForFinished(10000))
            return {};
        // Skipping empty parts drops the piece after the last newline. A path printed as empty
        // would be dropped as well and leave the list short.
        return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void labelIsResolvedOnceEvenFromManyThreads() {
        // The variable has to be set before anything in this process asks for the label. Test
        // functions run in the order they are declared, so this one has to stay first.
        qputenv(Agent::labelVariable, "org.example.first");
        QList<QThread*> threads;
        // The list has its full size before the threads start, so no write makes it grow and each
        // thread fills an element of its own.
        QStringList seen(8);
        for (int i = 0; i < 8; ++i)
            threads.append(QThread::create([&seen, i] { seen[i] = Agent::label(); }));
        for (QThread* t : threads)
            t->start();
        // Waiting comes before the delete because a QThread must not be destroyed while it runs,
        // and before the reads below so that the writes are finished.
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        for (const QString& label : seen)
            QCOMPARE(label, QStringLiteral("org.example.first"));

        qputenv(Agent::labelVariable, "org.example.second");
        QCOMPARE(Agent::label(), QStringLiteral("org.example.first"));
        qunsetenv(Agent::labelVariable);
        QCOMPARE(Agent::label(), QStringLiteral("org.example.first"));
    }

    void locationsFollowLabel_data() {
        QTest::addColumn<QByteArray>("labelVariable"); // "<unset>" leaves it out
        QTest::addColumn<QStringList>("expected");     // support, plist, error log, output log

        const QString d = QString::fromLatin1(Agent::defaultLabel);
        QTest::newRow("unset gives the default label and product log names")
            << QByteArray("<unset>")
            << QStringList{QStringLiteral("/h/Library/Application Support/") + d,
                           QStringLiteral("/h/Library/LaunchAgents/") + d + QStringLiteral(".plist"),
                           QStringLiteral("/h/Library/Logs/kivu-rfid-bridge.err.log"),
                           QStringLiteral("/h/Library/Logs/kivu-rfid-bridge.log")};
        // The log names depend on the label's value, not on whether the variable is set, so this
        // row expects the same four paths as the one above.
        QTest::newRow("the default label set explicitly keeps the product log names")
            << d.toUtf8()
            << QStringList{QStringLiteral("/h/Library/Application Support/") + d,
                           QStringLiteral("/h/Library/LaunchAgents/") + d + QStringLiteral(".plist"),
                           QStringLiteral("/h/Library/Logs/kivu-rfid-bridge.err.log"),
                           QStringLiteral("/h/Library/Logs/kivu-rfid-bridge.log")};
        QTest::newRow("another label names the plist and the logs")
            << QByteArray("org.example.door 2")
            << QStringList{QStringLiteral("/h/Library/Application Support/org.example.door 2"),
                           QStringLiteral("/h/Library/LaunchAgents/org.example.door 2.plist"),
                           QStringLiteral("/h/Library/Logs/org.example.door 2.err.log"),
                           QStringLiteral("/h/Library/Logs/org.example.door 2.log")};
        // The default does not step in here, so only the suffixes remain as file names, such as
        // ".plist". An empty HOME is treated the other way round, see homeFolder_data().
        QTest::newRow("an empty label counts as set")
            << QByteArray("")
            << QStringList{QStringLiteral("/h/Library/Application Support/"),
                           QStringLiteral("/h/Library/LaunchAgents/.plist"),
                           QStringLiteral("/h/Library/Logs/.err.log"),
                           QStringLiteral("/h/Library/Logs/.log")};
    }

    void locationsFollowLabel() {
        QFETCH(QByteArray, labelVariable);
        QFETCH(QStringList, expected);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed HOME makes the expected paths the same for whoever runs the tests. The label
        // variable is removed first so that an inherited value cannot reach the "<unset>" row.
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/h"));
        environment.remove(QString::fromLatin1(Agent::labelVariable));
        if (labelVariable != "<unset>")
            environment.insert(QString::fromLatin1(Agent::labelVariable), QString::fromUtf8(labelVariable));
        QCOMPARE(locationsIn(environment), expected);
    }

    void agentExecutableSitsInsideTheBundle_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("agent");
        QTest::newRow("bundle with spaces")
            << QStringLiteral("/Applications/Kivu RFID Bridge.app/Contents/MacOS/Kivu RFID Bridge")
            << QStringLiteral(
                   "/Applications/Kivu RFID Bridge.app/Contents/Helpers/Kivu RFID Bridge Agent.app/"
                   "Contents/MacOS/Kivu RFID Bridge Agent");
        // Only the outer folder's name changes with the copy; the helper bundle inside keeps its
        // own name.
        QTest::newRow("moved copy follows the bundle")
            << QStringLiteral("/Users/a/Applications/Copy.app/Contents/MacOS/Kivu RFID Bridge")
            << QStringLiteral("/Users/a/Applications/Copy.app/Contents/Helpers/Kivu RFID Bridge Agent.app/"
                              "Contents/MacOS/Kivu RFID Bridge Agent");
    }

    void agentExecutableSitsInsideTheBundle() {
        QFETCH(QString, executable);
        QFETCH(QString, agent);
        QCOMPARE(Agent::agentExecutableIn(Agent::bundleOfExecutable(executable)), agent);
    }

    void homeFolder_data() {
        QTest::addColumn<QByteArray>("home");  // "<unset>" for no HOME at all
        QTest::addColumn<QString>("expected"); // "<passwd>" for the user database's entry
        QTest::newRow("set") << QByteArray("/home/ada") << QStringLiteral("/home/ada");
        QTest::newRow("empty counts as unset") << QByteArray("") << QStringLiteral("<passwd>");
        QTest::newRow("unset") << QByteArray("<unset>") << QStringLiteral("<passwd>");
    }

    void homeFolder() {
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        const passwd* entry = getpwuid(getuid());
        QVERIFY(entry && entry->pw_dir && *entry->pw_dir);
        // The entry lies in storage that a later getpwuid() may overwrite, so the folder is copied
        // out before homeDirectoryFor() is called.
        if (expected == QLatin1String("<passwd>"))
            expected = QFile::decodeName(entry->pw_dir);
        QCOMPARE(Agent::homeDirectoryFor(home == "<unset>" ? nullptr : home.constData()), expected);
        QVERIFY(!Agent::homeDirectoryFor("").startsWith(QStringLiteral("/Library")));
    }

    // main() prints entries 0 and 1 of this list, which covers it only while there are exactly
    // two.
    void logFilesAreAlwaysTwo() { QCOMPARE(Agent::logFiles().size(), 2); }
};

int main(int argc, char** argv) {
    // QTest does not know this switch, so it is handled before qExec() sees the arguments.
    if (argc == 2 && qstrcmp(argv[1], "--print-locations") == 0) {
        // The order printed here is the order of the "expected" column: support, plist, error log,
        // output log.
        const QStringList logs = Agent::logFiles();
        std::printf("%s\n%s\n%s\n%s\n", qPrintable(Agent::supportDirectory()),
                    qPrintable(Agent::launchAgentPlist()), qPrintable(logs.value(0)),
                    qPrintable(logs.value(1)));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestLocations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locations.moc"
