/*
 * Checks log rotation at two levels: by calling LogRotation::rotateIfFull directly on descriptors,
 * and by starting the agent with its output appended to a nearly full log. The direct cases write
 * a known amount, announce the size of the next line, rotate, then write through the descriptors
 * and read the log and its ".1" neighbour back from disk. Outputs without a usable name, a pipe
 * and a removed file, must go on accepting writes and leave no new file behind.
 */
#include "AgentHarness.h"
#include "bridge/LogRotation.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Small enough to work the boundary by hand: 90 bytes written plus 10 incoming make 100 and still
// fit, while 11 make 101 and rotate.
constexpr qint64 limit = 100;

// The marker text tells a file that can't be opened from one that is there but empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A short write counts as failure just as -1 does, since both differ from the size asked for.
bool append(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace

// The agent's log is its standard output and error, opened by the job runner; rotation works on
// the descriptors. Each case opens the log as the runner does, twice when both streams share it.
class TestAgentLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rotation_data() {
        QTest::addColumn<QByteArray>("written");  // before the next line
        QTest::addColumn<QByteArray>("previous"); // an older "<log>.1", if any
        QTest::addColumn<qint64>("incoming");
        QTest::addColumn<bool>("rotates");

        const QByteArray ninety(90, 'a');
        QTest::newRow("room for the line") << ninety << QByteArray() << qint64(10) << false;
        QTest::newRow("the line would pass the limit") << ninety << QByteArray() << qint64(11) << true;
        QTest::newRow("the previous file is replaced")
            << ninety << QByteArray("older\n") << qint64(11) << true;
        QTest::newRow("already past the limit") << QByteArray(150, 'b') << QByteArray() << qint64(1) << true;
        QTest::newRow("an empty file takes a line longer than the limit")
            << QByteArray() << QByteArray() << qint64(500) << false;
    }

    void rotation() {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, previous);
        QFETCH(qint64, incoming);
        QFETCH(bool, rotates);

        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("agent.log"));
        const QString older = log + QStringLiteral(".1");
        if (!previous.isEmpty()) {
            QFile file(older);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(previous) == previous.size());
        }
        const int out = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // A second open of the same path gives a separate open file, not a duplicate of the first.
        // O_APPEND makes each write land at the current end, so neither descriptor overwrites the
        // other's bytes.
        const int error = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        QVERIFY(out >= 0 && error >= 0);
        QVERIFY(append(out, written));

        LogRotation::rotateIfFull(out, {out, error}, incoming, limit);
        QVERIFY(append(out, "from out\n"));
        QVERIFY(append(error, "from error\n"));
        ::close(out);
        ::close(error);

        if (rotates) {
            QCOMPARE(contents(older), written);
            // Finding both lines in the new file shows that the second descriptor was moved along
            // with the first.
            QCOMPARE(contents(log), QByteArray("from out\nfrom error\n"));
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(log).constData(), &status), 0);
            QCOMPARE(status.st_mode & 0777, 0600u);
        } else {
            QCOMPARE(contents(older), previous.isEmpty() ? QByteArray("(missing)") : previous);
            QCOMPARE(contents(log), written + "from out\nfrom error\n");
        }
    }

    // The running agent, its output opened by the job runner as log files: the first line that
    // would take a full log past 1 MiB starts a new file, and the full one becomes "<log>.1".
    void runningAgentRotatesAFullLog() {
        AgentSandbox sandbox;
        const QString log = sandbox.home() + QStringLiteral("/agent.log");
        const QString errors = sandbox.home() + QStringLiteral("/agent.err.log");
        // With the line feed this is limit - 19 bytes, so the first log line longer than 19 bytes
        // no longer fits.
        const QByteArray earlier = QByteArray(LogRotation::limit - 20, 'x') + '\n';
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        file.close();

        QProcess agent;
        agent.setProcessEnvironment(sandbox.environment());
        agent.setStandardInputFile(QProcess::nullDevice());
        agent.setStandardOutputFile(log, QIODevice::Append);
        agent.setStandardErrorFile(errors, QIODevice::Append);
        agent.start(sandbox.agent(), {QStringLiteral("run")});
        QVERIFY(agent.waitForStarted());
        QTRY_VERIFY(contents(log).contains("running as"));
        QVERIFY(AgentSandbox::stop(&agent));

        QCOMPARE(contents(log + QStringLiteral(".1")), earlier);
        QVERIFY(contents(log).size() < 4096);
        QVERIFY(!QFile::exists(errors + QStringLiteral(".1")));
    }

    // What has no name to rotate to keeps being written where it was.
    void unnamedOutputIsLeftAlone() {
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        LogRotation::rotateIfFull(pipeEnds[1], {pipeEnds[1]}, limit * 2, limit);
        QVERIFY(append(pipeEnds[1], "still here"));
        char buffer[16] = {};
        QCOMPARE(::read(pipeEnds[0], buffer, sizeof buffer), qint64(10));
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);

        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("removed.log"));
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        QVERIFY(append(fd, QByteArray(limit, 'c')));
        QVERIFY(QFile::remove(log));
        // The file holds 100 bytes, so one more would call for a rotation if the descriptor still
        // had a name.
        LogRotation::rotateIfFull(fd, {fd}, 1, limit);
        QVERIFY(append(fd, "d"));
        ::close(fd);
        QVERIFY(!QFile::exists(log));
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
        // Linux shows the path of an open but removed file with " (deleted)" added, and that text
        // must not be taken for a name.
        QVERIFY(!QFile::exists(log + QStringLiteral(" (deleted).1")));
    }
};

QTEST_GUILESS_MAIN(TestAgentLog)
#include "tst_agent_log.moc"
