/*
 * Checks how the state of a launchd job is found out: by running a tool with "print" and a service
 * target, reading a pid from its output, and reading the job's program from its property list.
 * Small shell scripts in a shared temporary folder play the tool, and each prints, hangs, dies or
 * leaves children behind as its test needs. Most probes go through probe(), which waits for the
 * callback and also rejects a second answer. The process checks read /proc, so they depend on
 * Linux.
 */
#include "agent/LaunchState.h"
#include "agent/QuietChild.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "helpers/TestFiles.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Agent::LaunchState;

// Needed for LaunchState to be a column of a test table.
Q_DECLARE_METATYPE(Agent::LaunchState)

class TestLaunchState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns an empty path if the file can't be written. Inside a script "$0" is this path, which
    // is how the scripts leave files such as "$0.child" where the test can find them.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = m_dir.filePath(name);
        return writeTestFile(path, "#!/bin/sh\n" + body, true) ? path : QString();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        return writeTestFile(path, bytes) ? path : QString();
    }

    // Runs one probe and waits for its answer; the test's thread may wait, the window's never does.
    static std::optional<LaunchState> probe(const QString& tool, const QString& target,
                                            int timeoutMs = 3000) {
        QObject context;
        std::optional<LaunchState> answer;
        int answers = 0;
        Agent::probeLaunchState(
            QFile::encodeName(tool), target, &context,
            [&](const LaunchState& state) {
                answer = state;
                ++answers;
            },
            timeoutMs);
        // The probe's own limit has to run out first, so the wait is five seconds longer; running
        // into it means that the callback never came.
        if (!QTest::qWaitFor([&] { return answers > 0; }, timeoutMs + 5000))
            return std::nullopt;
        QTest::qWait(50); // a second answer would come now
        // Two answers are reported like none, so each test that uses this helper also checks that
        // the callback runs exactly once.
        return answers == 1 ? answer : std::nullopt;
    }

    // How often this thread has gone to sleep, by the scheduler's count.
    static qint64 voluntarySwitches() {
        // thread-self limits the count to the calling thread; other threads of the process may
        // sleep as they like.
        QFile status(QStringLiteral("/proc/thread-self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return -1;
    }

    // Whether a process still runs (a zombie waiting for its parent counts as gone).
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself contain spaces or a ")", so the
        // last one is searched for. The state letter follows after one space: in "31 (sleep) S 1"
        // the parenthesis is at index 9 and the S at 11.
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
    }

private Q_SLOTS:
    void pidLines_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<qint64>>("pid");
        using P = std::optional<qint64>;
        // The line is trimmed and must then read "pid = " and a number, with exactly one space on
        // each side of the equals sign.
        QTest::newRow("indented by a tab") << QByteArray("gui/501/x = {\n\tpid = 4242\n}\n") << P(4242);
        QTest::newRow("trailing spaces") << QByteArray("   pid = 7   \n") << P(7);
        QTest::newRow("no pid line means loaded but not running") << QByteArray("state = waiting\n") << P();
        QTest::newRow("unparsable pid is skipped") << QByteArray("pid = abc\n") << P();
        // A line that doesn't parse is passed over rather than ending the search: x1 is skipped,
        // 17 is taken and 18 is not reached.
        QTest::newRow("first parsable line wins") << QByteArray("pid = x1\npid = 17\npid = 18\n") << P(17);
        QTest::newRow("no spaces is not a pid line") << QByteArray("pid=5\n") << P();
        QTest::newRow("two spaces is not a pid line") << QByteArray("pid  = 5\n") << P();
        QTest::newRow("other keys ending in pid do not count") << QByteArray("ppid = 5\n") << P();
        QTest::newRow("explicit plus sign") << QByteArray("pid = +12\n") << P(12);
        // The parser does no range check, so a caller can be handed a negative number.
        QTest::newRow("negative number parses") << QByteArray("pid = -3\n") << P(-3);
        QTest::newRow("a sign alone does not") << QByteArray("pid = -\n") << P();
        QTest::newRow("trailing text does not") << QByteArray("pid = 12 (running)\n") << P();
        // This is 2^63 - 1. The next row is one higher and has to be skipped, not wrapped round or
        // cut to the maximum.
        QTest::newRow("largest 64-bit value")
            << QByteArray("pid = 9223372036854775807\n") << P(9223372036854775807LL);
        QTest::newRow("beyond 64 bits") << QByteArray("pid = 9223372036854775808\n") << P();
        // These bytes are the Arabic-Indic digits one and two, which Unicode counts as digits;
        // here just 0 to 9 do.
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
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<LaunchState>("expected");
        using P = std::optional<qint64>;
        // The two results mean different things: notLoaded is an answer, that the service is
        // unknown, while noAnswer says nothing about the job.
        const LaunchState notLoaded{};
        const LaunchState noAnswer = LaunchState::noAnswer();
        // The script also writes its arguments to standard error, which must not disturb the
        // reading of the pid.
        QTest::newRow("running job") << QByteArray("echo \"$1 $2\" >&2; printf '\\tpid = 31\\n'\n") << 3000
                                     << LaunchState{true, P(31)};
        QTest::newRow("loaded, not running")
            << QByteArray("echo 'state = not running'\n") << 3000 << LaunchState{true, P()};
        // The exit status goes before the output: with status 113 the printed pid is ignored.
        QTest::newRow("unknown service, whatever it prints")
            << QByteArray("echo 'pid = 5'; exit 113\n") << 3000 << notLoaded;
        // If either argument differs, the chain stops before echo and no pid is printed, so the
        // row fails.
        QTest::newRow("asks for the service target")
            << QByteArray("[ \"$1\" = print ] && [ \"$2\" = gui/42/label ] && echo 'pid = 1'\n") << 3000
            << LaunchState{true, P(1)};
        QTest::newRow("late answer within the limit")
            << QByteArray("sleep 0.3; echo 'pid = 8'\n") << 3000 << LaunchState{true, P(8)};
        // The shell kills itself after printing a pid. What a tool wrote before it was killed must
        // not count as its answer.
        QTest::newRow("killed by a signal is no answer")
            << QByteArray("echo 'pid = 5'; kill -9 $$\n") << 3000 << noAnswer;
        // exec replaces the shell with sleep in the same process, so the hung process is the one
        // that the probe started.
        QTest::newRow("hung past the limit is no answer")
            << QByteArray("echo 'pid = 5'; exec sleep 600\n") << 200 << noAnswer;
        // yes writes without pause until it is stopped, so the reader has to cope with far more
        // output than it can use. The pid at the start doesn't count, because the tool didn't end
        // by itself.
        QTest::newRow("output without end is cut, not hoarded")
            << QByteArray("echo 'pid = 6'; exec yes\n") << 300 << noAnswer;
    }

    void probeRunsTheTool() {
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(LaunchState, expected);
        // The row's name becomes the file name, which gives each row a script of its own.
        const QString tool = script(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')), body);
        QCOMPARE(probe(tool, QStringLiteral("gui/42/label"), timeoutMs),
                 std::optional<LaunchState>(expected));
    }

    // A tool that cannot be started says nothing about the job: reading it as "not loaded" would
    // start "ensure" against a job that may be running fine.
    void toolThatCannotStartIsNoAnswer_data() {
        QTest::addColumn<QString>("tool");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nothing"));
        // The content would give pid 3 if the file were run, so an answer here would show that it
        // had been.
        QTest::newRow("not executable")
            << writeFile(QStringLiteral("mode0644"), "#!/bin/sh\necho 'pid = 3'\n");
        // A folder normally has its execute bits set and still can't be run, so looking at the
        // permissions would not be enough.
        QTest::newRow("a folder") << m_dir.path();
    }

    void toolThatCannotStartIsNoAnswer() {
        QFETCH(QString, tool);
        QCOMPARE(probe(tool, QStringLiteral("gui/1/x")), std::optional<LaunchState>(LaunchState::noAnswer()));
    }

    void probeNeverBlocksTheCaller() {
        const QString tool = script(QStringLiteral("slow"), "sleep 2; echo 'pid = 5'\n");
        QObject context;
        QElapsedTimer timer;
        timer.start();
        Agent::probeLaunchState(QFile::encodeName(tool), QStringLiteral("gui/1/x"), &context,
                                [](const LaunchState&) {});
        // The script sleeps for two seconds, so a call that waited for it would go far past half a
        // second. The answer itself is not awaited; the context goes away with the test.
        QVERIFY2(timer.elapsed() < 500, "starting a probe must not wait for the tool");
    }

    // The window's thread runs a probe every two seconds: it is woken when the tool has ended,
    // not for its start nor for each piece of its output (each one a wake-up with a QProcess).
    void aProbeWakesItsThreadOnceItHasEnded() {
        // The output comes in three pieces 0.2 seconds apart, so a probe that woke the thread for
        // each piece would exceed the limit of two.
        const QString tool = script(QStringLiteral("chatty"), "printf 'state = running\\n'; sleep 0.2\n"
                                                              "printf 'pid = 5\\n'; sleep 0.2\n"
                                                              "printf '}\\n'; sleep 0.2\n");
        // Once before, so that nothing counted is a first time (a page read from disk sleeps).
        QVERIFY(probe(tool, QStringLiteral("gui/1/x")));
        QObject context;
        std::optional<LaunchState> answer;
        // An event loop sleeps until something happens. qWaitFor checks its condition again and
        // again with short sleeps between, and those would be counted too.
        QEventLoop loop;
        const qint64 before = voluntarySwitches();
        Agent::probeLaunchState(QFile::encodeName(tool), QStringLiteral("gui/1/x"), &context,
                                [&](const LaunchState& state) {
                                    answer = state;
                                    loop.quit();
                                });
        // Ends the loop if no answer comes; answer is then still empty and the comparison below
        // fails instead of the test hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 woken = voluntarySwitches() - before;
        QCOMPARE(answer, std::optional<LaunchState>(LaunchState{true, 5}));
        // Once to wait for the tool to be started, once for its end.
        QVERIFY2(woken <= 2, qPrintable(QStringLiteral("woken %1 times").arg(woken)));
    }

    void noAnswerLeavesNothingBehind_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");
        // Each tool leaves a child that would run for ten minutes, and says where.
        QTest::newRow("tool hangs on its child")
            << QByteArray("sleep 600 & echo $! > \"$0.child\"; wait\n") << false;
        // The child inherits the tool's output, so that stays open after the tool has ended.
        // Waiting for the end of the output would run into the 300 ms limit, yet an answer is
        // expected here.
        QTest::newRow("tool answers, child lingers")
            << QByteArray("sleep 600 & echo $! > \"$0.child\"; echo 'pid = 3'\n") << true;
        // setsid gives the child a session and process group of its own, so a signal to the tool's
        // group doesn't reach it. $! still names the sleep, because setsid becomes that command
        // without a fork when it doesn't lead a group.
        QTest::newRow("tool hangs on a child that left its group")
            << QByteArray("setsid sleep 600 & echo $! > \"$0.child\"; wait\n") << false;
        // The "$0" after the quoted script sets $0 of the inner shell, so the grandchild's pid
        // goes to the same file name as in the other rows.
        QTest::newRow("tool hangs on a grandchild in a session of its own")
            << QByteArray("sh -c 'setsid sleep 600 & echo $! > \"$0.child\"; wait' \"$0\" & wait\n") << false;
    }

    void noAnswerLeavesNothingBehind() {
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        const QString tool = script(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')), body);
        const auto answer = probe(tool, QStringLiteral("gui/1/x"), 300);
        QVERIFY(answer);
        QCOMPARE(answer->answered, answered);
        QFile childFile(tool + QStringLiteral(".child"));
        QVERIFY(childFile.open(QIODevice::ReadOnly));
        const qint64 child = childFile.readAll().trimmed().toLongLong();
        // toLongLong gives 0 for text that is no number, so this also catches an empty or damaged
        // file before the pid is looked up.
        QVERIFY(child > 1);
        // A killed process takes a moment to disappear, so its state is polled for up to two
        // seconds.
        QVERIFY2(QTest::qWaitFor([child] { return !alive(child); }, 2000), "the tool's child must be gone");
    }

    void goneContextKillsTheProbe() {
        // $$ is the shell's pid, and exec keeps it, so the file names the process that goes on
        // sleeping.
        const QString tool = script(QStringLiteral("orphan"), "echo $$ > \"$0.pid\"; exec sleep 600\n");
        bool called = false;
        {
            // The inner block sets the moment of destruction: the context goes at its closing
            // brace, after the script has shown that it runs.
            QObject context;
            Agent::probeLaunchState(QFile::encodeName(tool), QStringLiteral("gui/1/x"), &context,
                                    [&called](const LaunchState&) { called = true; });
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(tool + QStringLiteral(".pid")); }, 3000));
        }
        QFile pidFile(tool + QStringLiteral(".pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(QTest::qWaitFor([pid] { return !alive(pid); }, 2000));
        QVERIFY(!called);
    }

    // Gone before any event was handled, so before the probe heard that its child had started.
    void contextGoneBeforeTheStartIsReported() {
        const QString tool = script(QStringLiteral("early"), "exec sleep 600\n");
        qint64 pid = 0;
        {
            QObject context;
            Agent::probeLaunchState(QFile::encodeName(tool), QStringLiteral("gui/1/x"), &context,
                                    [](const LaunchState&) {});
            // The probe's process object is looked up below the application and not below the
            // context, so it can still end the child once the context is gone. The last one in the
            // list is the one just started.
            const auto processes = QCoreApplication::instance()->findChildren<Agent::QuietChild*>();
            QVERIFY(!processes.isEmpty());
            pid = processes.last()->pid();
            // The pid has to be known as soon as the probe has been started, with no event handled
            // in between.
            QVERIFY(pid > 1);
        }
        QVERIFY(QTest::qWaitFor([pid] { return !alive(pid); }, 3000));
    }

    void nonUtf8ToolPath() {
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/caf\xe9";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray tool = folder + "/launchctl";
        // The path is not valid UTF-8, so the script is written with system calls, and 0700 makes
        // it executable from the start. The descriptor has to be closed before the probe, because
        // Linux refuses to run a file that is open for writing.
        const int fd = ::open(tool.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
        QVERIFY(fd >= 0);
        const QByteArray body("#!/bin/sh\necho 'pid = 77'\n");
        QCOMPARE(::write(fd, body.constData(), body.size()), static_cast<ssize_t>(body.size()));
        ::close(fd);
        std::optional<LaunchState> answer;
        QObject context;
        // Called directly, because probe() takes its tool as a QString and could not carry the
        // byte e9.
        Agent::probeLaunchState(tool, QStringLiteral("gui/1/x"), &context,
                                [&answer](const LaunchState& state) { answer = state; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        QCOMPARE(*answer, (LaunchState{true, 77}));
    }

    void programFromPropertyList_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<std::optional<QString>>("program");
        using P = std::optional<QString>;
        const auto plist = [](const QByteArray& body) {
            return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + body +
                   "</plist>";
        };
        // The path comes back as written, with the ".." in place, so a comparison with a cleaned
        // path would not match.
        QTest::newRow("first element, unchanged")
            << plist("<dict><key>ProgramArguments</key><array><string>/A/../agent</string><string>run</"
                     "string></array></dict>")
            << P(QStringLiteral("/A/../agent"));
        QTest::newRow("empty array") << plist("<dict><key>ProgramArguments</key><array/></dict>") << P();
        QTest::newRow("missing key") << plist("<dict><key>Label</key><string>x</string></dict>") << P();
        // Just the first element is returned, but one that is not a string anywhere in the array
        // makes the whole list invalid.
        QTest::newRow("number among the arguments")
            << plist("<dict><key>ProgramArguments</key><array><string>/A</string><integer>1</integer></"
                     "array></dict>")
            << P();
        QTest::newRow("arguments not an array")
            << plist("<dict><key>ProgramArguments</key><string>/A</string></dict>") << P();
        QTest::newRow("top level not a dictionary") << plist("<array><string>/A</string></array>") << P();
        QTest::newRow("damaged file") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Prog") << P();
        QTest::newRow("empty file") << QByteArray() << P();
        // The explicit length of 76 bytes carries the text past its NUL, where the usual
        // constructor would stop. It has to be adjusted whenever this text changes.
        QTest::newRow("NUL inside the program")
            << plist(QByteArray(
                   "<dict><key>ProgramArguments</key><array><string>/A\0B</string></array></dict>", 76))
            << P();
    }

    void programFromPropertyList() {
        QFETCH(QByteArray, xml);
        QFETCH(std::optional<QString>, program);
        // Each row overwrites the same file, so the reader must not keep an earlier result for a
        // path.
        QCOMPARE(Agent::launchAgentProgramIn(writeFile(QStringLiteral("job.plist"), xml)), program);
    }

    void programFromBinaryPropertyList() {
        plist_t root = plist_new_dict();
        plist_t arguments = plist_new_array();
        plist_array_append_item(arguments, plist_new_string("/B/Kivu RFID Bridge Agent"));
        plist_array_append_item(arguments, plist_new_string("run"));
        // The dictionary takes over the array, and the array its strings, so freeing root frees
        // the whole tree.
        plist_dict_set_item(root, "ProgramArguments", arguments);
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        plist_free(root);
        // This QByteArray constructor copies, so the buffer that plist_to_bin allocated can be
        // freed right after; it is separate from the tree and needs its own free.
        const QString path = writeFile(QStringLiteral("binary.plist"), QByteArray(bytes, length));
        free(bytes);
        QCOMPARE(Agent::launchAgentProgramIn(path),
                 std::optional<QString>(QStringLiteral("/B/Kivu RFID Bridge Agent")));
    }

    void missingPropertyList() {
        // A missing file gives the same empty result as a damaged one or one without the key.
        QCOMPARE(Agent::launchAgentProgramIn(m_dir.filePath(QStringLiteral("none.plist"))),
                 std::optional<QString>());
    }
};

// The probes attach to the application object that this creates, and their answers are delivered
// by its event loop.
QTEST_GUILESS_MAIN(TestLaunchState)
#include "tst_launchstate.moc"
