/*
 * Builds a throwaway bundle once, with copies of the built application executable and window
 * library, then starts that copy as a child process and checks its exit status and output. Before
 * each test function and each data row, init() writes a fresh shell script at the agent's path; it
 * prints its own path and arguments and exits with 7, so a status of 7 shows that the script was
 * reached. Tests may therefore delete or spoil the script freely, but must put the window library
 * back themselves. The membership test starts no process and calls Entry::isAgentCommand directly.
 */
#include "agent/Locations.h"
#include "entry/Forwarding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// Runs a copy of the real application executable inside a throwaway bundle, with a small script
// standing where the agent belongs.
class TestForwarding : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Only the test with the non-UTF-8 folder hands this to the child; runApp() passes on the
    // caller's environment unless it is given another.
    QTemporaryDir m_runtime; // the window's runtime folder, private to this user as it must be
    QString m_bundle;
    QString m_app;
    QString m_agent;

    // Real exit codes are never negative, so the two markers cannot be mistaken for one: -2 means
    // the program did not start or did not finish in time, -3 that it crashed.
    struct Outcome {
        int status = -2;
        QByteArray out;
        QByteArray err;
    };

    // On a timeout the default Outcome comes back with status -2 and empty output, and the
    // QProcess destructor kills the child, so no process is left behind for the next test.
    Outcome runApp(const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(m_app, arguments);
        if (!process.waitForFinished(10000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Builds on m_bundle, so it is valid only once initTestCase() has set that.
    [[nodiscard]] QString windowLibrary() const {
        return m_bundle + QLatin1Char('/') + QStringLiteral(KIVU_WINDOW_LIBRARY_IN_BUNDLE);
    }

private Q_SLOTS:
    void initTestCase() {
        m_bundle = m_dir.filePath(QStringLiteral("Test Bridge.app"));
        QVERIFY(QDir().mkpath(m_bundle + QStringLiteral("/Contents/MacOS")));
        m_app = m_bundle + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
        // QFile::copy carries the permissions over, so the copy is executable without a further
        // step, but it creates no folders: each target folder has to be made first.
        QVERIFY(QFile::copy(QStringLiteral(KIVU_APP_EXECUTABLE), m_app));
        QVERIFY(QDir().mkpath(QFileInfo(windowLibrary()).path()));
        QVERIFY(QFile::copy(QStringLiteral(KIVU_WINDOW_LIBRARY), windowLibrary()));
        m_agent = Agent::agentExecutableIn(m_bundle);
        QVERIFY(QDir().mkpath(QFileInfo(m_agent).path()));
    }

    void init() {
        // The result is ignored because the file may be missing, either on the first run or after
        // a test that removed it. Removing it also drops the permissions an earlier test set.
        QFile::remove(m_agent);
        QFile script(m_agent);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Prints its vector and keeps a status the test can recognise.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\nexit 7\n");
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        script.close();
        // A newly created file has no execute permission, so without this every forwarding test
        // would fail to start the agent.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void everyCommandWordIsForwardedUnchanged_data() {
        QTest::addColumn<QStringList>("arguments");
        for (const char* word : {"run", "ensure", "restart", "signin", "signout", "check-update",
                                 "config-set", "status", "install", "uninstall", "version", "selftest"})
            QTest::newRow(word) << QStringList{QString::fromLatin1(word)};
        QTest::newRow("status --json") << QStringList{QStringLiteral("status"), QStringLiteral("--json")};
        // The value holds a space and a second equals sign; if the arguments were joined and split
        // again, "a b=c" would arrive as two lines instead of one.
        QTest::newRow("config-set keeps its argument whole")
            << QStringList{QStringLiteral("config-set"), QStringLiteral("KIVU_ACCESS_TOKEN=a b=c")};
        // An empty argument must survive as an empty line of its own: the script prints "run",
        // then nothing, then the non-ASCII text. Were it dropped, the output would be one line
        // short.
        QTest::newRow("empty and non-ASCII arguments")
            << QStringList{QStringLiteral("run"), QString(), QStringLiteral("Café · ☕")};
    }

    void everyCommandWordIsForwardedUnchanged() {
        QFETCH(QStringList, arguments);
        const Outcome outcome = runApp(arguments);
        QCOMPARE(outcome.status, 7);
        // The script's $0 is the path it was started by, so the first line checks which file was
        // run and the rest check the arguments. For "status --json" the whole output is the
        // agent's path, "status" and "--json", each ended by a newline.
        QCOMPARE(QString::fromUtf8(outcome.out),
                 (QStringList{m_agent} + arguments).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QCOMPARE(outcome.err, QByteArray());
    }

    void missingAgentIsReported() {
        QVERIFY(QFile::remove(m_agent));
        const Outcome outcome = runApp({QStringLiteral("version")});
        // Status 1 comes from the application itself, as the script could only have given 7.
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.err, QByteArray("Couldn't start the agent: No such file or directory\n"));
    }

    void agentThatIsNotExecutable() {
        // With no execute bit left at all, the kernel refuses to run the file even for root, so
        // the result does not depend on who runs the test.
        QVERIFY(QFile::setPermissions(m_agent, QFile::ReadOwner | QFile::WriteOwner));
        const Outcome outcome = runApp({QStringLiteral("status")});
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.err, QByteArray("Couldn't start the agent: Permission denied\n"));
    }

    void forwardingMapsNoQtLibrary() {
        // The dynamic loader names every library it maps; the agent here is a shell script, so
        // any Qt library in the list was mapped by the front door itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The setting makes glibc's loader write its trace to standard error, which is why this
        // test, unlike the plain forwarding one, expects text there.
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        const Outcome outcome = runApp({QStringLiteral("version")}, environment);
        QCOMPARE(outcome.status, 7);
        // This comes before the search for Qt, since an empty trace would otherwise pass as proof
        // that no Qt library was mapped.
        QVERIFY2(outcome.err.contains("libc.so"), "the loader did not report what it mapped");
        QVERIFY2(!outcome.err.contains("libQt"), outcome.err.constData());
    }

    void aBundleWithoutTheWindowLibrary() {
        // Forwarding needs nothing of the window; the window path says what is missing.
        QVERIFY(QFile::rename(windowLibrary(), windowLibrary() + QStringLiteral(".away")));
        // Both runs are stored and the library is renamed back before anything is compared. A
        // failed QCOMPARE returns at once, and init() restores only the agent, so an earlier
        // comparison could leave later tests without the library.
        const Outcome forwarded = runApp({QStringLiteral("status")});
        const Outcome window = runApp({QStringLiteral("--render-previews")});
        QVERIFY(QFile::rename(windowLibrary() + QStringLiteral(".away"), windowLibrary()));
        QCOMPARE(forwarded.status, 7);
        QCOMPARE(window.status, 1);
        // The text after the first colon is the dynamic loader's own message, which begins with
        // the full path it was asked for.
        QCOMPARE(window.err, "Couldn't open the window: " + QFile::encodeName(windowLibrary()) +
                                 ": cannot open shared object file: No such file or directory\n");
    }

    void previewsRenderIntoTheNamedFolder_data() {
        QTest::addColumn<QString>("folder");
        // Neither "out" nor "out/new" exists in the new working folder, so the program has to
        // create both levels.
        QTest::newRow("relative folder, extra arguments ignored") << QStringLiteral("out/new");
        // Named like options of the toolkit's own, which must never see them as options.
        QTest::newRow("folder named like a toolkit option") << QStringLiteral("-reverse");
        // As a toolkit option, "-style" would also swallow the argument after it, whereas
        // "-reverse" stands alone; the two rows cover both ways of losing the folder name.
        QTest::newRow("folder named like a toolkit option with a value") << QStringLiteral("-style");
    }

    void previewsRenderIntoTheNamedFolder() {
        QFETCH(QString, folder);
        QTemporaryDir work;
        QProcess process;
        // The folder argument is relative and resolves against this directory: "out/new" must give
        // files in work/out/new, printed as absolute paths.
        process.setWorkingDirectory(work.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the preview path needs no display of its own
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(m_app, {QStringLiteral("--render-previews"), folder, QStringLiteral("ignored")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList printed =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), 10);
        // The first and last names pin the order of the ten printed paths as well as their folder.
        QCOMPARE(printed.first(), work.filePath(folder + QStringLiteral("/ready-light.png")));
        QCOMPARE(printed.last(), work.filePath(folder + QStringLiteral("/not-set-up-dark.png")));
        for (const QString& path : printed)
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("ignored"))));
        // An image directly in the working folder would mean that the folder argument had been
        // lost.
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("ready-light.png"))));
    }

    void bundleInAFolderWhoseNameIsNotUtf8_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Only the beginning is given because the preview run prints more lines than the two
        // listed here.
        QTest::addColumn<QByteArray>("out"); // how it begins: %1 is the bundle, %2 the working folder
        QTest::newRow("forwarded to the agent") << QStringList{QStringLiteral("version")} << 7
                                                << "%1/" + QByteArray(Agent::agentInBundle) + "\nversion\n";
        QTest::newRow("the window's library, rendering previews")
            << QStringList{QStringLiteral("--render-previews"), QStringLiteral("previews")} << 0
            << QByteArray("%2/previews/ready-light.png\n%2/previews/ready-dark.png\n");
    }

    void bundleInAFolderWhoseNameIsNotUtf8() {
        // A Latin-1 folder name, as an old archive or a foreign volume may hold; the test reaches
        // it through a link with a plain name, and the program finds its real path itself.
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QTemporaryDir dir;
        // The single byte e9 is not valid UTF-8, so a QString could not carry this path unharmed.
        // That is why the paths below stay QByteArrays and go to the POSIX calls directly.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/Caf\xe9";
        const QByteArray bundle = folder + "/Test Bridge.app";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray agent = Agent::agentExecutableNativeIn(bundle);
        const QByteArray library = bundle + "/" KIVU_WINDOW_LIBRARY_IN_BUNDLE;
        // mkdir makes one level at a time, so parents come before children; the empty first entry
        // makes the bundle folder itself.
        for (const QByteArray& sub :
             {QByteArray(), QByteArray("/Contents"), QByteArray("/Contents/MacOS"),
              QByteArray("/Contents/Helpers"), QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app"),
              QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents"),
              QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS")})
            QVERIFY(::mkdir((bundle + sub).constData(), 0700) == 0 || errno == EEXIST);
        QVERIFY(::mkdir(library.left(library.lastIndexOf('/')).constData(), 0700) == 0);
        const QByteArray app = bundle + "/Contents/MacOS/Kivu RFID Bridge";
        // A hard link, so that the program's own path is the new one.
        QVERIFY(::link(QFile::encodeName(m_app).constData(), app.constData()) == 0);
        // A script started through a symbolic link sees the link's path as $0, so the output shows
        // the path inside this bundle and not the one in m_agent.
        QVERIFY(::symlink(QFile::encodeName(m_agent).constData(), agent.constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(windowLibrary()).constData(), library.constData()) == 0);
        // QProcess takes the program as a QString, so it needs a path that can be written as one.
        const QString plainName = dir.filePath(QStringLiteral("plain"));
        QVERIFY(::symlink(folder.constData(), QFile::encodeName(plainName).constData()) == 0);
        // The temporary folder removes only what it can name, so the folder goes back to a plain name.
        const auto rename = qScopeGuard([&dir, &folder] {
            ::rename(folder.constData(), QFile::encodeName(dir.filePath(QStringLiteral("done"))).constData());
        });

        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(environment);
        process.start(plainName + QStringLiteral("/Test Bridge.app/Contents/MacOS/Kivu RFID Bridge"),
                      arguments);
        QVERIFY(process.waitForFinished(60000));
        // Compared before the exit code, so that a failure shows the program's own message first.
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), status);
        // The agent was started by its real path, byte for byte; the window's library was found
        // beside the program at its real path too.
        const QByteArray expected =
            QByteArray(out).replace("%1", bundle).replace("%2", QFile::encodeName(dir.path()));
        const QByteArray printed = process.readAllStandardOutput();
        // Output shorter than expected is left whole by left() and so still fails; anything beyond
        // the expected beginning is ignored.
        QCOMPARE(printed.left(expected.size()), expected);
    }

    void membershipIsExact_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("member");
        QTest::newRow("status") << QStringLiteral("status") << true;
        QTest::newRow("check-update") << QStringLiteral("check-update") << true;
        QTest::newRow("capitalised") << QStringLiteral("Status") << false;
        QTest::newRow("trailing space") << QStringLiteral("status ") << false;
        QTest::newRow("leading dashes") << QStringLiteral("--status") << false;
        // "sign" begins both "signin" and "signout", so matching by prefix would wrongly accept
        // it.
        QTest::newRow("prefix of a word") << QStringLiteral("sign") << false;
        QTest::newRow("underscore spelling") << QStringLiteral("check_update") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("preview flag") << QStringLiteral("--render-previews") << false;
    }

    void membershipIsExact() {
        QFETCH(QString, word);
        QFETCH(bool, member);
        // The word is compared as given, with no trimming, change of case or stripping of dashes.
        QCOMPARE(Entry::isAgentCommand(word.toStdString()), member);
    }
};

// Runs on a QCoreApplication, so the test process itself needs no display.
QTEST_GUILESS_MAIN(TestForwarding)
#include "tst_forwarding.moc"
