/*
 * Tests PrivateFiles against real files: each table row stages something at the path "it", calls
 * makeFolder or makeFile on it, and compares the return value, the error text and the resulting
 * mode with the row. Where "it" is a link, the target's mode is checked too, since a refused call
 * must not reach through the link. The narrowIfSame tests pass a descriptor and a name instead,
 * and look at which file had its mode changed. The cases share one temporary folder, which init
 * empties before each of them.
 */
#include "AgentHarness.h"
#include "files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// How the agent makes its folders and files its user's alone, staged on disk case by case.
class TestAgentPrivateFiles : public QObject {
    Q_OBJECT

public:
    // What is at "it" before the call: nothing, a folder or file of a mode, or a link.
    enum class Before { Nothing, Folder, File, LinkToFolder, LinkToFile, ForeignFolder };
    // Registers the enum with Qt's meta-object system, which also lets it serve as the type of a
    // test table's column.
    Q_ENUM(Before)

private:
    QTemporaryDir m_dir;

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    // Puts "it" in the state a row asks for and returns false as soon as a step fails, so the
    // caller stops before testing the wrong thing. The umask cuts the mode given to mkdir, so
    // chmod sets it again: 0777 under a umask of 022 would otherwise end up as 0755.
    bool stage(Before before, int mode) {
        const QByteArray it = QFile::encodeName(path(QStringLiteral("it")));
        const QByteArray target = QFile::encodeName(path(QStringLiteral("target")));
        switch (before) {
        case Before::Nothing:
            return true;
        case Before::Folder:
        case Before::ForeignFolder:
            return ::mkdir(it.constData(), 0700) == 0 &&
                   ::chmod(it.constData(), static_cast<mode_t>(mode)) == 0 &&
                   (before == Before::Folder || chownToNobody(it));
        case Before::File:
            return writeFile(it, mode);
        case Before::LinkToFolder:
            return ::mkdir(target.constData(), static_cast<mode_t>(mode)) == 0 &&
                   ::chmod(target.constData(), static_cast<mode_t>(mode)) == 0 &&
                   ::symlink(target.constData(), it.constData()) == 0;
        case Before::LinkToFile:
            return writeFile(target, mode) && ::symlink(target.constData(), it.constData()) == 0;
        }
        // Reached only with a value outside the enum. The switch has no default, so a compiler can
        // warn when a new enumerator has no case.
        return false;
    }

    // Leaves four known bytes behind, which makeFile reads back later to see that the content
    // survived.
    static bool writeFile(const QByteArray& name, int mode) {
        QFile file(QFile::decodeName(name));
        return file.open(QIODevice::WriteOnly) && file.write("kept") == 4 && file.flush() &&
               ::chmod(name.constData(), static_cast<mode_t>(mode)) == 0;
    }

    // Changing the owner to another user takes root. A system without a "nobody" account makes
    // this fail, and with it the staging.
    static bool chownToNobody(const QByteArray& name) {
        const passwd* nobody = ::getpwnam("nobody");
        return nobody && ::chown(name.constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    }

    static void addCases() {
        QTest::addColumn<Before>("before");
        QTest::addColumn<int>("modeBefore");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("modeAfter");       // of "it", not following a link
        QTest::addColumn<int>("targetModeAfter"); // of what a link points to, -1 without one
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The folder object lives as
    // long as the test object, so it is emptied and made again here, and no row finds the "it" or
    // "target" of the one before.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void makeFolder_data() {
        addCases();
        QTest::newRow("missing: created 0700") << Before::Nothing << 0 << true << 0700 << -1;
        QTest::newRow("ours, open to others: narrowed") << Before::Folder << 0755 << true << 0700 << -1;
        QTest::newRow("ours, writable by all: narrowed") << Before::Folder << 0777 << true << 0700 << -1;
        QTest::newRow("already private: kept") << Before::Folder << 0700 << true << 0700 << -1;
        QTest::newRow("a file in its place: refused") << Before::File << 0644 << false << 0644 << -1;
        // On Linux a link's own mode reads as 0777, so that is expected of "it" while the target
        // keeps its 0755.
        QTest::newRow("a link to a folder: refused, target untouched")
            << Before::LinkToFolder << 0755 << false << 0777 << 0755;
        QTest::newRow("another user's: left as it is") << Before::ForeignFolder << 0755 << true << 0755 << -1;
    }

    void makeFolder() {
        QFETCH(Before, before);
        QFETCH(int, modeBefore);
        QFETCH(bool, ok);
        QFETCH(int, modeAfter);
        QFETCH(int, targetModeAfter);
        // Has to come before the staging, where the change of owner would fail without root and
        // turn a skip into a failure.
        if (before == Before::ForeignFolder && ::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        QVERIFY(stage(before, modeBefore));
        QString error;
        QCOMPARE(PrivateFiles::makeFolder(path(QStringLiteral("it")), &error), ok);
        // An error text is expected exactly when the call fails.
        QCOMPARE(error.isEmpty(), ok);
        QCOMPARE(fileMode(path(QStringLiteral("it"))), modeAfter);
        if (targetModeAfter >= 0)
            QCOMPARE(fileMode(path(QStringLiteral("target"))), targetModeAfter);
    }

    void makesMissingParents() {
        // A fixed umask makes the parents' mode predictable: 0777 without 022 is 0755. It is put
        // back before the first check, because a failing QVERIFY returns at once and would leave
        // it changed for the rest of the process.
        const mode_t previous = ::umask(022);
        const bool made = PrivateFiles::makeFolder(path(QStringLiteral("a/b/it")));
        ::umask(previous);
        QVERIFY(made);
        QCOMPARE(fileMode(path(QStringLiteral("a/b"))), 0755); // shared parents keep the usual mode
        QCOMPARE(fileMode(path(QStringLiteral("a/b/it"))), 0700);
    }

    void makeFile_data() {
        addCases();
        QTest::newRow("missing: created 0600") << Before::Nothing << 0 << true << 0600 << -1;
        QTest::newRow("ours, readable by all: narrowed") << Before::File << 0644 << true << 0600 << -1;
        QTest::newRow("ours, writable by all: narrowed") << Before::File << 0666 << true << 0600 << -1;
        QTest::newRow("already private: kept") << Before::File << 0600 << true << 0600 << -1;
        QTest::newRow("a link to a file: refused, target untouched")
            << Before::LinkToFile << 0644 << false << 0777 << 0644;
    }

    void makeFile() {
        QFETCH(Before, before);
        QFETCH(int, modeBefore);
        QFETCH(bool, ok);
        QFETCH(int, modeAfter);
        QFETCH(int, targetModeAfter);
        QVERIFY(stage(before, modeBefore));
        QString error;
        QCOMPARE(PrivateFiles::makeFile(path(QStringLiteral("it")), &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        QCOMPARE(fileMode(path(QStringLiteral("it"))), modeAfter);
        if (targetModeAfter >= 0)
            QCOMPARE(fileMode(path(QStringLiteral("target"))), targetModeAfter);
        if (before == Before::File) {
            QFile kept(path(QStringLiteral("it")));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept")); // appended to, never truncated
        }
    }

    // Only the log file the descriptor is open on is narrowed, never another file of that name.
    void narrowIfSame_data() {
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<int>("modeAfter");
        QTest::newRow("the descriptor is that file: narrowed") << true << 0600;
        QTest::newRow("the descriptor is another file: untouched") << false << 0644;
    }

    void narrowIfSame() {
        QFETCH(bool, sameFile);
        QFETCH(int, modeAfter);
        const QString log = path(QStringLiteral("agent.log"));
        const QString other = path(QStringLiteral("elsewhere.log"));
        QVERIFY(writeFile(QFile::encodeName(log), 0644));
        QVERIFY(writeFile(QFile::encodeName(other), 0644));
        const int fd = ::open(QFile::encodeName(sameFile ? log : other).constData(), O_WRONLY | O_APPEND);
        QVERIFY(fd >= 0);
        PrivateFiles::narrowIfSame(fd, log);
        ::close(fd);
        // In the second row the descriptor is open on the other file, so the log keeps 0644
        // although its name was passed.
        QCOMPARE(fileMode(log), modeAfter);
        QCOMPARE(fileMode(other), 0644);
    }

    void narrowIfSameLeavesAPipeAlone() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        struct stat before {};
        QCOMPARE(::fstat(ends[1], &before), 0);
        // init has just emptied the folder, so no file has this name, and the pipe's own mode must
        // come out unchanged.
        PrivateFiles::narrowIfSame(ends[1], path(QStringLiteral("missing.log")));
        struct stat after {};
        QCOMPARE(::fstat(ends[1], &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

QTEST_GUILESS_MAIN(TestAgentPrivateFiles)
#include "tst_agent_privatefiles.moc"
