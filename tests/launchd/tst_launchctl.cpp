// Runs the launchctl stand-in as a real program. Every test gets its own home and runtime folder,
// and every process it starts carries a marker in its environment, so that cleanup() can find and
// end whatever a failing test left behind.

#include "JobFixtures.h"
#include "ProcessScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Both macros must expand to plain string literals, because QStringLiteral builds the string at
// compile time. Tests use the first program unless they pass another; the runner is started
// directly just once, to compare its print output with that of the first.
const QString launchctlProgram = QStringLiteral(KIVU_LAUNCHCTL);
const QString runnerProgram = QStringLiteral(KIVU_LAUNCHCTL_RUNNER);
const QString markerName = u"KIVU_LAUNCHD_TEST_SANDBOX"_s;
// init() sets this to 0.2 so that kept-alive jobs restart quickly. Tests that measure the delay,
// or need it to outlast them, override it through environmentWith().
const QString throttleName = u"KIVU_LAUNCHD_THROTTLE_SECONDS"_s;
constexpr int patience = 10000; // ms, for whatever happens in other processes
// The exit code print and kickstart give for a label that is not loaded. bootout answers the same
// situation with 3, so the two must not be mixed up in new tests.
constexpr int noSuchService = 113;

// The job programs the tests load; each appends its pid to the file named by its first argument.
// Forks leaves a child of its own running and notes that child's pid in the same file + ".child".
enum class Job { Sleeps, Exits, IgnoresTerm, Forks };

using JobFixtures::Outcome;

// Result of one print call. The exit code starts at -1, which no finished process returns, so a
// default value cannot pass for success.
struct Printed {
    int exitCode = -1;
    QString text;

    // The first line that reads "pid = N" once trimmed, as the application takes it; -1 if none.
    [[nodiscard]] qint64 pid() const { return number(u"(?m)^\\s*pid = (-?\\d+)\\s*$"_s); }
    // Stricter than pid(): exactly one leading tab and nothing after the number. A job that is
    // loaded but was never started gives 0, while text without the line gives -1, so the tests can
    // tell the two apart.
    [[nodiscard]] int runs() const { return static_cast<int>(number(u"(?m)^\\truns = (\\d+)$"_s)); }

private:
    // (?m) lets ^ and $ match at every line break, so the pattern can hit a line in the middle of
    // the output, and the first hit counts. "\tpid = 412" captures "412" and gives 412.
    [[nodiscard]] qint64 number(const QString& pattern) const {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
};

// A file that cannot be opened reads as empty text. Polling can therefore begin before the job has
// created its file, but a comparison with an empty string also passes when the file does not
// exist.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Lets Job serve as a column type in the _data() tables and be read back with QFETCH. The macro
// specializes a Qt template, so it has to stand at global scope, outside the namespace that holds
// the enum.
Q_DECLARE_METATYPE(Job)

class LaunchctlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once, and init() and cleanup() around every data row. Each row
    // therefore starts in an empty sandbox with no job loaded.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with its table by name: x_data() runs before x(), and it runs before
    // init() too. No sandbox exists at that moment, so the tables hold relative paths or markers
    // such as @PLIST@ that the test body fills in.
    void malformedCommandLinesPrintUsage_data();
    void malformedCommandLinesPrintUsage();
    void unknownJobIsAnError_data();
    void unknownJobIsAnError();
    void otherUsersDomainIsRefused_data();
    void otherUsersDomainIsRefused();
    void invalidPropertyListIsRefused_data();
    void invalidPropertyListIsRefused();
    void printShowsTheJobsProcess_data();
    void printShowsTheJobsProcess();
    void printEntryAnswersAsTheRunnerDoes_data();
    void printEntryAnswersAsTheRunnerDoes();
    void printEntryWithoutItsRunnerSaysSo();
    void printRestoresAMissingSummary();
    void loadStartsTheJobWhenAsked_data();
    void loadStartsTheJobWhenAsked();
    void jobRunsInItsOwnSetting_data();
    void jobRunsInItsOwnSetting();
    void outputAndErrorAreAppended();
    void unrunnableProgramIsReported();
    void jobTextCannotPassForThePidLine();
    void leftoversOfAnEndedJobAreStopped();
    void stateFolder_data();
    void stateFolder();
    void keepAliveRestartsKilledJob();
    void keepAliveRestartsAreThrottled();
    void jobWithoutKeepAliveStaysLoadedAfterExit();
    void kickstart_data();
    void kickstart();
    void bootout_data();
    void bootout();
    void secondBootstrapOfLoadedLabelFails();
    void recordedJobPidNeedsItsStartTime_data();
    void recordedJobPidNeedsItsStartTime();
    void staleRecordIsNotLoaded_data();
    void staleRecordIsNotLoaded();
    void killedSupervisorUnloadsTheJob_data();
    void killedSupervisorUnloadsTheJob();
    void bootstrapLeavesCallersOutputClosed();
    void jobSurvivesCallersProcessGroup();
    void printsDuringRestartsSeeALoadedJob();
    void noProcessOfTheJobOutlivesBootout_data();
    void noProcessOfTheJobOutlivesBootout();
    void supervisorWithoutItsRecordStops_data();
    void supervisorWithoutItsRecordStops();
    void bootstrapAfterALostRecordRunsOneCopy();

private:
    // Works only between init() and cleanup(), because m_sandbox is null outside them; a _data()
    // function must not call it. An empty argument gives the sandbox folder itself, which several
    // tests use as path(QString()).
    [[nodiscard]] QString path(const QString& relative) const { return m_sandbox->filePath(relative); }
    // For user id 1000 this is "gui/1000", and service(u"com.example.job"_s) is then
    // "gui/1000/com.example.job". Both are static and need no sandbox, so the tables may use them.
    [[nodiscard]] static QString domain() { return u"gui/"_s + QString::number(::getuid()); }
    [[nodiscard]] static QString service(const QString& label) { return domain() + u'/' + label; }
    // The record the supervisor's state is read from, under the XDG_RUNTIME_DIR set by init(). It
    // does not apply when that variable is removed, as one row of stateFolder() does.
    [[nodiscard]] QString statePath(const QString& label) const {
        return path(u"run/kivu-launchd/"_s + label + u".state"_s);
    }
    // Written by the job scripts, not by launchctl: one line per start, so its line count is an
    // independent check on the "runs" line of print. It lies outside the state folder and so
    // survives loseRecord().
    [[nodiscard]] QString recordPath(const QString& label) const { return path(label + u".pids"_s); }
    [[nodiscard]] QString outLog(const QString& label) const {
        return path(u"home/Library/Logs/"_s + label + u".log"_s);
    }
    [[nodiscard]] QString errorLog(const QString& label) const {
        return path(u"home/Library/Logs/"_s + label + u".err.log"_s);
    }
    [[nodiscard]] QString plistPath(const QString& label) const { return path(label + u".plist"_s); }
    // The complete "NAME=value" entry as it stands in a process environment. It has to match what
    // init() inserts byte for byte, or cleanup() finds nothing to end. The value is the sandbox
    // path, so a sweep does not touch processes of another sandbox.
    [[nodiscard]] QByteArray marker() const { return (markerName + u'=' + path(QString())).toUtf8(); }
    [[nodiscard]] QString scriptFor(Job job) const;
    [[nodiscard]] QVariantMap definition(const QString& label, Job job) const;
    [[nodiscard]] QProcessEnvironment environmentWith(const QString& name, const QString& value) const;

    [[nodiscard]] Outcome launchctl(const QStringList& arguments, const QProcessEnvironment& environment,
                                    const QString& program = launchctlProgram) const;
    [[nodiscard]] Outcome launchctl(const QStringList& arguments) const {
        return launchctl(arguments, m_environment);
    }
    [[nodiscard]] Printed print(const QString& label) const;
    [[nodiscard]] bool load(const QVariantMap& definition, const QProcessEnvironment& environment) const;
    [[nodiscard]] bool load(const QVariantMap& definition) const { return load(definition, m_environment); }
    [[nodiscard]] QList<qint64> recorded(const QString& label) const;
    [[nodiscard]] pid_t childOf(const QString& label) const;
    [[nodiscard]] QByteArray stateValue(const QString& label, const QByteArray& key) const;
    [[nodiscard]] bool editState(const QString& label,
                                 const QList<std::pair<QByteArray, QByteArray>>& changes) const;
    // Returns 0 if the process does not start, so callers check for a positive pid before using
    // it.
    [[nodiscard]] pid_t startUnrelatedProcess();

    std::unique_ptr<QTemporaryDir> m_sandbox;
    QProcessEnvironment m_environment;
    // Keeps the QProcess objects alive until cleanup(). Destroying a QProcess kills its process,
    // which would spoil the tests that check that an unrelated process is left running.
    std::vector<std::unique_ptr<QProcess>> m_unrelated;
};

void LaunchctlTest::initTestCase() {
    // Checked once up front, so that a wrong build path is named here instead of showing up as a
    // puzzling failure in every test.
    QVERIFY2(QFileInfo(launchctlProgram).isExecutable(), qPrintable(launchctlProgram));
    // Supervisors outlive the launchctl that started them and are adopted by the nearest
    // subreaper. Being that subreaper lets this test reap them instead of leaving zombies behind.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

// Builds a new sandbox and environment for one data row. The temporary folder has to come first,
// since path() and everything made with it depend on it.
void LaunchctlTest::init() {
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->isValid());
    QVERIFY(QDir().mkpath(path(u"home"_s)));
    QVERIFY(QDir().mkpath(path(u"run"_s)));
    // The script notes its pid first and then replaces itself with sleep by exec, which keeps the
    // pid. The recorded number is thus the long-running process itself, and a signal to it ends
    // the whole job.
    QVERIFY(JobFixtures::writeScript(path(u"sleeps.sh"_s), "echo $$ >> \"$1\"\nexec sleep 600\n"));
    // Ends right after noting its pid. A line in the file proves that the job started, not that
    // its end has been recorded, so tests that need the end also wait for "last exit code" in
    // print.
    QVERIFY(JobFixtures::writeScript(path(u"exits.sh"_s), "echo $$ >> \"$1\"\n"));
    // A signal ignored through trap '' stays ignored across exec, so the sleep ignores SIGTERM as
    // well and takes SIGKILL to end.
    QVERIFY(JobFixtures::writeScript(path(u"ignores-term.sh"_s),
                                     "trap '' TERM\necho $$ >> \"$1\"\nexec sleep 600\n"));
    // The child's pid is written before the script's own. As soon as recorded() shows the start,
    // childOf() has its number too. The final wait keeps the script running as long as its child.
    QVERIFY(JobFixtures::writeScript(path(u"forks.sh"_s),
                                     "sleep 600 &\necho $! >> \"$1.child\"\necho $$ >> \"$1\"\nwait\n"));

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u"HOME"_s, path(u"home"_s));
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, path(u"run"_s));
    m_environment.remove(u"XDG_CONFIG_HOME"_s); // the login entry goes into the sandbox's home
    m_environment.insert(throttleName, u"0.2"_s);
    m_environment.insert(u"KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS"_s, u"0.5"_s);
    // Read back by two rows of jobRunsInItsOwnSetting(): one expects the job to see this value,
    // the other expects the job's own variable of the same name to replace it.
    m_environment.insert(u"KIVU_TEST_INHERITED"_s, u"from the caller"_s);
    m_environment.insert(markerName, path(QString()));
}

// The order matters: first end every marked process, then let the QProcess objects collect theirs,
// then reap adopted supervisors and jobs, and remove the folder last, when nothing is left that
// could still write into it.
void LaunchctlTest::cleanup() {
    // A supervisor may start a job while this sweeps, so sweep until a look finds nothing.
    const auto sweep = [this] {
        const QList<pid_t> found = ProcessScan::withEnvironmentEntry(marker());
        for (const pid_t pid : found)
            ::kill(pid, SIGKILL);
        // Judges the list taken before the kills. A sweep that found something returns false and
        // so forces another look; success means that a whole look came back empty.
        return found.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(sweep(), patience);
    // These processes inherit the marker, so the sweep has already killed them and the wait is
    // short. Waiting here lets each QProcess collect its own child before reapAdoptedChildren()
    // runs.
    for (const auto& process : m_unrelated)
        process->waitForFinished(patience);
    m_unrelated.clear();
    ProcessScan::reapAdoptedChildren();
    // Destroying the QTemporaryDir deletes the folder with all logs, records and scripts of this
    // row.
    m_sandbox.reset();
}

QString LaunchctlTest::scriptFor(Job job) const {
    switch (job) {
    case Job::Sleeps:
        return path(u"sleeps.sh"_s);
    case Job::Exits:
        return path(u"exits.sh"_s);
    case Job::IgnoresTerm:
        return path(u"ignores-term.sh"_s);
    case Job::Forks:
        return path(u"forks.sh"_s);
    }
    // Reached only with a value outside the enum. The switch has no default on purpose of the
    // compiler's check: a new Job without a case can then be warned about.
    return {};
}

// The base definition that tests adapt by inserting or replacing keys. It starts at load and has
// no KeepAlive key, so an ended job stays ended unless a test adds one. The first argument of the
// script is recordPath(label), which makes every start countable through recorded().
QVariantMap LaunchctlTest::definition(const QString& label, Job job) const {
    return {{u"Label"_s, label},
            {u"ProgramArguments"_s, QStringList{scriptFor(job), recordPath(label)}},
            {u"RunAtLoad"_s, true},
            {u"StandardOutPath"_s, outLog(label)},
            {u"StandardErrorPath"_s, errorLog(label)}};
}

// Changes a copy, so one test can load a job with other settings while print() and the remaining
// calls keep using m_environment.
QProcessEnvironment LaunchctlTest::environmentWith(const QString& name, const QString& value) const {
    QProcessEnvironment environment = m_environment;
    environment.insert(name, value);
    return environment;
}

// The common way to run launchctl to its end and get exit code, output and errors together. Tests
// that need several calls at once, or a shell as the caller, start a QProcess themselves.
Outcome LaunchctlTest::launchctl(const QStringList& arguments, const QProcessEnvironment& environment,
                                 const QString& program) const {
    return JobFixtures::run(program, arguments, environment, patience);
}

// Asks with m_environment, so it sees jobs whose record lies in the sandbox's runtime folder.
// Error text is dropped; tests that check it call launchctl() directly.
Printed LaunchctlTest::print(const QString& label) const {
    const Outcome outcome = launchctl({u"print"_s, service(label)});
    return {outcome.exitCode, outcome.out};
}

// Writes the definition as XML to a file named after its label and bootstraps it. Success means
// that launchctl returned 0, not that the script has already noted its pid, so callers go on to
// poll recorded(). A failure is logged with launchctl's message, since callers see just false.
bool LaunchctlTest::load(const QVariantMap& definition, const QProcessEnvironment& environment) const {
    const QString plist = plistPath(definition.value(u"Label"_s).toString());
    if (!JobFixtures::writeFile(plist, JobFixtures::xmlPlist(definition)))
        return false;
    const Outcome outcome = launchctl({u"bootstrap"_s, domain(), plist}, environment);
    if (outcome.exitCode != 0)
        qWarning("bootstrap exited with %d: %s", outcome.exitCode, qPrintable(outcome.err));
    return outcome.exitCode == 0;
}

// The pids of all starts so far, oldest first: constFirst() is the original process and
// constLast() the newest. The list is empty until the script has written its first line, so take
// neither before waiting for a size.
QList<qint64> LaunchctlTest::recorded(const QString& label) const {
    QList<qint64> pids;
    // The text ends with a line break, which would otherwise add an empty entry that converts to
    // pid 0. "412\n519\n" gives 412 and 519.
    const QStringList lines = readText(recordPath(label)).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        pids.append(line.toLongLong());
    return pids;
}

// Gives 0 if the file is missing. It is meant for a job that started once: after two starts the
// text holds two numbers, which toInt() rejects, and the result is 0 again.
pid_t LaunchctlTest::childOf(const QString& label) const {
    return readText(recordPath(label) + u".child"_s).trimmed().toInt();
}

// Reads one value from the record's key=value lines. A missing file or key gives an empty array,
// which toInt() turns into 0, so check the pid before sending it a signal.
QByteArray LaunchctlTest::stateValue(const QString& label, const QByteArray& key) const {
    QFile file(statePath(label));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The '=' belongs to the comparison so that a key does not match a longer one that begins
        // the same way. For "supervisor-pid=812" the key has 14 characters, and the text from
        // position 15 on is "812".
        if (line.startsWith(key + '='))
            return line.sliced(key.size() + 1);
    }
    return {};
}

// Replaces values in an existing record and leaves the other lines as they are. A key the record
// lacks is not added and is not reported: the function still returns true if the file could be
// written.
bool LaunchctlTest::editState(const QString& label,
                              const QList<std::pair<QByteArray, QByteArray>>& changes) const {
    QFile file(statePath(label));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Splitting and joining at '\n' are exact opposites, the empty piece after a final line break
    // included, so unchanged lines come back byte for byte.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (QByteArray& line : lines) {
        for (const auto& [key, value] : changes) {
            if (line.startsWith(key + '='))
                line = key + '=' + value;
        }
    }
    return JobFixtures::writeFile(statePath(label), lines.join('\n'));
}

// Starts a process that has nothing to do with launchd, for tests that write its pid into a
// record. It gets m_environment and thus the marker, so cleanup() ends it with the rest.
pid_t LaunchctlTest::startUnrelatedProcess() {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->start(u"/bin/sleep"_s, {u"600"_s});
    if (!process->waitForStarted(patience))
        return 0;
    // The pid is taken before the move, because process is null afterwards.
    const auto pid = static_cast<pid_t>(process->processId());
    m_unrelated.push_back(std::move(process));
    return pid;
}

void LaunchctlTest::malformedCommandLinesPrintUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    const QString job = service(u"com.example.job"_s);
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"start"_s, job};
    QTest::newRow("print without a target") << QStringList{u"print"_s};
    QTest::newRow("print of a whole domain") << QStringList{u"print"_s, domain()};
    QTest::newRow("system domain") << QStringList{u"print"_s, u"system/com.example.job"_s};
    QTest::newRow("user id that is not a number") << QStringList{u"print"_s, u"gui/abc/com.example.job"_s};
    QTest::newRow("negative user id") << QStringList{u"print"_s, u"gui/-1/com.example.job"_s};
    QTest::newRow("empty label") << QStringList{u"print"_s, domain() + u'/'};
    // The label becomes a file name in the state folder (label + ".state"), so a slash in it would
    // point into another folder.
    QTest::newRow("label with a slash") << QStringList{u"print"_s, domain() + u"/com/example"_s};
    QTest::newRow("label that is a parent folder") << QStringList{u"print"_s, domain() + u"/.."_s};
    QTest::newRow("extra argument") << QStringList{u"print"_s, job, u"extra"_s};
    QTest::newRow("bootstrap without a property list") << QStringList{u"bootstrap"_s, domain()};
    // The expected code is 64, not the 5 of a failed bootstrap: the wrong kind of target has to be
    // noticed before the property list counts.
    QTest::newRow("bootstrap into a service") << QStringList{u"bootstrap"_s, job, u"/tmp/job.plist"_s};
    QTest::newRow("bootout of a whole domain") << QStringList{u"bootout"_s, domain()};
    QTest::newRow("kickstart of a whole domain") << QStringList{u"kickstart"_s, domain()};
    QTest::newRow("kickstart with an unknown option") << QStringList{u"kickstart"_s, u"-x"_s, job};
    QTest::newRow("-k for print") << QStringList{u"print"_s, u"-k"_s, job};
}

void LaunchctlTest::malformedCommandLinesPrintUsage() {
    QFETCH(QStringList, arguments);
    const Outcome outcome = launchctl(arguments);
    QCOMPARE(outcome.exitCode, 64);
    QVERIFY2(outcome.err.contains(u"Usage"_s), qPrintable(outcome.err));
    // Usage goes to the error stream alone. Whoever parses standard output, as Printed does, must
    // not find text there after a failure.
    QCOMPARE(outcome.out, QString());
}

void LaunchctlTest::unknownJobIsAnError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QString job = service(u"com.example.absent"_s);
    QTest::newRow("print") << QStringList{u"print"_s, job} << noSuchService;
    QTest::newRow("kickstart") << QStringList{u"kickstart"_s, job} << noSuchService;
    QTest::newRow("kickstart -k") << QStringList{u"kickstart"_s, u"-k"_s, job} << noSuchService;
    QTest::newRow("bootout by label") << QStringList{u"bootout"_s, job} << 3;
    // The marker stands for a path in the sandbox, which does not exist yet while this table is
    // built.
    QTest::newRow("bootout by property list") << QStringList{u"bootout"_s, domain(), u"@PLIST@"_s} << 3;
}

void LaunchctlTest::unknownJobIsAnError() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QString label = u"com.example.absent"_s;
    // Written for every row although one row uses it. That file describes a valid job, so bootout
    // by property list fails because the job is not loaded, not because the file is bad.
    QVERIFY(JobFixtures::writeFile(plistPath(label), JobFixtures::xmlPlist(definition(label, Job::Sleeps))));
    // Replaces the marker inside each argument; rows without it pass through unchanged.
    arguments.replaceInStrings(u"@PLIST@"_s, plistPath(label));

    const Outcome outcome = launchctl(arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY(!outcome.err.isEmpty());
    QCOMPARE(outcome.out, QString());
    // No failed command may have started the job as a side effect. An empty list means that the
    // script never ran.
    QVERIFY(recorded(label).isEmpty());
}

void LaunchctlTest::otherUsersDomainIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    // Any user id but the caller's will do, and the user need not exist. With id 1000 the rows ask
    // for "gui/1001".
    const QString other = u"gui/"_s + QString::number(::getuid() + 1);
    const QString job = other + u"/com.example.job"_s;
    QTest::newRow("print") << QStringList{u"print"_s, job};
    QTest::newRow("kickstart -k") << QStringList{u"kickstart"_s, u"-k"_s, job};
    QTest::newRow("bootout by label") << QStringList{u"bootout"_s, job};
    QTest::newRow("bootout by property list") << QStringList{u"bootout"_s, other, u"@JOB_PLIST@"_s};
    QTest::newRow("bootstrap") << QStringList{u"bootstrap"_s, other, u"@OTHER_PLIST@"_s};
}

void LaunchctlTest::otherUsersDomainIsRefused() {
    QFETCH(QStringList, arguments);
    const QString label = u"com.example.job"_s;
    const QString otherLabel = u"com.example.other"_s;
    // A job with the same label is loaded in the caller's own domain first. A launchctl that
    // ignored the user id would find this job and act on it, which the checks at the end would
    // show.
    QVERIFY(load(definition(label, Job::Sleeps)));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    QVERIFY(JobFixtures::writeFile(plistPath(otherLabel),
                                   JobFixtures::xmlPlist(definition(otherLabel, Job::Sleeps))));
    arguments.replaceInStrings(u"@JOB_PLIST@"_s, plistPath(label));
    arguments.replaceInStrings(u"@OTHER_PLIST@"_s, plistPath(otherLabel));

    const Outcome outcome = launchctl(arguments);
    // The exact code is left open; the test asks only for failure, a message, and empty standard
    // output.
    QVERIFY2(outcome.exitCode != 0, qPrintable(outcome.out));
    QVERIFY(!outcome.err.isEmpty());
    QCOMPARE(outcome.out, QString());

    // This user's job of the same name is untouched, and nothing was loaded.
    const Printed printed = print(label);
    QCOMPARE(printed.pid(), recorded(label).constFirst());
    QCOMPARE(printed.runs(), 1);
    QCOMPARE(print(otherLabel).exitCode, noSuchService);
}

void LaunchctlTest::invalidPropertyListIsRefused_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    // Every row but the first three departs from this valid definition in one respect, so a
    // refusal can be put down to that one change.
    const QVariantMap valid{{u"Label"_s, u"com.example.bad"_s},
                            {u"ProgramArguments"_s, QStringList{u"/bin/sleep"_s, u"600"_s}},
                            {u"RunAtLoad"_s, true}};
    // Works on a copy of the valid definition, so rows do not influence one another. Inserting an
    // existing key replaces its value.
    const auto with = [&valid](const QString& key, const QVariant& value) {
        QVariantMap changed = valid;
        changed.insert(key, value);
        return JobFixtures::xmlPlist(changed);
    };
    const auto without = [&valid](const QString& key) {
        QVariantMap changed = valid;
        changed.remove(key);
        return JobFixtures::xmlPlist(changed);
    };
    QTest::newRow("missing file") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("not a property list") << true << QByteArray("Label=com.example.bad\n");
    // Cutting 30 bytes from the end takes the closing plist tag with it, so the XML is no longer
    // well formed.
    QTest::newRow("truncated XML") << true << JobFixtures::xmlPlist(valid).chopped(30);
    QTest::newRow("top level is an array") << true << JobFixtures::xmlPlist(QVariantList{valid});
    QTest::newRow("Label missing") << true << without(u"Label"_s);
    QTest::newRow("Label empty") << true << with(u"Label"_s, QString());
    QTest::newRow("Label with a slash") << true << with(u"Label"_s, u"com/example"_s);
    QTest::newRow("Label not a string") << true << with(u"Label"_s, 7);
    QTest::newRow("ProgramArguments missing") << true << without(u"ProgramArguments"_s);
    QTest::newRow("ProgramArguments empty") << true << with(u"ProgramArguments"_s, QStringList());
    QTest::newRow("ProgramArguments a string") << true << with(u"ProgramArguments"_s, u"/bin/sleep"_s);
    QTest::newRow("ProgramArguments holding a number")
        << true << with(u"ProgramArguments"_s, QVariantList{u"/bin/sleep"_s, 600});
    QTest::newRow("program name empty") << true << with(u"ProgramArguments"_s, QStringList{QString()});
    QTest::newRow("RunAtLoad a string") << true << with(u"RunAtLoad"_s, u"yes"_s);
    // launchd itself accepts a dictionary of conditions here. This program has to refuse it
    // instead of loading the job with a different meaning.
    QTest::newRow("KeepAlive with conditions")
        << true << with(u"KeepAlive"_s, QVariantMap{{u"SuccessfulExit"_s, false}});
    QTest::newRow("StandardOutPath a list") << true << with(u"StandardOutPath"_s, QStringList{u"/tmp/x"_s});
    QTest::newRow("EnvironmentVariables holding a number")
        << true << with(u"EnvironmentVariables"_s, QVariantMap{{u"COUNT"_s, 1}});
}

void LaunchctlTest::invalidPropertyListIsRefused() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    const QString plist = path(u"bad.plist"_s);
    // The "missing file" row skips this, so bootstrap gets a path that names nothing.
    if (exists)
        QVERIFY(JobFixtures::writeFile(plist, content));

    const Outcome outcome = launchctl({u"bootstrap"_s, domain(), plist});
    QCOMPARE(outcome.exitCode, 5);
    QVERIFY2(outcome.err.contains(u"Bootstrap failed"_s), qPrintable(outcome.err));
    QCOMPARE(print(u"com.example.bad"_s).exitCode, noSuchService);
    // Some rows use a different label or none, which the print above would not notice. Looking for
    // any state file covers them; a folder that was never created gives an empty list as well.
    QCOMPARE(QDir(path(u"run/kivu-launchd"_s)).entryList({u"*.state"_s}), QStringList());
    // Neither a supervisor nor a job may be left. The test process itself does not show up, since
    // the marker is put only into m_environment and not into the test's own environment.
    QCOMPARE(ProcessScan::withEnvironmentEntry(marker()), QList<pid_t>());
}

void LaunchctlTest::printShowsTheJobsProcess_data() {
    QTest::addColumn<bool>("binary");
    QTest::newRow("XML property list") << false;
    QTest::newRow("binary property list") << true;
}

void LaunchctlTest::printShowsTheJobsProcess() {
    QFETCH(bool, binary);
    const QString label = u"com.example.job"_s;
    const QVariantMap job = definition(label, Job::Sleeps);
    // Writes the file itself instead of calling load(), which produces XML and nothing else.
    QVERIFY(JobFixtures::writeFile(plistPath(label),
                                   binary ? JobFixtures::binaryPlist(job) : JobFixtures::xmlPlist(job)));
    const Outcome loaded = launchctl({u"bootstrap"_s, domain(), plistPath(label)});
    QCOMPARE(loaded.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);

    const Printed printed = print(label);
    QCOMPARE(printed.exitCode, 0);
    QCOMPARE(printed.pid(), recorded(label).constFirst());
    // The header repeats the target exactly as it was asked for, for example
    // "gui/1000/com.example.job = {".
    QVERIFY2(printed.text.startsWith(service(label) + u" = {\n"_s), qPrintable(printed.text));
    QVERIFY(printed.text.contains(u"\tpid = "_s));
    QVERIFY(printed.text.contains(u"\tstate = running\n"_s));
    QVERIFY(printed.text.contains(u"\tprogram = "_s + scriptFor(Job::Sleeps) + u'\n'));
}

// The shipped launchctl answers print itself, with the C library alone, from the same record the
// runner keeps; whatever it is not sure of goes to the runner. Either way the caller sees one tool.
void LaunchctlTest::printEntryAnswersAsTheRunnerDoes_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("answeredByTheEntry");
    QTest::newRow("running job") << u"com.example.job"_s << true << true;
    QTest::newRow("unknown job") << u"com.example.none"_s << false << true;
    // The accented letters lie outside ASCII. The program hands such a label to the runner, which
    // is why the last column is false although the job is loaded.
    QTest::newRow("label in other letters, handed on") << u"com.example.d\u00e9j\u00e0"_s << true << false;
}

void LaunchctlTest::printEntryAnswersAsTheRunnerDoes() {
    QFETCH(QString, label);
    QFETCH(bool, loaded);
    QFETCH(bool, answeredByTheEntry);
    QVariantMap job = definition(label, Job::Sleeps);
    // These two keys add lines to the output of print, so the comparison with the runner covers
    // them as well.
    job.insert(u"WorkingDirectory"_s, path(QString()));
    job.insert(u"KeepAlive"_s, true);
    if (loaded) {
        QVERIFY(load(job));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    }

    QProcessEnvironment traced = m_environment;
    // Makes the glibc loader write each library search to the error stream. The variable is
    // inherited, so when the entry hands the request on, the runner's loading of Qt appears in the
    // same stream.
    traced.insert(u"LD_DEBUG"_s, u"libs"_s);
    const Outcome entry = launchctl({u"print"_s, service(label)}, traced);
    // Runs without the trace, so its error text holds nothing but its own messages and can be
    // compared below.
    const Outcome runner = launchctl({u"print"_s, service(label)}, m_environment, runnerProgram);
    QCOMPARE(entry.exitCode, loaded ? 0 : noSuchService);
    QCOMPARE(entry.exitCode, runner.exitCode);
    // The job just sleeps between the two calls, so the same pid, state and run count are expected
    // and the texts must match exactly.
    QCOMPARE(entry.out, runner.out);
    if (loaded) {
        QVERIFY2(entry.out.contains(u"\tworking directory = "_s + path(QString()) + u'\n'),
                 qPrintable(entry.out));
        QVERIFY(entry.out.contains(u"\tkeepalive = 1\n"_s));
    }
    // The dynamic loader traces every library it loads; the entry has none to load, the runner
    // loads Qt.
    QCOMPARE(entry.err.contains(u"libQt6Core"_s), !answeredByTheEntry);
    // Loader lines begin with spaces, a pid and a colon, as in "   4711:". The negative lookahead
    // drops these and keeps real messages, which must equal what the runner says.
    const QStringList messages = entry.err.split(u'\n').filter(QRegularExpression(u"^(?!\\s*\\d+:)"_s));
    QCOMPARE(messages.join(u'\n').trimmed(), runner.err.trimmed());
}

void LaunchctlTest::printEntryWithoutItsRunnerSaysSo() {
    const QString alone = path(u"alone/launchctl"_s);
    QVERIFY(QDir().mkpath(path(u"alone"_s)));
    // QFile::copy also copies the permissions, so the copy can be executed. Its new folder holds
    // no launchctl-jobs, the name under which the program looks for its runner beside itself.
    QVERIFY(QFile::copy(launchctlProgram, alone));
    // bootout serves here because the program does not answer it alone; it needs the runner, which
    // is what has to fail.
    const Outcome outcome = launchctl({u"bootout"_s, service(u"com.example.job"_s)}, m_environment, alone);
    QCOMPARE(outcome.exitCode, 5);
    QVERIFY2(outcome.err.contains(u"cannot run "_s + path(u"alone/launchctl-jobs"_s)),
             qPrintable(outcome.err));
}

// A job loaded before the summary of its definition was kept: print still shows the definition,
// and keeps its summary from then on.
void LaunchctlTest::printRestoresAMissingSummary() {
    const QString label = u"com.example.job"_s;
    QVERIFY(load(definition(label, Job::Sleeps)));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    const Printed before = print(label);
    const QString summary = path(u"run/kivu-launchd/"_s + label + u".summary"_s);
    // Only the summary goes. The state record stays, so the job still counts as loaded and print
    // has to get the definition from elsewhere.
    QVERIFY(QFile::remove(summary));

    const Printed after = print(label);
    QCOMPARE(after.exitCode, 0);
    QCOMPARE(after.text, before.text);
    QVERIFY(after.text.contains(u"\tprogram = "_s + scriptFor(Job::Sleeps) + u'\n'));
    QVERIFY(QFileInfo::exists(summary));
}

void LaunchctlTest::loadStartsTheJobWhenAsked_data() {
    QTest::addColumn<bool>("runAtLoad");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("started");
    QTest::newRow("RunAtLoad") << true << false << true;
    // launchd keeps such a job running from the moment it is loaded.
    QTest::newRow("KeepAlive without RunAtLoad") << false << true << true;
    // Such a job is loaded but idle until a kickstart, which the test sends before joining the
    // other rows at the final check.
    QTest::newRow("neither") << false << false << false;
}

void LaunchctlTest::loadStartsTheJobWhenAsked() {
    QFETCH(bool, runAtLoad);
    QFETCH(bool, keepAlive);
    QFETCH(bool, started);
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Sleeps);
    job.insert(u"RunAtLoad"_s, runAtLoad);
    job.insert(u"KeepAlive"_s, keepAlive);
    QVERIFY(load(job));

    if (!started) {
        const Printed idle = print(label);
        QCOMPARE(idle.exitCode, 0);
        QCOMPARE(idle.pid(), qint64(-1));
        // The line has to be there with the value 0; a missing line would give -1 and fail.
        QCOMPARE(idle.runs(), 0);
        QVERIFY(idle.text.contains(u"\tstate = not running\n"_s));
        QCOMPARE(launchctl({u"kickstart"_s, service(label)}).exitCode, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    QCOMPARE(print(label).pid(), recorded(label).constFirst());
}

void LaunchctlTest::jobRunsInItsOwnSetting_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("command");
    // These follow "-c command", so the shell receives the first of them as $0 and the second as
    // $1.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("expected");
    const QString sh = u"/bin/sh"_s;
    QTest::newRow("standard input is the null device")
        << sh << u"readlink /proc/self/fd/0"_s << QStringList() << QVariantMap() << u"/dev/null"_s;
    // ls holds its own directory handle as descriptor 3.
    QTest::newRow("only the standard descriptors are open")
        << sh << u"ls /proc/self/fd"_s << QStringList() << QVariantMap() << u"0 1 2 3"_s;
    QTest::newRow("working folder defaults to the root")
        << sh << u"pwd -P"_s << QStringList() << QVariantMap() << u"/"_s;
    QTest::newRow("working folder from the job")
        << sh << u"pwd -P"_s << QStringList() << QVariantMap{{u"WorkingDirectory"_s, u"@SANDBOX@"_s}}
        << u"@SANDBOX@"_s;
    QTest::newRow("caller's environment is passed on")
        << sh << u"echo \"$KIVU_TEST_INHERITED\""_s << QStringList() << QVariantMap() << u"from the caller"_s;
    QTest::newRow("job's variables are added")
        << sh << u"echo \"$JOB_GREETING\""_s << QStringList()
        << QVariantMap{{u"EnvironmentVariables"_s, QVariantMap{{u"JOB_GREETING"_s, u"hello"_s}}}}
        << u"hello"_s;
    QTest::newRow("job's variables win over the caller's")
        << sh << u"echo \"$KIVU_TEST_INHERITED\""_s << QStringList()
        << QVariantMap{{u"EnvironmentVariables"_s,
                        QVariantMap{{u"KIVU_TEST_INHERITED"_s, u"from the job"_s}}}}
        << u"from the job"_s;
    QTest::newRow("program found through PATH")
        << u"sh"_s << u"echo found"_s << QStringList() << QVariantMap() << u"found"_s;
    // The argument with a space must stay one argument, and $HOME must arrive as text. The
    // brackets in the output show where each begins and ends.
    QTest::newRow("arguments passed as they are")
        << sh << u"printf '[%s]' \"$0\" \"$1\""_s << QStringList{u"first one"_s, u"$HOME"_s} << QVariantMap()
        << u"[first one][$HOME]"_s;
    // Fields 5 and 6 of /proc/PID/stat are the process group and the session. A leader of both has
    // its own pid in each: for pid 812 the output "812 812" becomes "self self". A group inherited
    // from the caller would stay a number and fail the comparison.
    QTest::newRow("session and process group of its own")
        << sh << u"cut -d' ' -f5,6 /proc/$$/stat | sed \"s/$$/self/g\""_s << QStringList() << QVariantMap()
        << u"self self"_s;
}

void LaunchctlTest::jobRunsInItsOwnSetting() {
    QFETCH(QString, program);
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    QFETCH(QVariantMap, keys);
    QFETCH(QString, expected);
    // "pwd -P" prints a path without symbolic links, so the expected path has to be resolved in
    // the same way in case the temporary folder lies behind one.
    const QString sandbox = QFileInfo(path(QString())).canonicalFilePath();
    expected.replace(u"@SANDBOX@"_s, sandbox);
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"ProgramArguments"_s, QStringList{program, u"-c"_s, command} + arguments);
    // The row's keys are laid over the base definition. Only a value that is exactly the marker is
    // replaced; nested maps such as EnvironmentVariables go in unchanged.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        job.insert(it.key(), it.value() == u"@SANDBOX@"_s ? QVariant(sandbox) : it.value());
    // The log folder does not exist yet in the fresh home; the job's output must arrive anyway.
    QVERIFY(!QFileInfo::exists(QFileInfo(outLog(label)).path()));
    QVERIFY(load(job));

    // simplified() turns line breaks into single spaces and trims the ends, so "0\n1\n2\n3\n" from
    // ls compares equal to "0 1 2 3".
    QTRY_COMPARE_WITH_TIMEOUT(readText(outLog(label)).simplified(), expected, patience);
    QCOMPARE(readText(errorLog(label)), QString());
}

void LaunchctlTest::outputAndErrorAreAppended() {
    const QString label = u"com.example.job"_s;
    QVERIFY(QDir().mkpath(QFileInfo(outLog(label)).path()));
    // Existing content makes the difference visible: if the logs were opened by truncating them,
    // "earlier" would be gone after the first run.
    QVERIFY(JobFixtures::writeFile(outLog(label), "earlier\n"));
    QVERIFY(JobFixtures::writeFile(errorLog(label), "earlier\n"));
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"ProgramArguments"_s, QStringList{u"/bin/sh"_s, u"-c"_s, u"echo out; echo err >&2"_s});
    QVERIFY(load(job));
    QTRY_COMPARE_WITH_TIMEOUT(readText(outLog(label)), u"earlier\nout\n"_s, patience);
    // The end of the first run has to be recorded before the kickstart, which leaves a job that
    // still runs alone and would then add no second line.
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);

    QCOMPARE(launchctl({u"kickstart"_s, service(label)}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(readText(outLog(label)), u"earlier\nout\nout\n"_s, patience);
    QTRY_COMPARE_WITH_TIMEOUT(readText(errorLog(label)), u"earlier\nerr\nerr\n"_s, patience);
}

void LaunchctlTest::unrunnableProgramIsReported() {
    const QString label = u"com.example.job"_s;
    const QString missing = path(u"missing/program"_s);
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"ProgramArguments"_s, QStringList{missing});
    // bootstrap still succeeds. The program is tried only when the job is started, so the failure
    // shows up in the job's error log and as exit code 127, and the job stays loaded.
    QVERIFY(load(job));

    QTRY_VERIFY_WITH_TIMEOUT(readText(errorLog(label)).contains(u"cannot run "_s + missing), patience);
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 127\n"_s), patience);
    QCOMPARE(print(label).exitCode, 0);
}

void LaunchctlTest::jobTextCannotPassForThePidLine() {
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Exits);
    // The text after "exit 0" merely becomes $0 and $1 of the shell. If print wrote the argument
    // with the line break as it is, its second half would be a line "pid = 2", which
    // Printed::pid() would accept.
    job.insert(u"ProgramArguments"_s,
               QStringList{u"/bin/sh"_s, u"-c"_s, u"exit 0"_s, u"pid = 1"_s, u"x\npid = 2"_s});
    job.insert(u"WorkingDirectory"_s, u"/\npid = 3"_s);
    QVERIFY(load(job));
    // Any exit code will do, since the working directory does not exist and the job may not get as
    // far as its command.
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = "_s), patience);
    // The job has ended, so no true pid line exists. A 1, 2 or 3 here would have come from the
    // job's own text.
    QCOMPARE(print(label).pid(), qint64(-1));
}

void LaunchctlTest::leftoversOfAnEndedJobAreStopped() {
    // As under launchd, what a job started in its process group ends when the job does.
    const QString label = u"com.example.job"_s;
    // Unlike forks.sh, this script does not wait: it ends with code 0 while its child would sleep
    // on for ten minutes.
    QVERIFY(JobFixtures::writeScript(path(u"leaves-child.sh"_s), "sleep 600 &\necho $! >> \"$1.child\"\n"));
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"ProgramArguments"_s, QStringList{path(u"leaves-child.sh"_s), recordPath(label)});
    QVERIFY(load(job));
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);
    const pid_t child = childOf(label);
    // childOf() gives 0 for a missing file, and the check below would then say nothing about the
    // child.
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessScan::isRunning(child), patience);
}

void LaunchctlTest::stateFolder_data() {
    QTest::addColumn<bool>("runtimeFolderSet");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("unused");
    QTest::newRow("in the runtime folder")
        << true << u"run/kivu-launchd"_s << u"home/Library/Application Support/kivu-launchd"_s;
    QTest::newRow("in the home folder without a runtime folder")
        << false << u"home/Library/Application Support/kivu-launchd"_s << u"run/kivu-launchd"_s;
}

void LaunchctlTest::stateFolder() {
    QFETCH(bool, runtimeFolderSet);
    QFETCH(QString, folder);
    QFETCH(QString, unused);
    QProcessEnvironment environment = m_environment;
    if (!runtimeFolderSet)
        environment.remove(u"XDG_RUNTIME_DIR"_s);
    const QString label = u"com.example.job"_s;
    QVERIFY(load(definition(label, Job::Sleeps), environment));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);

    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path(folder)).constData(), &status), 0);
    // The mask drops the file type bits of st_mode. What remains must give full access to the
    // owner and none to group or others.
    QCOMPARE(status.st_mode & 0777, 0700u);
    QVERIFY(QFileInfo::exists(path(folder) + u'/' + label + u".state"_s));
    QVERIFY(!QFileInfo::exists(path(unused)));
    // print() cannot be used here, because it passes m_environment, in which the runtime folder is
    // still set.
    const Outcome printed = launchctl({u"print"_s, service(label)}, environment);
    QCOMPARE(Printed({printed.exitCode, printed.out}).pid(), recorded(label).constFirst());
}

void LaunchctlTest::keepAliveRestartsKilledJob() {
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Sleeps);
    job.insert(u"KeepAlive"_s, true);
    QVERIFY(load(job));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    const qint64 first = recorded(label).constFirst();

    // The recorded pid is the sleep process itself, so this ends the job but not its supervisor,
    // which has to notice and start it again.
    QCOMPARE(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 2, patience);
    const qint64 second = recorded(label).constLast();
    QVERIFY(second != first);
    // The script's line and the record that print reads are written by different processes, so
    // print may need a moment to show the new pid.
    QTRY_COMPARE_WITH_TIMEOUT(print(label).pid(), second, patience);
    const Printed printed = print(label);
    QCOMPARE(printed.runs(), 2);
    QVERIFY(printed.text.contains(u"\tlast terminating signal = 9\n"_s));
    QVERIFY(!ProcessScan::isRunning(static_cast<pid_t>(first)));
}

void LaunchctlTest::keepAliveRestartsAreThrottled() {
    const QString label = u"com.example.job"_s;
    // Writes the time of each start in seconds with a fraction, in place of the pid. The record
    // path is reused for this, so recorded() has no meaning in this test.
    QVERIFY(JobFixtures::writeScript(path(u"stamps.sh"_s), "date +%s.%N >> \"$1\"\n"));
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"ProgramArguments"_s, QStringList{path(u"stamps.sh"_s), recordPath(label)});
    job.insert(u"KeepAlive"_s, true);
    QVERIFY(load(job, environmentWith(throttleName, u"0.3"_s)));

    // Counts line breaks rather than lines, so the third stamp is complete when it is read. Three
    // stamps give at least two gaps to measure.
    QTRY_VERIFY_WITH_TIMEOUT(readText(recordPath(label)).count(u'\n') >= 3, patience);
    const QStringList stamps = readText(recordPath(label)).split(u'\n', Qt::SkipEmptyParts);
    // Starts at the second stamp, so every entry has a predecessor. With a throttle of 0.3 s,
    // stamps of 10.00 and 10.31 pass with a gap of 0.31, while 10.20 would fail the limit of 0.25.
    for (qsizetype i = 1; i < stamps.size(); ++i) {
        const double gap = stamps[i].toDouble() - stamps[i - 1].toDouble();
        // The stamps come from inside the job, a few milliseconds after each start.
        QVERIFY2(gap >= 0.25, qPrintable(u"restart %1 came after %2 s"_s.arg(i).arg(gap)));
    }
}

void LaunchctlTest::jobWithoutKeepAliveStaysLoadedAfterExit() {
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Exits);
    job.insert(u"KeepAlive"_s, false);
    QVERIFY(load(job));
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);

    const Printed printed = print(label);
    QCOMPARE(printed.exitCode, 0);
    QCOMPARE(printed.pid(), qint64(-1));
    QCOMPARE(printed.runs(), 1);
    QVERIFY(printed.text.contains(u"\tstate = not running\n"_s));
    QCOMPARE(recorded(label).size(), 1);
}

void LaunchctlTest::kickstart_data() {
    QTest::addColumn<Job>("job");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("throttle");
    QTest::addColumn<bool>("killFirst");
    // Total number of starts expected after the kickstart, the one at load included: 1 means that
    // the running process was kept, 2 that one new start took place.
    QTest::addColumn<int>("runs");
    QTest::newRow("starts a job that has exited") << Job::Exits << false << u"0.2"_s << false << 2;
    QTest::newRow("-k starts a job that has exited") << Job::Exits << false << u"0.2"_s << true << 2;
    // The delay of 600 s is far longer than the test waits, so the second start can only come from
    // the kickstart.
    QTest::newRow("starts a job waiting out its throttle") << Job::Exits << true << u"600"_s << false << 2;
    QTest::newRow("leaves a running job alone") << Job::Sleeps << false << u"0.2"_s << false << 1;
    QTest::newRow("-k replaces a running job") << Job::Sleeps << false << u"0.2"_s << true << 2;
    // Stopping the old process must not count as an exit that KeepAlive answers with another
    // start; that would make 3 runs.
    QTest::newRow("-k replaces a kept-alive job once") << Job::Sleeps << true << u"0.2"_s << true << 2;
    QTest::newRow("-k replaces a job that ignores SIGTERM")
        << Job::IgnoresTerm << false << u"0.2"_s << true << 2;
}

void LaunchctlTest::kickstart() {
    QFETCH(Job, job);
    QFETCH(bool, keepAlive);
    QFETCH(QString, throttle);
    QFETCH(bool, killFirst);
    QFETCH(int, runs);
    const QString label = u"com.example.job"_s;
    const QProcessEnvironment environment = environmentWith(throttleName, throttle);
    QVariantMap definitionMap = definition(label, job);
    definitionMap.insert(u"KeepAlive"_s, keepAlive);
    QVERIFY(load(definitionMap, environment));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    // Makes sure the end of the first run is recorded. Otherwise the kickstart could meet a job
    // still running and leave it alone.
    if (job == Job::Exits)
        QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);
    const qint64 first = recorded(label).constFirst();

    const QStringList arguments = killFirst ? QStringList{u"kickstart"_s, u"-k"_s, service(label)}
                                            : QStringList{u"kickstart"_s, service(label)};
    const Outcome outcome = launchctl(arguments, environment);
    QCOMPARE(outcome.exitCode, 0);
    // Read once, without polling: kickstart may return only after the new start is in the record.
    // The script's own line, checked next, can come later and is polled.
    QCOMPARE(print(label).runs(), runs);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), runs, patience);
    // This job ends at once, so there is no pid to compare, and whether the first process still
    // runs says nothing.
    if (job == Job::Exits)
        return;
    QCOMPARE(print(label).pid(), recorded(label).constLast());
    // The original process must still be there if nothing was replaced, and must be gone if it
    // was.
    QCOMPARE(ProcessScan::isRunning(static_cast<pid_t>(first)), runs == 1);
}

void LaunchctlTest::bootout_data() {
    QTest::addColumn<Job>("job");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("throttle");
    QTest::addColumn<bool>("byPlist");
    QTest::newRow("by label") << Job::Sleeps << false << u"0.2"_s << false;
    QTest::newRow("by property list") << Job::Sleeps << false << u"0.2"_s << true;
    QTest::newRow("job that ignores SIGTERM") << Job::IgnoresTerm << false << u"0.2"_s << false;
    QTest::newRow("job with a child process") << Job::Forks << false << u"0.2"_s << false;
    QTest::newRow("job that has exited") << Job::Exits << false << u"0.2"_s << false;
    QTest::newRow("kept-alive job that runs") << Job::Sleeps << true << u"0.2"_s << false;
    QTest::newRow("kept-alive job waiting out its throttle") << Job::Exits << true << u"600"_s << false;
}

void LaunchctlTest::bootout() {
    QFETCH(Job, job);
    QFETCH(bool, keepAlive);
    QFETCH(QString, throttle);
    QFETCH(bool, byPlist);
    // A second, kept-alive job under another label shows that bootout acts on the named job alone:
    // it must keep its pid and its single run.
    const QString bystander = u"com.example.bystander"_s;
    QVariantMap bystanderJob = definition(bystander, Job::Sleeps);
    bystanderJob.insert(u"KeepAlive"_s, true);
    QVERIFY(load(bystanderJob));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(bystander).size(), 1, patience);

    const QString label = u"com.example.job"_s;
    const QProcessEnvironment environment = environmentWith(throttleName, throttle);
    QVariantMap definitionMap = definition(label, job);
    definitionMap.insert(u"KeepAlive"_s, keepAlive);
    QVERIFY(load(definitionMap, environment));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    if (job == Job::Exits)
        QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);
    // Taken before the bootout, which removes the record this value is read from.
    const auto supervisor = static_cast<pid_t>(stateValue(label, "supervisor-pid").toInt());
    QVERIFY(ProcessScan::isRunning(supervisor));
    const pid_t child = job == Job::Forks ? childOf(label) : 0;
    if (job == Job::Forks)
        QVERIFY(ProcessScan::isRunning(child));

    const QStringList arguments = byPlist ? QStringList{u"bootout"_s, domain(), plistPath(label)}
                                          : QStringList{u"bootout"_s, service(label)};
    const Outcome outcome = launchctl(arguments, environment);
    QCOMPARE(outcome.exitCode, 0);
    // Checked at once, without polling: bootout has to return only after the supervisor and the
    // job are gone. An uninstaller could otherwise carry on while they still run.
    QVERIFY(!ProcessScan::isRunning(supervisor));
    QVERIFY(!ProcessScan::isRunning(static_cast<pid_t>(recorded(label).constLast())));
    // The child of a job is allowed a moment longer than the job itself, so this check polls.
    if (child)
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessScan::isRunning(child), patience);
    QVERIFY(!QFileInfo::exists(statePath(label)));
    QCOMPARE(print(label).exitCode, noSuchService);

    const Printed other = print(bystander);
    QCOMPARE(other.pid(), recorded(bystander).constFirst());
    QCOMPARE(other.runs(), 1);
    // The bystander's supervisor and job are all that is left.
    QCOMPARE(ProcessScan::withEnvironmentEntry(marker()).size(), 2);

    // The label has to be free again at once, with the same definition.
    QVERIFY(load(definitionMap, environment));
}

void LaunchctlTest::secondBootstrapOfLoadedLabelFails() {
    const QString label = u"com.example.job"_s;
    QVERIFY(load(definition(label, Job::Sleeps)));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);

    QVariantMap replacement = definition(label, Job::Exits);
    // Same label but a different program and a different pid file, so even a brief start of the
    // replacement would leave replacement.pids behind.
    replacement.insert(u"ProgramArguments"_s,
                       QStringList{scriptFor(Job::Exits), path(u"replacement.pids"_s)});
    const QString plist = path(u"replacement.plist"_s);
    QVERIFY(JobFixtures::writeFile(plist, JobFixtures::xmlPlist(replacement)));
    const Outcome outcome = launchctl({u"bootstrap"_s, domain(), plist});
    QCOMPARE(outcome.exitCode, 5);
    QVERIFY2(outcome.err.contains(u"Bootstrap failed: 5: Input/output error"_s), qPrintable(outcome.err));

    const Printed printed = print(label);
    QCOMPARE(printed.pid(), recorded(label).constFirst());
    QCOMPARE(printed.runs(), 1);
    QVERIFY(printed.text.contains(u"\tprogram = "_s + scriptFor(Job::Sleeps) + u'\n'));
    QVERIFY(!QFileInfo::exists(path(u"replacement.pids"_s)));
}

void LaunchctlTest::recordedJobPidNeedsItsStartTime_data() {
    QTest::addColumn<bool>("processExists");
    QTest::addColumn<bool>("startTimeMatches");
    QTest::newRow("the recorded process itself") << true << true;
    QTest::newRow("another process under the recorded pid") << true << false;
    QTest::newRow("recorded pid that names no process") << false << true;
}

// A pid alone does not identify a process, because the kernel hands numbers out again; the record
// therefore stores the start time as well. The test puts another process into the record and
// expects print to report it only if both values fit.
void LaunchctlTest::recordedJobPidNeedsItsStartTime() {
    QFETCH(bool, processExists);
    QFETCH(bool, startTimeMatches);
    const QString label = u"com.example.job"_s;
    QVERIFY(load(definition(label, Job::Exits)));
    // The supervisor records the end of the job. Editing before that could see the change
    // overwritten.
    QTRY_VERIFY_WITH_TIMEOUT(print(label).text.contains(u"\tlast exit code = 0\n"_s), patience);

    const pid_t unrelated = startUnrelatedProcess();
    QVERIFY(unrelated > 0);
    const auto startTime = ProcessScan::startTime(unrelated);
    QVERIFY(startTime.has_value());
    // Far above any pid the kernel hands out.
    const QByteArray pid = processExists ? QByteArray::number(unrelated) : QByteArray("999999999");
    // One more than the true start time stands for a process that had the same pid at another
    // time.
    const QByteArray start = QByteArray::number(*startTime + (startTimeMatches ? 0 : 1));
    QVERIFY(editState(label, {{"job-pid", pid}, {"job-start", start}}));

    const Printed printed = print(label);
    QCOMPARE(printed.exitCode, 0);
    const bool reported = processExists && startTimeMatches;
    // In the first row print reports a process that launchd never started. Pid and start time
    // alone decide.
    QCOMPARE(printed.pid(), reported ? qint64(unrelated) : qint64(-1));
    QCOMPARE(printed.text.contains(u"\tstate = running\n"_s), reported);
    QVERIFY(ProcessScan::isRunning(unrelated));
}

void LaunchctlTest::staleRecordIsNotLoaded_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("supervisor pid now names another process") << QByteArray(
        "supervisor-pid=@PID@\nsupervisor-start=@OTHER_START@\njob-pid=0\njob-start=0\nruns=1\n");
    QTest::newRow("supervisor pid names no process")
        << QByteArray("supervisor-pid=999999999\nsupervisor-start=1\njob-pid=0\njob-start=0\nruns=1\n");
    // Here the job's pid has been taken over too. Clearing up after the lost supervisor must not
    // end a process that merely has the number.
    QTest::newRow("job pid of a gone supervisor now names another process")
        << QByteArray("supervisor-pid=999999999\nsupervisor-start=1\njob-pid=@PID@\njob-start=@OTHER_START@\n"
                      "runs=1\n");
    QTest::newRow("damaged record") << QByteArray("\x01\x02 not a record");
    QTest::newRow("empty record") << QByteArray();
}

void LaunchctlTest::staleRecordIsNotLoaded() {
    QFETCH(QByteArray, record);
    const QString label = u"com.example.job"_s;
    const pid_t unrelated = startUnrelatedProcess();
    QVERIFY(unrelated > 0);
    const auto startTime = ProcessScan::startTime(unrelated);
    QVERIFY(startTime.has_value());
    record.replace("@PID@", QByteArray::number(unrelated));
    record.replace("@OTHER_START@", QByteArray::number(*startTime + 1));
    // No launchctl has run in this sandbox yet, so the state folder has to be created by hand.
    QVERIFY(QDir().mkpath(QFileInfo(statePath(label)).path()));
    QVERIFY(JobFixtures::writeFile(statePath(label), record));

    const Outcome outcome = launchctl({u"print"_s, service(label)});
    QCOMPARE(outcome.exitCode, noSuchService);
    QCOMPARE(outcome.out, QString());
    // print does more than report here: it also removes a record that no living supervisor stands
    // behind, even an empty or unreadable one.
    QVERIFY(!QFileInfo::exists(statePath(label)));
    // The process named by the stale record must survive the clearing up.
    QVERIFY(ProcessScan::isRunning(unrelated));

    QVERIFY(load(definition(label, Job::Sleeps)));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    QCOMPARE(print(label).pid(), recorded(label).constFirst());
}

void LaunchctlTest::killedSupervisorUnloadsTheJob_data() {
    QTest::addColumn<Job>("job");
    QTest::newRow("job that ends on SIGTERM") << Job::Sleeps;
    QTest::newRow("job that ignores SIGTERM") << Job::IgnoresTerm;
}

void LaunchctlTest::killedSupervisorUnloadsTheJob() {
    QFETCH(Job, job);
    const QString label = u"com.example.job"_s;
    QVariantMap definitionMap = definition(label, job);
    definitionMap.insert(u"KeepAlive"_s, true);
    QVERIFY(load(definitionMap));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    const auto jobPid = static_cast<pid_t>(recorded(label).constFirst());
    const auto supervisor = static_cast<pid_t>(stateValue(label, "supervisor-pid").toInt());
    // Needed before the kill below: stateValue() gives 0 for a missing value, and kill(0, SIGKILL)
    // would hit the test's own process group.
    QVERIFY(supervisor > 0);

    // SIGKILL leaves the supervisor no chance to stop its job or remove its record, so the job
    // must be unloaded without its help.
    QCOMPARE(::kill(supervisor, SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(print(label).exitCode, noSuchService, patience);
    QVERIFY(!QFileInfo::exists(statePath(label)));
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessScan::isRunning(jobPid), patience);

    QVERIFY(load(definitionMap));
    // One start from before the kill and one from the new load. The old job must not have been
    // started again in between.
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 2, patience);
    QCOMPARE(print(label).pid(), recorded(label).constLast());
}

void LaunchctlTest::bootstrapLeavesCallersOutputClosed() {
    // The pipeline ends only once every holder of the pipe has closed it; a supervisor that kept
    // the caller's output would hold it for as long as the job stays loaded.
    const QString label = u"com.example.job"_s;
    QVERIFY(JobFixtures::writeFile(plistPath(label), JobFixtures::xmlPlist(definition(label, Job::Sleeps))));
    QProcess caller;
    caller.setProcessEnvironment(m_environment);
    // The shell gets the program as $0 and its arguments as $1 and $2, so no quoting is needed.
    // Both output streams go into the pipe, and cat ends when the last writer has closed it.
    caller.start(u"/bin/sh"_s, {u"-c"_s, u"\"$0\" bootstrap \"$1\" \"$2\" 2>&1 | cat"_s, launchctlProgram,
                                domain(), plistPath(label)});
    QVERIFY(caller.waitForFinished(patience));
    // This is the exit code of cat, the last command of the pipeline, and not that of bootstrap.
    // The two checks that follow show that the job was loaded.
    QCOMPARE(caller.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    QCOMPARE(print(label).pid(), recorded(label).constFirst());
}

void LaunchctlTest::jobSurvivesCallersProcessGroup() {
    const QString label = u"com.example.job"_s;
    QVERIFY(JobFixtures::writeFile(plistPath(label), JobFixtures::xmlPlist(definition(label, Job::Sleeps))));
    QProcess caller;
    caller.setProcessEnvironment(m_environment);
    // Puts the shell into a session and group of its own, whose id is its pid. The kill below can
    // then address that group without hitting the test.
    caller.setChildProcessModifier([] { ::setsid(); });
    // exec keeps the shell's pid, so processId() still names the group's leader while the sleep
    // holds the group open.
    caller.start(u"/bin/sh"_s, {u"-c"_s, u"\"$0\" bootstrap \"$1\" \"$2\" && exec sleep 600"_s,
                                launchctlProgram, domain(), plistPath(label)});
    QVERIFY(caller.waitForStarted(patience));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);

    // A negative pid signals the whole process group, much like a terminal or service manager
    // ending everything the caller left there. The job survives because it runs in a group of its
    // own.
    QCOMPARE(::kill(-static_cast<pid_t>(caller.processId()), SIGKILL), 0);
    QVERIFY(caller.waitForFinished(patience));
    const qint64 job = recorded(label).constFirst();
    QVERIFY(ProcessScan::isRunning(static_cast<pid_t>(job)));
    QCOMPARE(print(label).pid(), job);
}

// Runs a restart and several prints side by side. While the job is being replaced, print must
// still find it loaded and return 0, never the code for an unknown job.
void LaunchctlTest::printsDuringRestartsSeeALoadedJob() {
    const QString label = u"com.example.job"_s;
    QVariantMap job = definition(label, Job::Sleeps);
    job.insert(u"KeepAlive"_s, true);
    QVERIFY(load(job));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);

    constexpr int rounds = 3;
    constexpr int printers = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        // Starts a process without waiting for it, so the kickstart and the prints overlap. The
        // vector keeps each QProcess alive until its round is over.
        const auto start = [&](const QStringList& arguments) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(m_environment);
            processes.back()->start(launchctlProgram, arguments);
        };
        start({u"kickstart"_s, u"-k"_s, service(label)});
        for (int i = 0; i < printers; ++i)
            start({u"print"_s, service(label)});
        // Waiting one after the other does not serialize them, since all were started before. The
        // message names the command that failed.
        for (const auto& process : processes) {
            QVERIFY(process->waitForFinished(patience));
            QVERIFY2(process->exitCode() == 0, qPrintable(process->arguments().join(u' ')));
        }
    }

    // One start at load and one per round: three rounds give four starts.
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), rounds + 1, patience);
    const Printed printed = print(label);
    QCOMPARE(printed.pid(), recorded(label).constLast());
    QCOMPARE(printed.runs(), rounds + 1);
}

// How a job's record can go while its supervisor runs on: the runtime folder emptied (as a
// cleaner of /run or $XDG_RUNTIME_DIR does), removed, or the record damaged.
static bool loseRecord(const QString& stateFolder, const QString& statePath, const QString& loss) {
    if (loss == u"emptied"_s) {
        // Hidden files are included, so nothing the supervisor keeps there under a dot name is
        // left over. The folder itself stays.
        for (const QString& name :
             QDir(stateFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!QFile::remove(stateFolder + u'/' + name))
                return false;
        return true;
    }
    if (loss == u"removed"_s)
        return QDir(stateFolder).removeRecursively();
    // Every other value means damage: the file remains but holds no readable line.
    return JobFixtures::writeFile(statePath, "\x01\x02 not a record");
}

void LaunchctlTest::noProcessOfTheJobOutlivesBootout_data() {
    QTest::addColumn<QString>("loss");
    QTest::addColumn<Job>("job");
    QTest::newRow("runtime folder emptied") << u"emptied"_s << Job::Sleeps;
    QTest::newRow("runtime folder removed") << u"removed"_s << Job::Sleeps;
    QTest::newRow("record damaged") << u"damaged"_s << Job::Sleeps;
    QTest::newRow("runtime folder emptied, job that ignores SIGTERM") << u"emptied"_s << Job::IgnoresTerm;
}

// Uninstalling (bootout) leaves no process of the job, whatever the state folder holds.
void LaunchctlTest::noProcessOfTheJobOutlivesBootout() {
    QFETCH(QString, loss);
    QFETCH(Job, job);
    const QString label = u"com.example.job"_s;
    QVariantMap definitionMap = definition(label, job);
    definitionMap.insert(u"KeepAlive"_s, true);
    QVERIFY(load(definitionMap));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    // Both pids have to be read before the record is lost; afterwards nothing in the state folder
    // names the supervisor.
    const auto supervisor = static_cast<pid_t>(stateValue(label, "supervisor-pid").toInt());
    const auto jobPid = static_cast<pid_t>(recorded(label).constFirst());
    QVERIFY(ProcessScan::isRunning(supervisor));
    QVERIFY(loseRecord(path(u"run/kivu-launchd"_s), statePath(label), loss));

    const Outcome outcome = launchctl({u"bootout"_s, service(label)});
    // Both answers are right. A supervisor that has lost its record may end by itself before
    // bootout looks for it, and then there is no job left to unload.
    QVERIFY2(outcome.exitCode == 0 || outcome.exitCode == 3, qPrintable(outcome.err));
    // No polling here: once bootout has returned, supervisor and job must already be gone.
    QVERIFY(!ProcessScan::isRunning(supervisor));
    QVERIFY(!ProcessScan::isRunning(jobPid));
    QCOMPARE(print(label).exitCode, noSuchService);
    QCOMPARE(recorded(label).size(), 1); // and nothing started it again
}

void LaunchctlTest::supervisorWithoutItsRecordStops_data() {
    QTest::addColumn<QString>("loss");
    QTest::newRow("runtime folder emptied") << u"emptied"_s;
    QTest::newRow("runtime folder removed") << u"removed"_s;
}

// A supervisor that nobody can see any more (print says the job does not exist) does not keep
// its job alive unseen: it stops the job and ends, and the next "ensure" loads the job anew.
void LaunchctlTest::supervisorWithoutItsRecordStops() {
    QFETCH(QString, loss);
    const QString label = u"com.example.job"_s;
    QVariantMap definitionMap = definition(label, Job::Sleeps);
    definitionMap.insert(u"KeepAlive"_s, true);
    QVERIFY(load(definitionMap));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    const auto supervisor = static_cast<pid_t>(stateValue(label, "supervisor-pid").toInt());
    const auto jobPid = static_cast<pid_t>(recorded(label).constFirst());
    QVERIFY(loseRecord(path(u"run/kivu-launchd"_s), statePath(label), loss));

    // Polled, because no command asks the supervisor to stop; it has to notice the loss on its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessScan::isRunning(supervisor), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!ProcessScan::isRunning(jobPid), patience);
    QCOMPARE(recorded(label).size(), 1);
    QVERIFY(!QFileInfo::exists(statePath(label))); // an orphan brings no record back
}

// Loading a job whose record was lost while its supervisor ran leaves one copy running: the new one.
void LaunchctlTest::bootstrapAfterALostRecordRunsOneCopy() {
    const QString label = u"com.example.job"_s;
    QVariantMap definitionMap = definition(label, Job::Sleeps);
    definitionMap.insert(u"KeepAlive"_s, true);
    QVERIFY(load(definitionMap));
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 1, patience);
    const auto supervisor = static_cast<pid_t>(stateValue(label, "supervisor-pid").toInt());
    const auto first = static_cast<pid_t>(recorded(label).constFirst());
    QVERIFY(loseRecord(path(u"run/kivu-launchd"_s), statePath(label), u"emptied"_s));

    QVERIFY(load(definitionMap));
    // Checked at once after load() returns, so bootstrap has to end the old supervisor and its job
    // before it reports success. Otherwise two copies would run for a while.
    QVERIFY(!ProcessScan::isRunning(supervisor));
    QVERIFY(!ProcessScan::isRunning(first));
    // The pid file lies outside the emptied folder and still holds the first start, so the new
    // copy makes it two.
    QTRY_COMPARE_WITH_TIMEOUT(recorded(label).size(), 2, patience);
    QCOMPARE(print(label).pid(), recorded(label).constLast());
    QVERIFY(ProcessScan::isRunning(static_cast<pid_t>(recorded(label).constLast())));
}

// Supplies main() with a QCoreApplication, which the QTRY macros and QProcess need, but without a
// display. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(LaunchctlTest)
#include "tst_launchctl.moc"
