/*
 * Runs Agent::runProgram, Agent::streamProgram and Agent::JsonLineSplitter and checks what their
 * callers get to see. A helper program does the child's part: its arguments are steps such as
 * "out:", "pause:" and "exit:", which it carries out in order, so each row of a table scripts one
 * child. One-shot runs go through runToEnd, which turns the callback into a return value; most
 * stream tests go through StreamLog, which turns the callbacks into one list. Results arrive
 * through the event loop, so a test has to wait with qWaitFor before it looks at them.
 */
#include "agent/CommandRunner.h"
#include "agent/LineSplitter.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using Agent::RunResult;

namespace {

// FAKE_CHILD has to expand to a string literal, because QByteArrayLiteral builds its data at
// compile time.
const QByteArray child = QByteArrayLiteral(FAKE_CHILD);

// Records what a stream delivers, in order, as text.
struct StreamLog {
    // Lines, the exit and a failed start share one list, so a single comparison checks their order
    // as well as their content.
    QStringList events;
    bool exited = false;
    // The callbacks capture this, so the log has to outlive the stream. The returned handle is
    // needed just for terminate(); streamDeliversObjectLines drops it at once and still expects
    // every event.
    std::shared_ptr<Agent::RunningCommand> start(const QStringList& steps) {
        return Agent::streamProgram(
            child, steps,
            [this](const QJsonObject& line) {
                // Compact form has no spaces or line feeds, so {"a": 1} and {"a":1} are both
                // logged as {"a":1} and can be compared as text.
                events.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
            },
            [this](int status) {
                events.append(QStringLiteral("exit %1").arg(status));
                // Set after the exit is appended, so a test that waits for this flag finds the
                // full list.
                exited = true;
            },
            [this] { events.append(QStringLiteral("failed to start")); });
    }
};

} // namespace

class TestCommandRunner : public QObject {
    Q_OBJECT

    static std::optional<RunResult> runToEnd(const QByteArray& program, const QStringList& arguments) {
        std::optional<RunResult> result;
        // Declared after result and so destroyed before it: if the wait below times out, the
        // context is gone before the variable that the callback writes to.
        QObject context;
        Agent::runProgram(program, arguments, &context, [&result](const RunResult& r) { result = r; });
        // The wait runs the event loop that delivers the callback. An empty return means that no
        // callback came within ten seconds, which is different from a program that failed to
        // start: that one gives status -1.
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
            return std::nullopt;
        return result;
    }

private Q_SLOTS:
    void runGivesStatusAndOutput_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("silent failure") << QStringList{QStringLiteral("exit:3")} << 3 << QString();
        QTest::newRow("standard error is discarded")
            << QStringList{QStringLiteral("err:noise\\n"), QStringLiteral("out:{\"ok\":true}\\n")} << 0
            << QStringLiteral("{\"ok\":true}\n");
        QTest::newRow("invalid UTF-8 becomes U+FFFD")
            << QStringList{QStringLiteral("out:a\\xffb")} << 0 << QStringLiteral("a\uFFFDb");
        // e2 82 are the first two bytes of a three-byte character and f0 9f 98 the first three of
        // a four-byte one. Each cut sequence counts once, so these five bytes give two replacement
        // characters.
        QTest::newRow("a broken character is one U+FFFD, not one per byte")
            << QStringList{QStringLiteral("out:a\\xe2\\x82b\\xf0\\x9f\\x98")} << 0
            << QStringLiteral("a\uFFFDb\uFFFD");
        // c0 can't begin a character, ed can't be followed by a0, and af, a0 and 80 are
        // continuation bytes with nothing to continue. Five bytes therefore give five replacement
        // characters.
        QTest::newRow("bytes that start nothing are one U+FFFD each")
            << QStringList{QStringLiteral("out:\\xc0\\xaf\\xed\\xa0\\x80")} << 0
            << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
        QTest::newRow("output written in pieces arrives whole")
            << QStringList{QStringLiteral("out:one "), QStringLiteral("pause:30"), QStringLiteral("out:two")}
            << 0 << QStringLiteral("one two");
        // The bare signal number is the status, without the 128 that a shell would add, and output
        // written before the signal is kept.
        QTest::newRow("signal number as status")
            << QStringList{QStringLiteral("out:partial"), QStringLiteral("kill:9")} << 9
            << QStringLiteral("partial");
        // The child prints its own path and then each argument on a line, so an argument split at
        // its spaces or at the second = would show up here.
        QTest::newRow("arguments reach the child unchanged")
            << QStringList{QStringLiteral("argv"), QStringLiteral("KEY=a value=with spaces")} << 0
            << QStringLiteral("%1\nargv\nKEY=a value=with spaces\n").arg(QFile::decodeName(child));
    }

    void runGivesStatusAndOutput() {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QString, output);
        const auto result = runToEnd(child, steps);
        // QVERIFY returns from the test when it fails, so the empty optional is not dereferenced
        // below.
        QVERIFY(result);
        QCOMPARE(result->status, status);
        QCOMPARE(result->output, output);
    }

    void runKeepsTheTailOfEndlessOutput() {
        const auto result =
            runToEnd(child, {QStringLiteral("flood:6000000"), QStringLiteral("out:{\"ok\":true}\n")});
        QVERIFY(result);
        QCOMPARE(result->status, 0);
        // The size is held between half the limit and twice the limit plus 100 rather than to one
        // value, so output may be trimmed in steps instead of at each read.
        QVERIFY2(result->output.size() <= 2 * Agent::runOutputLimit + 100,
                 qPrintable(QString::number(result->output.size())));
        QVERIFY(result->output.size() >= Agent::runOutputLimit / 2);
        // The last object must survive whole behind the flood, since the end of the output is the
        // part that is kept.
        QVERIFY(result->output.endsWith(QStringLiteral("xxx\n{\"ok\":true}\n")));
        QVERIFY2(result->output.startsWith(QLatin1Char('x')), "cut at a line feed");
    }

    void runWithoutExecutable() {
        // A failed start comes through the same callback as a normal end, told apart by the status
        // -1.
        const auto result = runToEnd("/nonexistent/agent", {});
        QVERIFY(result);
        QCOMPARE(result->status, -1);
        QCOMPARE(result->output, QString());
    }

    void programPathThatIsNotUtf8() {
        // A folder name in Latin-1, as an old archive or a foreign volume may hold.
        QTemporaryDir dir;
        // The byte e9 followed by a space is not valid UTF-8, so this path would not survive a
        // trip through QString. It stays a QByteArray and goes straight to mkdir and symlink.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/Caf\xe9 Apps";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const QByteArray program = folder + "/child";
        // A relative link target is resolved from the link's own folder, so the child's path has
        // to be absolute for this to run.
        QVERIFY(::symlink(child.constData(), program.constData()) == 0);
        const auto result = runToEnd(program, {QStringLiteral("out:ran")});
        QVERIFY(result);
        QCOMPARE(result->status, 0);
        QCOMPARE(result->output, QStringLiteral("ran"));
    }

    void runDoesNotCallBackAfterItsContextIsGone() {
        bool called = false;
        auto* context = new QObject;
        Agent::runProgram(child, {QStringLiteral("pause:100")}, context,
                          [&called](const RunResult&) { called = true; });
        delete context;
        bool controlDone = false;
        QObject control;
        // The control starts later and pauses for 300 ms against 100 ms, so when it reports, the
        // first child has had ample time to end and any wrong callback would have been delivered.
        Agent::runProgram(child, {QStringLiteral("pause:300")}, &control,
                          [&controlDone](const RunResult&) { controlDone = true; });
        QVERIFY(QTest::qWaitFor([&controlDone] { return controlDone; }, 10000));
        QVERIFY(!called);
    }

    void runDoesNotBlockTheEventLoop() {
        bool done = false;
        QObject context;
        Agent::runProgram(child, {QStringLiteral("pause:300")}, &context,
                          [&done](const RunResult&) { done = true; });
        // The callback must not run inside runProgram itself, not even for a fast child.
        QVERIFY(!done);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 10000));
        // A 10 ms timer could fire about 30 times during the 300 ms pause; asking for five leaves
        // room for a busy machine, while a blocked loop would give hardly any.
        QVERIFY2(ticks >= 5, "timers must keep firing while a command runs");
    }

    void streamDeliversObjectLines_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("three lines in one read, only objects delivered")
            << QStringList{QStringLiteral("out:{\"a\":1}\\nhello\\n{\"b\":2}\\n")}
            << QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}"),
                           QStringLiteral("exit 0")};
        // The pause makes the two halves reach the reader separately, so it has to keep the first
        // half until the line feed comes.
        QTest::newRow("a line split across reads is delivered once, whole")
            << QStringList{QStringLiteral("out:{\"url\":\"http://127.0.0.1/x"), QStringLiteral("pause:50"),
                           QStringLiteral("out:yz\"}\\n")}
            << QStringList{QStringLiteral("{\"url\":\"http://127.0.0.1/xyz\"}"), QStringLiteral("exit 0")};
        QTest::newRow("top-level arrays and empty lines are dropped")
            << QStringList{QStringLiteral("out:[1,2]\\n\\n  \\n{\"c\":[1]}\\n")}
            << QStringList{QStringLiteral("{\"c\":[1]}"), QStringLiteral("exit 0")};
        // The carriage return stays at the end of the line, where JSON allows it as white space.
        QTest::newRow("CR LF line ends still parse")
            << QStringList{QStringLiteral("out:{\"ok\":true}\\r\\n")}
            << QStringList{QStringLiteral("{\"ok\":true}"), QStringLiteral("exit 0")};
        // A line counts once its line feed has come; what is left over at the exit is dropped,
        // even if it would parse.
        QTest::newRow("final object without line feed is not delivered, exit still is")
            << QStringList{QStringLiteral("out:{\"a\":1}\\n{\"ok\":true}"), QStringLiteral("exit:4")}
            << QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("exit 4")};
        QTest::newRow("lines written just before exit come before the exit")
            << QStringList{QStringLiteral("out:{\"a\":1}\\n"), QStringLiteral("out:{\"b\":2}\\n"),
                           QStringLiteral("exit:2")}
            << QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}"),
                           QStringLiteral("exit 2")};
        // Unlike runProgram, which puts U+FFFD in place of bad bytes, the stream drops the whole
        // line and goes on with the next.
        QTest::newRow("invalid UTF-8 line is dropped")
            << QStringList{QStringLiteral("out:{\"a\":\"\\xff\"}\\n{\"b\":1}\\n")}
            << QStringList{QStringLiteral("{\"b\":1}"), QStringLiteral("exit 0")};
    }

    void streamDeliversObjectLines() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, events);
        StreamLog log;
        QVERIFY(log.start(steps));
        QVERIFY(QTest::qWaitFor([&log] { return log.exited; }, 10000));
        QCOMPARE(log.events, events);
    }

    void streamWithoutExecutableReportsOnlyTheFailure() {
        QStringList events;
        const auto handle = Agent::streamProgram(
            "/nonexistent/agent", {}, [&events](const QJsonObject&) { events << QStringLiteral("line"); },
            [&events](int) { events << QStringLiteral("exit"); },
            [&events] { events << QStringLiteral("failed to start"); });
        QVERIFY(QTest::qWaitFor([&events] { return !events.isEmpty(); }, 5000));
        // Gives a wrong second event, such as an exit after the failure, time to arrive before the
        // list is compared.
        QTest::qWait(50);
        QCOMPARE(events, QStringList{QStringLiteral("failed to start")});
        // The handle has to be non-null even though no program was started.
        handle->terminate(); // nothing to end, and no crash
    }

    void terminateEndsTheChildWithSigterm() {
        StreamLog log;
        const auto handle = log.start({QStringLiteral("out:{\"url\":\"u\"}\\n"), QStringLiteral("hang")});
        QVERIFY(handle);
        // Waiting for the first line proves that the child is up before it gets the signal.
        QVERIFY(QTest::qWaitFor([&log] { return !log.events.isEmpty(); }, 10000));
        handle->terminate();
        QVERIFY(QTest::qWaitFor([&log] { return log.exited; }, 10000));
        // The inner parentheses keep the commas between the braces from splitting the macro's
        // arguments.
        QCOMPARE(log.events,
                 (QStringList{QStringLiteral("{\"url\":\"u\"}"), QStringLiteral("exit %1").arg(SIGTERM)}));
        handle->terminate(); // after the exit: nothing left to end, and no crash
    }

    void splitterBoundsAnOverlongLine() {
        Agent::JsonLineSplitter splitter(16);
        // These are exactly 16 bytes, the limit. The next feed takes the line to 26, so its start
        // is thrown away and the rest is skipped up to the line feed.
        QVERIFY(splitter.feed("{\"a\":\"0123456789").isEmpty());
        QVERIFY(splitter.feed("0123456789").isEmpty());
        QCOMPARE(splitter.pendingBytes(), 0);
        QVERIFY(splitter.feed("still the same line").isEmpty());
        QCOMPARE(splitter.pendingBytes(), 0);
        // The end of the skipped line must not be taken for a line of its own; the seven bytes of
        // {"b":1} after it are delivered as usual.
        const auto objects = splitter.feed("end\"}\n{\"b\":1}\n");
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.first().value(QLatin1String("b")).toInt(), 1);
    }
};

// Creates a QCoreApplication, which gives the waits their event loop without needing a display.
QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
