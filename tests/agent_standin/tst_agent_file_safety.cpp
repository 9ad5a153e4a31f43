#include "AgentHarness.h"

#include "status/BridgeStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The agent's files as someone else may leave them: a FIFO where a file should be, which must
// never put a command or the running bridge to sleep; folders another user owns or can change,
// which must never be read or written; and the folders the agent creates itself, which must be
// safe whatever the umask.
class TestAgentFileSafety : public QObject {
    Q_OBJECT

public:
    enum class Spoil { Foreign, WritableByAll, WritableByGroup };
    Q_ENUM(Spoil)

private:
    static constexpr int patience = 20000; // ms, for a command that must end by itself

    // A FIFO put in place of the file, through a rename, as a swap by someone else would be.
    static bool putFifo(const QString& path) {
        const QString staged = QFileInfo(path).absolutePath() + QStringLiteral("/.fifo");
        return QDir().mkpath(QFileInfo(path).absolutePath()) &&
               ::mkfifo(QFile::encodeName(staged).constData(), 0600) == 0 &&
               ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0;
    }

    static bool isFifo(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

    // A status written after the moment, read the way the application reads it.
    static bool statusWrittenAfter(const AgentSandbox& sandbox, double moment,
                                   const std::function<bool(const BridgeStatus&)>& accept = {}) {
        return QTest::qWaitFor(
            [&] {
                const auto status =
                    decodeBridgeStatus(sandbox.readSupportFile(QStringLiteral("status.json")));
                return status && status->updated_at.value_or(0) > moment && (!accept || accept(*status));
            },
            10000);
    }

    static bool spoil(const QString& folder, Spoil how) {
        const QByteArray name = QFile::encodeName(folder);
        switch (how) {
        case Spoil::Foreign: {
            const passwd* nobody = ::getpwnam("nobody");
            return nobody && ::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0;
        }
        case Spoil::WritableByAll:
            return ::chmod(name.constData(), 0777) == 0;
        case Spoil::WritableByGroup:
            return ::chmod(name.constData(), 0775) == 0;
        }
        return false;
    }

private Q_SLOTS:
    // The running bridge reads the account, the settings and the service's files afresh on every
    // write of status.json and on every tap: none of them may hold it.
    void runningBridgeNeverWaitsOnAFifo_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("tap"); // the file is read on a tap, not on a status write
        QTest::newRow("credentials.json") << QStringLiteral("credentials.json") << false;
        QTest::newRow("config.env") << QStringLiteral("config.env") << false;
        QTest::newRow("service/schedule.json") << QStringLiteral("service/schedule.json") << false;
        QTest::newRow("service/badges.json, read on a tap") << QStringLiteral("service/badges.json") << true;
    }

    void runningBridgeNeverWaitsOnAFifo() {
        QFETCH(QString, file);
        QFETCH(bool, tap);
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), R"({"user_email": "a@b.c"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"), "[]"));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        QVERIFY(statusWrittenAfter(sandbox, 0));

        QVERIFY(putFifo(sandbox.supportFile(file)));
        const double placed = secondsNow();
        if (tap)
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/0001"), "04A1B2C3"));
        // Two writes after the swap: the first may have begun before it.
        QVERIFY(statusWrittenAfter(sandbox, placed, [&](const BridgeStatus& s) {
            return !tap || (s.last_scan && s.last_scan->message == QLatin1String("Unknown badge 04A1B2C3"));
        }));
        QVERIFY(statusWrittenAfter(sandbox, secondsNow()));
        QVERIFY(isFifo(sandbox.supportFile(file))); // read as missing, left where it is
        QCOMPARE(agent->state(), QProcess::Running);
    }

    // Each command that reads a file ends, whatever lies in the file's place.
    void commandsNeverWaitOnAFifo_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("file"); // in the support folder; "Info.plist": the bundle's
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said"); // on standard output or error
        QTest::newRow("status, credentials.json")
            << QStringList{QStringLiteral("status")} << QStringLiteral("credentials.json") << 0
            << QByteArray("Account:  not signed in");
        QTest::newRow("signout, credentials.json")
            << QStringList{QStringLiteral("signout")} << QStringLiteral("credentials.json") << 0
            << QByteArray("Already signed out.");
        QTest::newRow("config-set, config.env: refused, never replaced")
            << QStringList{QStringLiteral("config-set"), QStringLiteral("KIVU_SOUND=0")}
            << QStringLiteral("config.env") << 1 << QByteArray("Can't read");
        QTest::newRow("check-update, service/update.json")
            << QStringList{QStringLiteral("check-update"), QStringLiteral("--json")}
            << QStringLiteral("service/update.json") << 1 << QByteArray("\"ok\":false");
        QTest::newRow("check-update, the bundle's Info.plist")
            << QStringList{QStringLiteral("check-update"), QStringLiteral("--json")}
            << QStringLiteral("Info.plist") << 1 << QByteArray("Couldn't read this app's version.");
    }

    void commandsNeverWaitOnAFifo() {
        QFETCH(QStringList, command);
        QFETCH(QString, file);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        const QString bundle = sandbox.installBundle(QStringLiteral("1.0.0"));
        QVERIFY(!bundle.isEmpty());
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/update.json"), R"({"version": "1.0.0"})"));
        const QString path = file == QLatin1String("Info.plist")
                                 ? bundle + QStringLiteral("/Contents/Info.plist")
                                 : sandbox.supportFile(file);
        QVERIFY(putFifo(path));

        const AgentSandbox::Result result = sandbox.run(command, patience);
        QVERIFY2(!result.crashed, "the command did not end by itself");
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2((result.out + result.err).contains(said), (result.out + result.err).constData());
        if (file != QLatin1String("credentials.json"))
            QVERIFY(isFifo(path));
    }

    // A support folder, or a folder above it up to the home folder, that another user owns or
    // can change is never used: whoever controls it could read the account or put settings of
    // their own in its place. Each command says which folder and whose it is, and stops.
    void supportFolderOthersControlIsRefused_data() {
        QTest::addColumn<QString>("folder"); // relative to the home folder; empty: the home folder
        QTest::addColumn<Spoil>("spoil");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("reason");

        const QString support = QStringLiteral("Library/Application Support/com.kivu.rfid-bridge");
        const QStringList configSet{QStringLiteral("config-set"), QStringLiteral("KIVU_MODE=keyboard")};
        const QStringList run{QStringLiteral("run")};
        const QString foreign = QStringLiteral("belongs to nobody (uid ");
        const QString byAll = QStringLiteral("can be changed by every user (mode 0777)");
        const QString byGroup = QStringLiteral("can be changed by its group (mode 0775)");
        QTest::newRow("another user's support folder, config-set")
            << support << Spoil::Foreign << configSet << foreign;
        QTest::newRow("another user's support folder, run") << support << Spoil::Foreign << run << foreign;
        QTest::newRow("another user's support folder, status")
            << support << Spoil::Foreign << QStringList{QStringLiteral("status")} << foreign;
        QTest::newRow("another user's support folder, signout")
            << support << Spoil::Foreign << QStringList{QStringLiteral("signout")} << foreign;
        QTest::newRow("another user's support folder, check-update")
            << support << Spoil::Foreign
            << QStringList{QStringLiteral("check-update"), QStringLiteral("--json")} << foreign;
        QTest::newRow("another user's support folder, selftest")
            << support << Spoil::Foreign << QStringList{QStringLiteral("selftest")} << foreign;
        QTest::newRow("support folder writable by all, run")
            << support << Spoil::WritableByAll << run << byAll;
        QTest::newRow("Application Support writable by all, config-set")
            << QStringLiteral("Library/Application Support") << Spoil::WritableByAll << configSet << byAll;
        QTest::newRow("Library of another user, run")
            << QStringLiteral("Library") << Spoil::Foreign << run << foreign;
        QTest::newRow("Library writable by its group, config-set")
            << QStringLiteral("Library") << Spoil::WritableByGroup << configSet << byGroup;
        QTest::newRow("home folder writable by all, run")
            << QString() << Spoil::WritableByAll << run << byAll;
    }

    void supportFolderOthersControlIsRefused() {
        QFETCH(QString, folder);
        QFETCH(Spoil, spoil);
        QFETCH(QStringList, command);
        QFETCH(QString, reason);
        if (spoil == Spoil::Foreign && (::geteuid() != 0 || !::getpwnam("nobody")))
            QSKIP("handing a folder to another user needs root and a user \"nobody\"");
        AgentSandbox sandbox;
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        // What the other user left for the agent to take: settings, an account and an answer.
        QVERIFY(
            sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_MODE=event\nKIVU_EVENT=Theirs\n"));
        QVERIFY(
            sandbox.writeSupportFile(QStringLiteral("credentials.json"), R"({"user_email": "them@b.c"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/update.json"), R"({"version": "9.0"})"));
        const QString target = folder.isEmpty() ? sandbox.home() : sandbox.home() + u'/' + folder;
        QVERIFY(TestAgentFileSafety::spoil(target, spoil));

        const AgentSandbox::Result result = sandbox.run(command, patience);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 1);
        const QString said = QString::fromUtf8(result.out + result.err);
        QVERIFY2(
            said.contains(QStringLiteral("Refusing to use the support folder ") + sandbox.supportDirectory()),
            qPrintable(said));
        const QString named = target + (spoil == Spoil::Foreign ? QStringLiteral(" belongs to ")
                                                                : QStringLiteral(", which belongs to "));
        QVERIFY2(said.contains(named), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        // Nothing read from it and nothing written into it.
        QVERIFY(!said.contains(QStringLiteral("them@b.c")));
        QCOMPARE(sandbox.readSupportFile(QStringLiteral("config.env")),
                 QByteArray("KIVU_MODE=event\nKIVU_EVENT=Theirs\n"));
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("status.json"))));
        QVERIFY(QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
    }

    // The folders the agent makes on its way to the support folder are never changeable by
    // others, whatever the umask it was started with: ~/Library and ~/Library/Application Support
    // are shared with other programs (0755), the support folder is the user's alone (0700).
    void foldersItCreatesStaySafeUnderAnyUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("sharedMode");
        const QStringList configSet{QStringLiteral("config-set"), QStringLiteral("KIVU_SOUND=0")};
        QTest::newRow("umask 000, config-set") << 0 << configSet << 0755;
        QTest::newRow("umask 002, config-set") << 002 << configSet << 0755;
        QTest::newRow("umask 022, config-set") << 022 << configSet << 0755;
        QTest::newRow("umask 077, config-set") << 077 << configSet << 0700;
        QTest::newRow("umask 000, selftest") << 0 << QStringList{QStringLiteral("selftest")} << 0755;
    }

    void foldersItCreatesStaySafeUnderAnyUmask() {
        QFETCH(int, umask);
        QFETCH(QStringList, command);
        QFETCH(int, sharedMode);
        AgentSandbox sandbox;
        const mode_t previous = ::umask(static_cast<mode_t>(umask)); // the agent inherits it
        const AgentSandbox::Result result = sandbox.run(command, patience);
        ::umask(previous);
        QVERIFY(!result.crashed);
        QCOMPARE(fileMode(sandbox.home() + QStringLiteral("/Library")), sharedMode);
        QCOMPARE(fileMode(sandbox.home() + QStringLiteral("/Library/Application Support")), sharedMode);
        if (QFileInfo::exists(sandbox.supportDirectory()))
            QCOMPARE(fileMode(sandbox.supportDirectory()), 0700);
        // And the next command trusts what this one made.
        QCOMPARE(sandbox.run({QStringLiteral("config-set"), QStringLiteral("KIVU_SOUND=1")}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestAgentFileSafety)
#include "tst_agent_file_safety.moc"
