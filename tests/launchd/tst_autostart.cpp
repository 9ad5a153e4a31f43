// The login entry of the launchctl stand-in: written by the first bootstrap, removed by the last
// bootout, and, run the way a desktop session runs it (GLib's launcher), loading the jobs that
// launchd would start at login. Every test gets its own home, runtime and configuration folders;
// every process it starts carries a marker so that cleanup() can end what a failure left behind.

#include "JobFixtures.h"
#include "ProcessScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
constexpr int patience = 10000; // ms

int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                    : -1;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool handToNobody(const QString& path) {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void entryFollowsTheLoadedJobs_data();
    void entryFollowsTheLoadedJobs();
    void entryStartsTheJobsAtLogin_data();
    void entryStartsTheJobsAtLogin();
    void loginLoadsWhatLaunchdWould_data();
    void loginLoadsWhatLaunchdWould();
    void loginEntryTrustsNoOneElse_data();
    void loginEntryTrustsNoOneElse();
    void loginEntryIsTheUsersAloneUnderAnyUmask_data();
    void loginEntryIsTheUsersAloneUnderAnyUmask();

private:
    [[nodiscard]] QString path(const QString& relative) const { return m_sandbox->filePath(relative); }
    [[nodiscard]] static QString domain() { return u"gui/"_s + QString::number(::getuid()); }
    [[nodiscard]] QString agentsFolder() const { return path(u"home/Library/LaunchAgents"_s); }
    [[nodiscard]] QString entryPath() const { return m_configHome + u"/autostart/kivu-launchd.desktop"_s; }
    [[nodiscard]] bool writeJob(const QString& label, bool runAtLoad, bool keepAlive) const;
    [[nodiscard]] int launchctl(const QStringList& arguments,
                                const QString& program = launchctlProgram) const;
    [[nodiscard]] qint64 pidOf(const QString& label) const;
    [[nodiscard]] bool loaded(const QString& label) const { return pidOf(label) >= 0; }
    // Ends every process of the sandbox and forgets every loaded job, as a reboot would.
    void reboot();
    // What the desktop does with the entry at login, in a process tree of its own.
    [[nodiscard]] bool login() const;

    std::unique_ptr<QTemporaryDir> m_sandbox;
    QProcessEnvironment m_environment;
    QString m_configHome;
};

void AutostartTest::initTestCase() {
    QVERIFY2(QFileInfo(launchctlProgram).isExecutable(), qPrintable(launchctlProgram));
    if (QStandardPaths::findExecutable(u"gio"_s).isEmpty())
        QSKIP("GLib's desktop entry launcher (gio, package libglib2.0-bin) is not installed");
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void AutostartTest::init() {
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->isValid());
    QVERIFY(QDir().mkpath(agentsFolder()));
    QVERIFY(QDir().mkpath(path(u"run"_s)));
    QVERIFY(JobFixtures::writeScript(path(u"sleeps.sh"_s), "exec sleep 600\n"));
    m_configHome = path(u"home/.config"_s);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u"HOME"_s, path(u"home"_s));
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"run"_s));
    m_environment.remove(u"XDG_CONFIG_HOME"_s);
    m_environment.insert(u"KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS"_s, u"0.5"_s);
    m_environment.insert(markerName, path(QString()));
}

void AutostartTest::cleanup() {
    reboot();
    m_sandbox.reset();
}

void AutostartTest::reboot() {
    const QByteArray marker = (markerName + u'=' + path(QString())).toUtf8();
    const auto sweep = [&marker] {
        const QList<pid_t> found = ProcessScan::withEnvironmentEntry(marker);
        for (const pid_t pid : found)
            ::kill(pid, SIGKILL);
        return found.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(sweep(), patience);
    ProcessScan::reapAdoptedChildren();
    // The runtime folder does not survive a reboot.
    QDir(path(u"run/kivu-launchd"_s)).removeRecursively();
}

bool AutostartTest::writeJob(const QString& label, bool runAtLoad, bool keepAlive) const {
    QVariantMap job{{u"Label"_s, label}, {u"ProgramArguments"_s, QStringList{path(u"sleeps.sh"_s)}}};
    if (runAtLoad)
        job.insert(u"RunAtLoad"_s, true);
    if (keepAlive)
        job.insert(u"KeepAlive"_s, true);
    return JobFixtures::writeFile(agentsFolder() + u'/' + label + u".plist"_s, JobFixtures::xmlPlist(job));
}

int AutostartTest::launchctl(const QStringList& arguments, const QString& program) const {
    const JobFixtures::Outcome outcome = JobFixtures::run(program, arguments, m_environment, patience);
    if (outcome.exitCode != 0)
        qWarning("launchctl %s: %s", qPrintable(arguments.join(u' ')), qPrintable(outcome.err));
    return outcome.exitCode;
}

qint64 AutostartTest::pidOf(const QString& label) const {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(launchctlProgram, {u"print"_s, domain() + u'/' + label});
    if (!process.waitForFinished(patience) || process.exitCode() != 0)
        return -1;
    const auto match =
        QRegularExpression(u"(?m)^\\s*pid = (\\d+)$"_s).match(QString::fromUtf8(process.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

bool AutostartTest::login() const {
    QProcess session;
    session.setProcessEnvironment(m_environment);
    session.start(u"setsid"_s, {u"--wait"_s, u"gio"_s, u"launch"_s, entryPath()});
    return session.waitForFinished(patience) && session.exitCode() == 0;
}

void AutostartTest::entryFollowsTheLoadedJobs_data() {
    // Steps: "+a" bootstraps job a, "-a" boots it out; expected: whether the entry exists after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("entryAfter");
    QTest::addColumn<QString>("configHome"); // relative to the sandbox; empty: XDG_CONFIG_HOME unset

    QTest::newRow("first bootstrap writes it, last bootout removes it")
        << QStringList{u"+a"_s, u"-a"_s} << QList<bool>{true, false} << QString();
    QTest::newRow("a second job keeps it until both are out")
        << QStringList{u"+a"_s, u"+b"_s, u"-a"_s, u"-b"_s} << QList<bool>{true, true, true, false}
        << QString();
    QTest::newRow("loading again after the last bootout writes it again")
        << QStringList{u"+a"_s, u"-a"_s, u"+b"_s} << QList<bool>{true, false, true} << QString();
    QTest::newRow("XDG_CONFIG_HOME is honoured")
        << QStringList{u"+a"_s, u"-a"_s} << QList<bool>{true, false} << u"elsewhere/config"_s;
}

void AutostartTest::entryFollowsTheLoadedJobs() {
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, entryAfter);
    QFETCH(QString, configHome);
    if (!configHome.isEmpty()) {
        m_configHome = path(configHome);
        m_environment.insert(u"XDG_CONFIG_HOME"_s, m_configHome);
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString label = u"com.example.autostart."_s + steps.at(i).mid(1);
        if (steps.at(i).startsWith(u'+')) {
            QVERIFY(writeJob(label, true, false));
            QCOMPARE(launchctl({u"bootstrap"_s, domain(), agentsFolder() + u'/' + label + u".plist"_s}), 0);
        } else {
            QCOMPARE(launchctl({u"bootout"_s, domain() + u'/' + label}), 0);
        }
        QVERIFY2(QFile::exists(entryPath()) == entryAfter.at(i), qPrintable(u"after "_s + steps.at(i)));
    }
    QVERIFY2(!QFile::exists(path(u"home/.config/autostart/kivu-launchd.desktop"_s)) || configHome.isEmpty(),
             "with XDG_CONFIG_HOME set, nothing goes to ~/.config");
}

void AutostartTest::entryStartsTheJobsAtLogin_data() {
    // The entry names the launchctl program where it lies, however odd its folder's name.
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << u"bin"_s;
    QTest::newRow("spaces, as in a bundle") << u"Kivu RFID Bridge.app/Contents/Helpers"_s;
    // Not "%": it is written as desktop entries require ("%%"), but GLib looks for the program
    // before it undoes that, so no GLib-based session could start such an entry anyway.
    QTest::newRow("quotes, dollar, backslash") << u"a \"b\" $HOME \\c"_s;
}

void AutostartTest::entryStartsTheJobsAtLogin() {
    QFETCH(QString, folder);
    const QString program = path(folder + u"/launchctl"_s);
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    QVERIFY(QFile::copy(launchctlProgram, program));
    // The entry point hands everything but print to the runner beside it.
    const QString runner = QFileInfo(launchctlProgram).path() + u"/launchctl-jobs"_s;
    if (QFile::exists(runner))
        QVERIFY(QFile::copy(runner, QFileInfo(program).path() + u"/launchctl-jobs"_s));
    QVERIFY(writeJob(u"com.example.autostart.login"_s, true, true));
    QCOMPARE(launchctl({u"bootstrap"_s, domain(), agentsFolder() + u"/com.example.autostart.login.plist"_s},
                       program),
             0);
    QVERIFY(QFile::exists(entryPath()));
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entryPath()});
        QVERIFY(validate.waitForFinished(patience));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }

    reboot();
    QVERIFY(!loaded(u"com.example.autostart.login"_s));
    QVERIFY(login());
    QTRY_VERIFY_WITH_TIMEOUT(pidOf(u"com.example.autostart.login"_s) > 0, 5000);
}

void AutostartTest::loginLoadsWhatLaunchdWould_data() {
    QTest::addColumn<bool>("runAtLoad");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("started");
    QTest::newRow("RunAtLoad") << true << false << true;
    QTest::newRow("KeepAlive") << false << true << true;
    QTest::newRow("both") << true << true << true;
    QTest::newRow("neither: loaded only on demand") << false << false << false;
}

void AutostartTest::loginLoadsWhatLaunchdWould() {
    QFETCH(bool, runAtLoad);
    QFETCH(bool, keepAlive);
    QFETCH(bool, started);
    // One job the row describes, one always started, and files that are not jobs at all.
    QVERIFY(writeJob(u"com.example.autostart.row"_s, runAtLoad, keepAlive));
    QVERIFY(writeJob(u"com.example.autostart.always"_s, true, false));
    QVERIFY(JobFixtures::writeFile(agentsFolder() + u"/damaged.plist"_s, "<plist><dict><key>Label"));
    QVERIFY(JobFixtures::writeFile(agentsFolder() + u"/notes.txt"_s, "not a job"));
    QCOMPARE(launchctl({u"bootstrap"_s, domain(), agentsFolder() + u"/com.example.autostart.always.plist"_s}),
             0);
    const qint64 before = pidOf(u"com.example.autostart.always"_s);
    QVERIFY(before > 0);

    // Run again while a job is loaded, it leaves that job alone.
    QCOMPARE(launchctl({u"load-user-jobs"_s}), 0);
    QCOMPARE(pidOf(u"com.example.autostart.always"_s), before);
    QCOMPARE(loaded(u"com.example.autostart.row"_s), started);

    reboot();
    QCOMPARE(launchctl({u"load-user-jobs"_s}), 0);
    QVERIFY(pidOf(u"com.example.autostart.always"_s) > 0);
    QCOMPARE(loaded(u"com.example.autostart.row"_s), started);
    QVERIFY(QFile::exists(entryPath()));

    // Once no job would start at login, the entry removes itself.
    QVERIFY(QFile::remove(agentsFolder() + u"/com.example.autostart.always.plist"_s));
    QVERIFY(QFile::remove(agentsFolder() + u"/com.example.autostart.row.plist"_s));
    reboot();
    QCOMPARE(launchctl({u"load-user-jobs"_s}), 0);
    QVERIFY(!QFile::exists(entryPath()));
}

// The desktop runs the entry's Exec line at the next login, as this user: an entry, or a folder
// holding it, that someone else controls is refused with the runner's own words, and nothing is
// written into it. An entry of the user's own that others could have changed is written anew.
void AutostartTest::loginEntryTrustsNoOneElse_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("ours");       // the entry is the runner's own afterwards
    QTest::addColumn<QString>("refusal"); // on standard error; empty: none
    QTest::newRow("autostart folder writable by others")
        << u"autostart 0777"_s << false
        << u"/autostart: Path had bad ownership/permissions: writable by others (mode 0777)"_s;
    QTest::newRow("autostart folder open to all but sticky")
        << u"autostart 1777"_s << false
        << u"/autostart: Path had bad ownership/permissions: writable by others (mode 1777)"_s;
    QTest::newRow("configuration folder writable by its group")
        << u".config 0770"_s << false
        << u"/.config: Path had bad ownership/permissions: writable by its group (mode 0770)"_s;
    QTest::newRow("autostart folder of another user")
        << u"autostart nobody"_s << false
        << u"/autostart: Path had bad ownership/permissions: owned by uid"_s;
    QTest::newRow("entry of another user")
        << u"entry nobody"_s << false
        << u"kivu-launchd.desktop: Path had bad ownership/permissions: owned by uid"_s;
    QTest::newRow("entry of ours that others could change: written anew")
        << u"entry 0666"_s << true << QString();
    QTest::newRow("a FIFO in the entry's place: never waited on") << u"entry fifo"_s << true << QString();
    QTest::newRow("a link in the entry's place: its target untouched")
        << u"entry link"_s << true << QString();
}

void AutostartTest::loginEntryTrustsNoOneElse() {
    QFETCH(QString, stage);
    QFETCH(bool, ours);
    QFETCH(QString, refusal);
    if (stage.endsWith(u"nobody"_s) && (::geteuid() != 0 || !::getpwnam("nobody")))
        QSKIP("handing a file to another user needs root and a user \"nobody\"");
    const QString folder = QFileInfo(entryPath()).path();
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(m_configHome).constData(), 0700), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QByteArray planted = "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/sh -c planted\n";
    const QString elsewhere = path(u"elsewhere.desktop"_s);
    if (stage == u"autostart 0777"_s)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    else if (stage == u"autostart 1777"_s)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    else if (stage == u".config 0770"_s)
        QCOMPARE(::chmod(QFile::encodeName(m_configHome).constData(), 0770), 0);
    else if (stage == u"autostart nobody"_s)
        QVERIFY(handToNobody(folder));
    else if (stage == u"entry fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(entryPath()).constData(), 0600), 0);
    else if (stage == u"entry link"_s)
        QVERIFY(JobFixtures::writeFile(elsewhere, planted) && QFile::link(elsewhere, entryPath()));
    else
        QVERIFY(JobFixtures::writeFile(entryPath(), planted));
    if (stage == u"entry nobody"_s)
        QVERIFY(handToNobody(entryPath()));
    if (stage == u"entry 0666"_s)
        QCOMPARE(::chmod(QFile::encodeName(entryPath()).constData(), 0666), 0);

    const QString label = u"com.example.autostart.a"_s;
    QVERIFY(writeJob(label, true, false));
    const JobFixtures::Outcome loaded = JobFixtures::run(
        launchctlProgram, {u"bootstrap"_s, domain(), agentsFolder() + u'/' + label + u".plist"_s},
        m_environment, patience);
    QCOMPARE(loaded.exitCode, 0); // the job itself is loaded either way
    QVERIFY2(refusal.isEmpty() ? loaded.err.isEmpty() : loaded.err.contains(refusal), qPrintable(loaded.err));
    if (ours) {
        QCOMPARE(modeOf(entryPath()), 0600);
        QVERIFY(contentOf(entryPath()).contains(" load-user-jobs\n"));
        QVERIFY(!contentOf(entryPath()).contains("planted"));
    } else if (stage.startsWith(u"entry"_s)) {
        QCOMPARE(contentOf(entryPath()), planted);
    } else {
        QVERIFY(!QFileInfo::exists(entryPath()));
    }
    if (stage == u"entry link"_s)
        QCOMPARE(contentOf(elsewhere), planted);

    // The last bootout removes only an entry of the runner's own.
    const JobFixtures::Outcome unloaded =
        JobFixtures::run(launchctlProgram, {u"bootout"_s, domain() + u'/' + label}, m_environment, patience);
    QCOMPARE(unloaded.exitCode, 0);
    QCOMPARE(QFileInfo::exists(entryPath()), stage == u"entry nobody"_s);
}

// The folders and the entry are the user's alone whatever the umask: the configuration and
// autostart folders 0700, as the XDG base directory rules ask, and the entry 0600.
void AutostartTest::loginEntryIsTheUsersAloneUnderAnyUmask_data() {
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 002") << 002;
    QTest::newRow("umask 022") << 022;
}

void AutostartTest::loginEntryIsTheUsersAloneUnderAnyUmask() {
    QFETCH(int, umask);
    const QString label = u"com.example.autostart.a"_s;
    QVERIFY(writeJob(label, true, false));
    const mode_t previous = ::umask(static_cast<mode_t>(umask)); // the runner inherits it
    const int loaded = launchctl({u"bootstrap"_s, domain(), agentsFolder() + u'/' + label + u".plist"_s});
    ::umask(previous);
    QCOMPARE(loaded, 0);
    QCOMPARE(modeOf(m_configHome), 0700);
    QCOMPARE(modeOf(QFileInfo(entryPath()).path()), 0700);
    QCOMPARE(modeOf(entryPath()), 0600);
    // The next bootstrap trusts what this one made, and leaves it as it is.
    QCOMPARE(launchctl({u"bootout"_s, domain() + u'/' + label}), 0);
    QCOMPARE(launchctl({u"bootstrap"_s, domain(), agentsFolder() + u'/' + label + u".plist"_s}), 0);
    QCOMPARE(modeOf(entryPath()), 0600);
}

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
