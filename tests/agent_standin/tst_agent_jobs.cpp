/*
 * Runs the agent's ensure, install, restart and uninstall commands against a fake launchctl and
 * checks the property list they write, their exit codes and the exact launchctl calls they make.
 * The tests and the fake share one state directory: the tests put marker files there to pretend a
 * job is loaded or a load is refused, and read back the calls the fake recorded. Reading that
 * record also deletes it, so a test that prepares its state by running the agent has to drop those
 * calls before the command it measures. Expected paths and targets come from the sandbox's current
 * environment, so a label has to be set before they are asked for.
 */
#include "AgentHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <plist/plist.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// plist_t is a plain void pointer, so the unique_ptr is declared over void and needs this deleter
// to release the tree with plist_free. unique_ptr does not call it for a null pointer.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

Plist parsePlist(const QByteArray& data) {
    // Starts as null so that empty data, which skips the parser, gives an empty Plist that the
    // caller can test for.
    plist_t root = nullptr;
    if (!data.isEmpty())
        plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    return Plist(root);
}

// A missing key or a node of another type gives a marker text instead of a crash, so the
// comparison in the test fails and shows what was wrong.
QString stringIn(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QStringLiteral("<not a string>");
    char* value = nullptr;
    // libplist hands out an allocated copy that the caller owns, so it is freed once QString has
    // taken the text.
    plist_get_string_val(node, &value);
    QString text = QString::fromUtf8(value);
    free(value);
    return text;
}

// An absent key or another type gives nullopt, which keeps it apart from a key that is present and
// false.
std::optional<bool> boolIn(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

QString uid() {
    return QString::number(::getuid());
}

// The sandbox with an application bundle of its own and the fake launchctl in charge.
class JobSandbox : public AgentSandbox {
public:
    // With launchctlInBundle the fake goes to the bundle's Helpers directory and KIVU_LAUNCHCTL is
    // not set here, so the agent has to find the tool by itself. Otherwise the variable names the
    // fake in the home directory.
    explicit JobSandbox(bool launchctlInBundle = false) {
        m_bundle = installBundle(QStringLiteral("1.0.0"));
        m_state = home() + QStringLiteral("/launchd-state");
        QDir().mkpath(m_state);
        const QString tool = launchctlInBundle ? m_bundle + QStringLiteral("/Contents/Helpers/launchctl")
                                               : home() + QStringLiteral("/fake-launchctl");
        QDir().mkpath(QFileInfo(tool).absolutePath());
        QFile::copy(QStringLiteral(FAKE_LAUNCHCTL), tool);
        // The agent starts this copy as a program, so the owner needs the execute bit whatever
        // mode the source file had.
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setEnv(QStringLiteral("FAKE_LAUNCHCTL_DIR"), m_state);
        if (!launchctlInBundle)
            setEnv(QStringLiteral("KIVU_LAUNCHCTL"), tool);
    }

    // Read from the environment on each call, so setting KIVU_RFID_LABEL after construction also
    // changes plistPath() and target().
    [[nodiscard]] QString label() const {
        return environment().value(QStringLiteral("KIVU_RFID_LABEL"), QStringLiteral("com.kivu.rfid-bridge"));
    }
    [[nodiscard]] QString plistPath() const {
        return home() + QStringLiteral("/Library/LaunchAgents/") + label() + QStringLiteral(".plist");
    }
    // For user id 501 and the default label this is gui/501/com.kivu.rfid-bridge.
    [[nodiscard]] QString target() const { return QStringLiteral("gui/%1/%2").arg(uid(), label()); }

    // The launchctl calls made since the last look.
    QStringList takeCalls() {
        QFile file(m_state + QStringLiteral("/calls"));
        QStringList calls;
        if (file.open(QIODevice::ReadOnly))
            calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Removing the record is what makes the next look start from nothing. If no call was made,
        // the file does not exist and the list is empty.
        file.remove();
        return calls;
    }

    // As if the job had been loaded by some copy of the agent at program.
    void preload(const QString& program) {
        // The content does not matter to isLoaded(), which only looks at whether the file exists.
        writeState(QStringLiteral("loaded"), {});
        writeState(QStringLiteral("pid"), "100\n");
        writeState(QStringLiteral("program"), program.toUtf8() + '\n');
    }
    // WriteOnly truncates, so an earlier value is replaced and not added to.
    void writeState(const QString& name, const QByteArray& content) const {
        QFile file(m_state + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
    [[nodiscard]] bool isLoaded() const { return QFileInfo::exists(m_state + QStringLiteral("/loaded")); }

private:
    QString m_bundle;
    // The directory shared with the fake through FAKE_LAUNCHCTL_DIR. It has to be set before
    // writeState(), takeCalls() or isLoaded() is used.
    QString m_state;
};

} // namespace

// There is no common fixture: each test function builds its own JobSandbox, so no job state passes
// from one data row to the next.
class TestAgentJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ensureWritesTheJob_data() {
        QTest::addColumn<QString>("label"); // empty: the default
        QTest::newRow("default label") << QString();
        QTest::newRow("label from the environment") << QStringLiteral("org.example.desk-2");
    }

    void ensureWritesTheJob() {
        QFETCH(QString, label);
        JobSandbox sandbox;
        if (!label.isEmpty())
            sandbox.setEnv(QStringLiteral("KIVU_RFID_LABEL"), label);
        const auto result = sandbox.run({QStringLiteral("ensure")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), result.err.constData());

        QFile file(sandbox.plistPath());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(sandbox.plistPath()));
        const QByteArray xml = file.readAll();
        // Checked on the raw bytes because libplist reads binary lists too, so a successful parse
        // would not show that the file is XML.
        QVERIFY(xml.startsWith("<?xml"));
        const Plist root = parsePlist(xml);
        QVERIFY(root && plist_get_node_type(root.get()) == PLIST_DICT);
        // Borrowed from root, as are the nodes fetched from it below. They must not be freed one
        // by one and are valid only while root lives.
        plist_t dict = root.get();
        QCOMPARE(stringIn(plist_dict_get_item(dict, "Label")), sandbox.label());
        plist_t arguments = plist_dict_get_item(dict, "ProgramArguments");
        QVERIFY(arguments && plist_get_node_type(arguments) == PLIST_ARRAY);
        QCOMPARE(plist_array_get_size(arguments), 2u);
        // Exactly this copy's agent: the path the application compares the job's program with.
        QCOMPARE(stringIn(plist_array_get_item(arguments, 0)), sandbox.agent());
        QCOMPARE(stringIn(plist_array_get_item(arguments, 1)), QStringLiteral("run"));
        QCOMPARE(boolIn(plist_dict_get_item(dict, "RunAtLoad")), std::optional<bool>(true));
        QCOMPARE(boolIn(plist_dict_get_item(dict, "KeepAlive")), std::optional<bool>(true));
        // The log names follow the label only when it is not the default: the default gives
        // kivu-rfid-bridge.log, while the second row gives org.example.desk-2.log.
        const QString logBase = label.isEmpty() ? QStringLiteral("kivu-rfid-bridge") : label;
        const QString logs = sandbox.home() + QStringLiteral("/Library/Logs/");
        QCOMPARE(stringIn(plist_dict_get_item(dict, "StandardErrorPath")),
                 logs + logBase + QStringLiteral(".err.log"));
        QCOMPARE(stringIn(plist_dict_get_item(dict, "StandardOutPath")),
                 logs + logBase + QStringLiteral(".log"));
        QVERIFY(QFileInfo(logs).isDir());
        QVERIFY(QFileInfo(sandbox.supportDirectory()).isDir());
        plist_t environment = plist_dict_get_item(dict, "EnvironmentVariables");
        // A label from the environment has to be passed on in the job definition, or the process
        // launchd starts would not know it. The default label needs no such entry.
        if (label.isEmpty()) {
            QVERIFY(!environment);
        } else {
            QVERIFY(environment && plist_get_node_type(environment) == PLIST_DICT);
            QCOMPARE(stringIn(plist_dict_get_item(environment, "KIVU_RFID_LABEL")), label);
        }
        QCOMPARE(sandbox.takeCalls(),
                 (QStringList{QStringLiteral("print ") + sandbox.target(),
                              QStringLiteral("bootstrap gui/%1 %2").arg(uid(), sandbox.plistPath())}));
    }

    // What ensure asks launchctl to do, from the state it finds.
    void ensureLoadsWhatIsNeeded_data() {
        QTest::addColumn<QString>("loadedProgram"); // empty: not loaded; "self": this copy
        QTest::addColumn<bool>("plistUpToDate");
        QTest::addColumn<QStringList>("actions"); // calls after the first print
        // Placeholders, because the property list's path lies in a sandbox that is only created
        // when the test itself runs.
        const QString bootout = QStringLiteral("bootout <target>");
        const QString bootstrap = QStringLiteral("bootstrap <domain> <plist>");
        QTest::newRow("not loaded: load it") << QString() << false << QStringList{bootstrap};
        QTest::newRow("not loaded, property list already right: load it")
            << QString() << true << QStringList{bootstrap};
        QTest::newRow("loaded and up to date: nothing") << QStringLiteral("self") << true << QStringList{};
        QTest::newRow("loaded from an older property list: reload")
            << QStringLiteral("self") << false << QStringList{bootout, bootstrap};
        QTest::newRow("loaded with another copy of the agent: reload")
            << QStringLiteral(
                   "/Applications/Old Copy.app/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/"
                   "Kivu RFID Bridge Agent")
            << true << QStringList{bootout, bootstrap};
    }

    void ensureLoadsWhatIsNeeded() {
        QFETCH(QString, loadedProgram);
        QFETCH(bool, plistUpToDate);
        QFETCH(QStringList, actions);
        JobSandbox sandbox;
        if (plistUpToDate) {
            // The agent writes the up-to-date list itself. Deleting the loaded marker then leaves
            // a correct file with no job, and preload() below puts a job back where the row asks
            // for one.
            QCOMPARE(sandbox.run({QStringLiteral("ensure")}).exitCode, 0);
            QFile::remove(sandbox.home() + QStringLiteral("/launchd-state/loaded"));
        } else {
            QDir().mkpath(QFileInfo(sandbox.plistPath()).absolutePath());
            QFile old(sandbox.plistPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("<?xml version=\"1.0\"?><plist "
                      "version=\"1.0\"><dict><key>Label</key><string>old</string></dict></plist>");
        }
        if (!loadedProgram.isEmpty())
            sandbox.preload(loadedProgram == QLatin1String("self") ? sandbox.agent() : loadedProgram);
        sandbox.takeCalls();

        const auto result = sandbox.run({QStringLiteral("ensure")});
        QCOMPARE(result.exitCode, 0);
        QStringList expected{QStringLiteral("print ") + sandbox.target()};
        // Taken by value because replace() changes the string in place. With user id 501, "bootout
        // <target>" becomes "bootout gui/501/com.kivu.rfid-bridge".
        for (QString action : actions)
            expected.append(action.replace(QLatin1String("<target>"), sandbox.target())
                                .replace(QLatin1String("<domain>"), QStringLiteral("gui/") + uid())
                                .replace(QLatin1String("<plist>"), sandbox.plistPath()));
        // The order counts as well as the content: on a reload the old job has to be booted out
        // before the new one is bootstrapped.
        QCOMPARE(sandbox.takeCalls(), expected);
        QVERIFY(sandbox.isLoaded());
    }

    void ensureIsIdempotent() {
        JobSandbox sandbox;
        QCOMPARE(sandbox.run({QStringLiteral("ensure")}).exitCode, 0);
        // The inode number tells whether the same file is still there: a new file moved into its
        // place would have another number.
        const auto inode = [&sandbox] {
            struct stat info {};
            ::stat(QFile::encodeName(sandbox.plistPath()).constData(), &info);
            return info.st_ino;
        };
        const auto written = inode(); // an unchanged list is not even rewritten
        sandbox.takeCalls();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sandbox.run({QStringLiteral("install")}).exitCode, 0);
        // One print for each of the three runs and nothing more, which also shows that install
        // acts like ensure on a job that is already right.
        QCOMPARE(sandbox.takeCalls(), QStringList(3, QStringLiteral("print ") + sandbox.target()));
        QCOMPARE(inode(), written);
    }

    void ensureUsesTheBundlesLaunchctl() {
        JobSandbox sandbox(true);
        QCOMPARE(sandbox.run({QStringLiteral("ensure")}).exitCode, 0);
        // Only the bundle's copy was installed, so the marker in the state directory shows that
        // this copy was run.
        QVERIFY(sandbox.isLoaded());
    }

    void ensureReportsFailures_data() {
        QTest::addColumn<bool>("launchctlMissing");
        QTest::addColumn<QString>("message");
        QTest::newRow("launchctl refuses to load")
            << false
            << QStringLiteral(
                   "Couldn't load the job com.kivu.rfid-bridge: Bootstrap failed: 5: Input/output error");
        // Only the start of the message is compared, since the path that follows differs with each
        // sandbox.
        QTest::newRow("no launchctl") << true << QStringLiteral("Can't run ");
    }

    void ensureReportsFailures() {
        QFETCH(bool, launchctlMissing);
        QFETCH(QString, message);
        JobSandbox sandbox;
        // Written for both rows. It has no effect in the second one, where KIVU_LAUNCHCTL is
        // pointed at a file that does not exist and the fake never runs.
        sandbox.writeState(QStringLiteral("refuse-bootstrap"), {});
        if (launchctlMissing)
            sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"),
                           sandbox.home() + QStringLiteral("/nothing-here"));
        const auto result = sandbox.run({QStringLiteral("ensure")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
        QVERIFY(result.out.isEmpty());
    }

    void restartKickstarts_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("loaded: kickstart it")
            << true << QStringList{QStringLiteral("print <target>"), QStringLiteral("kickstart -k <target>")};
        // The first print is restart's own look at the job. The second print and the bootstrap are
        // what ensure does for a job that is not loaded, and the kickstart comes last.
        QTest::newRow("not loaded: ensure first")
            << false
            << QStringList{QStringLiteral("print <target>"), QStringLiteral("print <target>"),
                           QStringLiteral("bootstrap gui/<uid> <plist>"),
                           QStringLiteral("kickstart -k <target>")};
    }

    void restartKickstarts() {
        QFETCH(bool, loaded);
        QFETCH(QStringList, calls);
        JobSandbox sandbox;
        if (loaded) {
            QCOMPARE(sandbox.run({QStringLiteral("ensure")}).exitCode, 0);
            sandbox.takeCalls();
        }
        const auto result = sandbox.run({QStringLiteral("restart")});
        QCOMPARE(result.exitCode, 0);
        for (QString& call : calls)
            call.replace(QLatin1String("<target>"), sandbox.target())
                .replace(QLatin1String("<uid>"), uid())
                .replace(QLatin1String("<plist>"), sandbox.plistPath());
        QCOMPARE(sandbox.takeCalls(), calls);
    }

    void uninstallKeepsAccountAndSettings_data() {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("loaded") << true;
        QTest::newRow("not loaded") << false;
    }

    void uninstallKeepsAccountAndSettings() {
        QFETCH(bool, loaded);
        JobSandbox sandbox;
        QCOMPARE(sandbox.run({QStringLiteral("ensure")}).exitCode, 0);
        // The property list stays behind, so uninstall has to delete it even when there is no job
        // to boot out.
        if (!loaded)
            QFile::remove(sandbox.home() + QStringLiteral("/launchd-state/loaded"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), R"({"user_email": "a@b.c"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_SOUND=0\n"));
        sandbox.takeCalls();
        const auto result = sandbox.run({QStringLiteral("uninstall")});
        QCOMPARE(result.exitCode, 0);
        QStringList expected{QStringLiteral("print ") + sandbox.target()};
        // bootout is expected only for a loaded job; otherwise the print is the only call.
        if (loaded)
            expected.append(QStringLiteral("bootout ") + sandbox.target());
        QCOMPARE(sandbox.takeCalls(), expected);
        QVERIFY(!sandbox.isLoaded());
        QVERIFY(!QFileInfo::exists(sandbox.plistPath()));
        QVERIFY(QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
        QCOMPARE(sandbox.readSupportFile(QStringLiteral("config.env")), QByteArray("KIVU_SOUND=0\n"));
    }

    // An extra argument is a usage error with exit code 2, unlike the 1 of a failed ensure. The
    // empty record at the end covers all four words, as it is read only once after the loop.
    void jobCommandsTakeNoArguments() {
        JobSandbox sandbox;
        for (const char* word : {"ensure", "install", "restart", "uninstall"}) {
            const auto result = sandbox.run({QLatin1String(word), QStringLiteral("--force")});
            QCOMPARE(result.exitCode, 2);
        }
        QVERIFY(sandbox.takeCalls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAgentJobs)
#include "tst_agent_jobs.moc"
