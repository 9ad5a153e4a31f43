#include "agent/Locations.h"
#include "entry/Forwarding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
    QString m_app;
    QString m_agent;

    struct Outcome {
        int status = -2;
        QByteArray out;
        QByteArray err;
    };

    Outcome runApp(const QStringList& arguments) {
        QProcess process;
        process.start(m_app, arguments);
        if (!process.waitForFinished(10000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

private Q_SLOTS:
    void initTestCase() {
        const QString bundle = m_dir.filePath(QStringLiteral("Test Bridge.app"));
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        m_app = bundle + QStringLiteral("/Contents/MacOS/Kivu RFID Bridge");
        QVERIFY(QFile::copy(QStringLiteral(KIVU_APP_EXECUTABLE), m_app));
        m_agent = Agent::agentExecutableIn(bundle);
        QVERIFY(QDir().mkpath(QFileInfo(m_agent).path()));
    }

    void init() {
        QFile::remove(m_agent);
        QFile script(m_agent);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Prints its vector and keeps a status the test can recognise.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\nexit 7\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void everyCommandWordIsForwardedUnchanged_data() {
        QTest::addColumn<QStringList>("arguments");
        for (const char* word : {"run", "ensure", "restart", "signin", "signout", "check-update",
                                 "config-set", "status", "install", "uninstall", "version", "selftest"})
            QTest::newRow(word) << QStringList{QString::fromLatin1(word)};
        QTest::newRow("status --json") << QStringList{QStringLiteral("status"), QStringLiteral("--json")};
        QTest::newRow("config-set keeps its argument whole")
            << QStringList{QStringLiteral("config-set"), QStringLiteral("KIVU_ACCESS_TOKEN=a b=c")};
        QTest::newRow("empty and non-ASCII arguments")
            << QStringList{QStringLiteral("run"), QString(), QStringLiteral("Café · ☕")};
    }

    void everyCommandWordIsForwardedUnchanged() {
        QFETCH(QStringList, arguments);
        const Outcome outcome = runApp(arguments);
        QCOMPARE(outcome.status, 7);
        QCOMPARE(QString::fromUtf8(outcome.out),
                 (QStringList{m_agent} + arguments).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QCOMPARE(outcome.err, QByteArray());
    }

    void missingAgentIsReported() {
        QVERIFY(QFile::remove(m_agent));
        const Outcome outcome = runApp({QStringLiteral("version")});
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.err, QByteArray("Couldn't start the agent: No such file or directory\n"));
    }

    void agentThatIsNotExecutable() {
        QVERIFY(QFile::setPermissions(m_agent, QFile::ReadOwner | QFile::WriteOwner));
        const Outcome outcome = runApp({QStringLiteral("status")});
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.err, QByteArray("Couldn't start the agent: Permission denied\n"));
    }

    void previewsRenderIntoTheNamedFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("relative folder, extra arguments ignored") << QStringLiteral("out/new");
        // Named like options of the toolkit's own, which must never see them as options.
        QTest::newRow("folder named like a toolkit option") << QStringLiteral("-reverse");
        QTest::newRow("folder named like a toolkit option with a value") << QStringLiteral("-style");
    }

    void previewsRenderIntoTheNamedFolder() {
        QFETCH(QString, folder);
        QTemporaryDir work;
        QProcess process;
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
        QCOMPARE(printed.first(), work.filePath(folder + QStringLiteral("/ready-light.png")));
        QCOMPARE(printed.last(), work.filePath(folder + QStringLiteral("/not-set-up-dark.png")));
        for (const QString& path : printed)
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("ignored"))));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("ready-light.png"))));
    }

    void bundleInAFolderWhoseNameIsNotUtf8() {
        // A Latin-1 folder name, as an old archive or a foreign volume may hold; the test reaches
        // it through a link with a plain name, and the program finds its real path itself.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/Caf\xe9";
        const QByteArray bundle = folder + "/Test Bridge.app";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray agent = Agent::agentExecutableNativeIn(bundle);
        for (const QByteArray& sub :
             {QByteArray(), QByteArray("/Contents"), QByteArray("/Contents/MacOS"),
              QByteArray("/Contents/Helpers"), QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app"),
              QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents"),
              QByteArray("/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS")})
            QVERIFY(::mkdir((bundle + sub).constData(), 0700) == 0 || errno == EEXIST);
        const QByteArray app = bundle + "/Contents/MacOS/Kivu RFID Bridge";
        // A hard link, so that the program's own path is the new one.
        QVERIFY(::link(QFile::encodeName(m_app).constData(), app.constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(m_agent).constData(), agent.constData()) == 0);
        const QString plainName = dir.filePath(QStringLiteral("plain"));
        QVERIFY(::symlink(folder.constData(), QFile::encodeName(plainName).constData()) == 0);

        QProcess process;
        process.start(plainName + QStringLiteral("/Test Bridge.app/Contents/MacOS/Kivu RFID Bridge"),
                      {QStringLiteral("version")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 7);
        // The agent was started by its real path, byte for byte.
        QCOMPARE(process.readAllStandardOutput(), agent + "\nversion\n");
    }

    void membershipIsExact_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("member");
        QTest::newRow("status") << QStringLiteral("status") << true;
        QTest::newRow("check-update") << QStringLiteral("check-update") << true;
        QTest::newRow("capitalised") << QStringLiteral("Status") << false;
        QTest::newRow("trailing space") << QStringLiteral("status ") << false;
        QTest::newRow("leading dashes") << QStringLiteral("--status") << false;
        QTest::newRow("prefix of a word") << QStringLiteral("sign") << false;
        QTest::newRow("underscore spelling") << QStringLiteral("check_update") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("preview flag") << QStringLiteral("--render-previews") << false;
    }

    void membershipIsExact() {
        QFETCH(QString, word);
        QFETCH(bool, member);
        QCOMPARE(Entry::isAgentCommand(word.toStdString()), member);
    }
};

QTEST_GUILESS_MAIN(TestForwarding)
#include "tst_forwarding.moc"
