// The launchd stand-in trusts only files its user owns and nobody else can change: a job
// definition, a log folder or a record of a loaded job that another user owns or that others can
// write is refused, naming the file and the reason, and nothing runs or is signalled because of it.

#include "JobFixtures.h"
#include "ProcessScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString launchctlProgram = QStringLiteral(KIVU_LAUNCHCTL);
const QString markerName = u"KIVU_LAUNCHD_TEST_SANDBOX"_s;
const QString label = u"com.example.job"_s;
constexpr int patience = 10000;  // ms, for whatever happens in other processes
constexpr int foreignOwner = -1; // in a mode column: handed to another user instead

using JobFixtures::Outcome;

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                   : -1;
}

} // namespace

class LaunchctlTrustTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_sandbox;
    QProcessEnvironment m_environment;

    [[nodiscard]] QString path(const QString& relative) const { return m_sandbox->filePath(relative); }
    [[nodiscard]] static QString domain() { return u"gui/"_s + QString::number(::getuid()); }
    [[nodiscard]] static QString service() { return domain() + u'/' + label; }
    [[nodiscard]] QString plist() const { return path(label + u".plist"_s); }
    [[nodiscard]] QString logFolder() const { return path(u"home/Library/Logs"_s); }
    [[nodiscard]] QString outLog() const { return logFolder() + u"/job.log"_s; }
    [[nodiscard]] QString stateFolder() const { return path(u"run/kivu-launchd"_s); }
    [[nodiscard]] QString record() const { return path(u"job.pids"_s); }

    // Each start prints a line on its output, then appends its pid to the record.
    [[nodiscard]] bool writeDefinition() const {
        if (!JobFixtures::writeScript(path(u"job.sh"_s), "echo started\necho $$ >> \"$1\"\nexec sleep 600\n"))
            return false;
        const QVariantMap job{{u"Label"_s, label},
                              {u"ProgramArguments"_s, QStringList{path(u"job.sh"_s), record()}},
                              {u"RunAtLoad"_s, true},
                              {u"StandardOutPath"_s, outLog()}};
        return JobFixtures::writeFile(plist(), JobFixtures::xmlPlist(job));
    }

    [[nodiscard]] int starts() const {
        QFile file(record());
        return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
    }

    [[nodiscard]] pid_t lastStart() const {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return static_cast<pid_t>(lines.constLast().toInt());
    }

    [[nodiscard]] Outcome launchctl(const QStringList& arguments) const {
        return JobFixtures::run(launchctlProgram, arguments, m_environment, patience);
    }

    [[nodiscard]] Outcome bootstrap() const { return launchctl({u"bootstrap"_s, domain(), plist()}); }

    // Gives the file or folder the mode, or to another user; false when that cannot be done here.
    static bool spoil(const QString& target, int mode) {
        const QByteArray name = QFile::encodeName(target);
        if (mode != foreignOwner)
            return ::chmod(name.constData(), static_cast<mode_t>(mode)) == 0;
        const passwd* nobody = ::getpwnam("nobody");
        return nobody && ::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    }

    static void skipUnlessForeignOwnerCanBeStaged(int mode) {
        if (mode == foreignOwner && ::geteuid() != 0)
            QSKIP("handing a file to another user needs root");
    }

    static void addCases() {
        QTest::addColumn<QString>("target"); // relative to the sandbox
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo(launchctlProgram).isExecutable(), qPrintable(launchctlProgram));
        // Supervisors outlive the launchctl that started them; as their subreaper this test reaps them.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void init() {
        m_sandbox = std::make_unique<QTemporaryDir>();
        QVERIFY(m_sandbox->isValid());
        QVERIFY(QDir().mkpath(logFolder()));
        QVERIFY(QDir().mkpath(path(u"run"_s)));
        QVERIFY(writeDefinition());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"HOME"_s, path(u"home"_s));
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"run"_s));
        m_environment.insert(u"KIVU_LAUNCHD_THROTTLE_SECONDS"_s, u"0.2"_s);
        m_environment.insert(u"KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS"_s, u"0.5"_s);
        m_environment.insert(markerName, path(QString()));
    }

    void cleanup() {
        const QByteArray marker = (markerName + u'=' + path(QString())).toUtf8();
        const auto sweep = [&marker] {
            const QList<pid_t> found = ProcessScan::withEnvironmentEntry(marker);
            for (const pid_t pid : found)
                ::kill(pid, SIGKILL);
            return found.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(sweep(), patience);
        ProcessScan::reapAdoptedChildren();
        m_sandbox.reset();
    }

    void bootstrapRefusesWhatOthersControl_data() {
        addCases();
        QTest::newRow("job definition writable by others (0666)")
            << label + u".plist"_s << 0666 << u"writable by others (mode 0666)"_s;
        QTest::newRow("job definition writable by its group (0664)")
            << label + u".plist"_s << 0664 << u"writable by its group (mode 0664)"_s;
        QTest::newRow("job definition of another user")
            << label + u".plist"_s << foreignOwner << u"owned by uid"_s;
        QTest::newRow("log folder writable by others (0777)")
            << u"home/Library/Logs"_s << 0777 << u"writable by others (mode 0777)"_s;
        QTest::newRow("log folder open to all but sticky, like /tmp (1777)")
            << u"home/Library/Logs"_s << 01777 << u"writable by others (mode 1777)"_s;
        QTest::newRow("log folder of another user")
            << u"home/Library/Logs"_s << foreignOwner << u"owned by uid"_s;
        QTest::newRow("state folder writable by its group (0770)")
            << u"run/kivu-launchd"_s << 0770 << u"writable by its group (mode 0770)"_s;
        QTest::newRow("state folder of another user")
            << u"run/kivu-launchd"_s << foreignOwner << u"owned by uid"_s;
    }

    void bootstrapRefusesWhatOthersControl() {
        QFETCH(QString, target);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        skipUnlessForeignOwnerCanBeStaged(mode);
        QVERIFY(QDir().mkpath(stateFolder()));
        QVERIFY(spoil(path(target), mode));

        const Outcome outcome = bootstrap();
        QCOMPARE(outcome.exitCode, 5);
        QVERIFY2(outcome.err.contains(path(target) + u": Path had bad ownership/permissions: "_s + reason),
                 qPrintable(outcome.err));
        QVERIFY2(outcome.err.contains(u"Bootstrap failed: 5"_s), qPrintable(outcome.err));
        QVERIFY(!QFileInfo::exists(stateFolder() + u'/' + label + u".state"_s));
        QCOMPARE(starts(), 0);
        QCOMPARE(ProcessScan::withEnvironmentEntry((markerName + u'=' + path(QString())).toUtf8()),
                 QList<pid_t>());
    }

    // A record that others could have written may name any process: nothing is signalled, and
    // the job runs on untouched.
    void loadedJobsRecordMustStayTheUsers_data() {
        addCases();
        const QString state = u"run/kivu-launchd/"_s + label + u".state"_s;
        const QString stored = u"run/kivu-launchd/"_s + label + u".plist"_s;
        QTest::newRow("record writable by others (0666)")
            << state << 0666 << u"writable by others (mode 0666)"_s;
        QTest::newRow("record of another user") << state << foreignOwner << u"owned by uid"_s;
        QTest::newRow("stored definition of another user") << stored << foreignOwner << u"owned by uid"_s;
        QTest::newRow("state folder writable by others (0777)")
            << u"run/kivu-launchd"_s << 0777 << u"writable by others (mode 0777)"_s;
    }

    void loadedJobsRecordMustStayTheUsers() {
        QFETCH(QString, target);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        skipUnlessForeignOwnerCanBeStaged(mode);
        QCOMPARE(bootstrap().exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 1, patience);
        const pid_t job = lastStart();
        QVERIFY(spoil(path(target), mode));

        for (const QStringList& arguments :
             {QStringList{u"print"_s, service()}, QStringList{u"kickstart"_s, u"-k"_s, service()},
              QStringList{u"bootout"_s, service()}}) {
            const Outcome outcome = launchctl(arguments);
            QCOMPARE(outcome.exitCode, 1);
            QVERIFY2(
                outcome.err.contains(path(target) + u": Path had bad ownership/permissions: "_s + reason),
                qPrintable(arguments.join(u' ') + u": "_s + outcome.err));
            QCOMPARE(outcome.out, QString());
        }
        QVERIFY(ProcessScan::isRunning(job));
        QCOMPARE(starts(), 1);
    }

    // Under a umask that lets the group write, the runner's own record and the log folders it
    // creates still pass its own checks on the next command.
    void itsOwnFilesStayTrustedUnderAWideUmask() {
        QVERIFY(QDir(logFolder()).removeRecursively());
        const mode_t previous = ::umask(002);
        const Outcome loaded = bootstrap();
        ::umask(previous);
        QCOMPARE(loaded.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 1, patience);
        QCOMPARE(modeOf(logFolder()), 0755);
        QCOMPARE(modeOf(stateFolder() + u'/' + label + u".state"_s), 0600);
        QCOMPARE(modeOf(outLog()), 0600); // the job's output may name people
        const Outcome restarted = launchctl({u"kickstart"_s, u"-k"_s, service()});
        QCOMPARE(restarted.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, patience);
        QCOMPARE(launchctl({u"print"_s, service()}).exitCode, 0);
    }

    // Without a runtime folder the records live in ~/Library/Application Support/kivu-launchd:
    // the folders on the way there are made with explicit modes, never writable by others,
    // whatever the umask.
    void stateFolderAndItsParentsUnderAnyUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 002") << 002;
    }

    void stateFolderAndItsParentsUnderAnyUmask() {
        QFETCH(int, umask);
        m_environment.remove(u"XDG_RUNTIME_DIR"_s);
        QVERIFY(QDir(path(u"home/Library"_s)).removeRecursively());
        const mode_t previous = ::umask(static_cast<mode_t>(umask));
        const Outcome loaded = bootstrap();
        ::umask(previous);
        QCOMPARE(loaded.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 1, patience);
        QCOMPARE(modeOf(path(u"home/Library"_s)), 0755);
        QCOMPARE(modeOf(path(u"home/Library/Application Support"_s)), 0755);
        QCOMPARE(modeOf(path(u"home/Library/Application Support/kivu-launchd"_s)), 0700);
        QCOMPARE(modeOf(path(u"home/Library/Logs"_s)), 0755);
        QCOMPARE(launchctl({u"print"_s, service()}).exitCode, 0);
        QCOMPARE(launchctl({u"bootout"_s, service()}).exitCode, 0);
    }

    // A log folder that became others' after the job was loaded gets no more of its output:
    // someone could have put a link there to any of this user's files.
    void outputNeverGoesIntoAFolderOthersControl() {
        QCOMPARE(bootstrap().exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 1, patience);
        QVERIFY(spoil(logFolder(), 0777));
        QCOMPARE(launchctl({u"kickstart"_s, u"-k"_s, service()}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, patience); // its line of output comes before its pid
        QFile log(outLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("started\n"));
    }
};

QTEST_GUILESS_MAIN(LaunchctlTrustTest)
#include "tst_launchctl_trust.moc"
