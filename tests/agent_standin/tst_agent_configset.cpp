/*
 * Tests config-set by running the agent on a config.env in a sandbox and then looking at the file.
 * Agent::parseConfig is called directly in the test to read the result, so writer and reader are
 * held to one format. Data rows cover rewriting, awkward values, refused input and permissions;
 * two further tests overlap processes, several writers in one and a reader polling during a
 * rewrite in the other. Each test starts from a fresh sandbox.
 */
#include "AgentHarness.h"

#include "agent/Config.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using Agent::Config;

// config-set rewrites config.env for the application's reader: every call is checked twice, by
// the exact bytes it leaves and by what the application's parser reads back from them.
class TestAgentConfigSet : public QObject {
    Q_OBJECT

    static const inline QString configName = QStringLiteral("config.env");

private Q_SLOTS:
    void rewritesOneKey_data() {
        QTest::addColumn<QByteArray>("before"); // empty: no file
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new key in a new file")
            << QByteArray() << QStringLiteral("KIVU_SOUND=0") << QByteArray("KIVU_SOUND=0\n");
        QTest::newRow("new key appended after the others")
            << QByteArray("A=1\n") << QStringLiteral("KIVU_SOUND=0") << QByteArray("A=1\nKIVU_SOUND=0\n");
        // The last line lacks its line feed, so one has to be added first; otherwise the file
        // would read A=1B=2.
        QTest::newRow("appended after a last line without a line feed")
            << QByteArray("A=1") << QStringLiteral("B=2") << QByteArray("A=1\nB=2\n");
        QTest::newRow("replaced in place, neighbours untouched")
            << QByteArray("A=1\nKIVU_SOUND=1\nC=3\n") << QStringLiteral("KIVU_SOUND=0")
            << QByteArray("A=1\nKIVU_SOUND=0\nC=3\n");
        // Only the line whose key is exactly KIVU_SOUND changes; the commented one and the export
        // line stay as they are, even though one names the same key.
        QTest::newRow("comments, blank lines and odd lines kept byte for byte")
            << QByteArray("# settings\n\n  # KIVU_SOUND=1 (old)\nnot an entry\nexport X=1\nKIVU_SOUND=1\n")
            << QStringLiteral("KIVU_SOUND=0")
            << QByteArray("# settings\n\n  # KIVU_SOUND=1 (old)\nnot an entry\nexport X=1\nKIVU_SOUND=0\n");
        QTest::newRow("a key written with spaces and quotes is still the same key")
            << QByteArray("  KIVU_SOUND = \"1\"\nB=2\n") << QStringLiteral("KIVU_SOUND=0")
            << QByteArray("KIVU_SOUND=0\nB=2\n");
        // The new value takes the place of the first K and the later K=2 is dropped, so only one
        // value is left to read.
        QTest::newRow("duplicates collapse into the first line")
            << QByteArray("K=1\nA=1\nK=2\n") << QStringLiteral("K=3") << QByteArray("K=3\nA=1\n");
        QTest::newRow("empty value removes the key")
            << QByteArray("A=1\nKIVU_ACCESS_TOKEN=secret\nC=3\n") << QStringLiteral("KIVU_ACCESS_TOKEN=")
            << QByteArray("A=1\nC=3\n");
        QTest::newRow("empty value removes every duplicate")
            << QByteArray("K=1\nK=2\n") << QStringLiteral("K=") << QByteArray();
        QTest::newRow("removing a key that is not there changes nothing")
            << QByteArray("# only a comment\n") << QStringLiteral("K=") << QByteArray("# only a comment\n");
        QTest::newRow("value with = and spaces travels unchanged")
            << QByteArray() << QStringLiteral("KIVU_ACCESS_TOKEN=ab= c d==")
            << QByteArray("KIVU_ACCESS_TOKEN=ab= c d==\n");
        QTest::newRow("a prefix of another key is another key")
            << QByteArray("KIVU_EQUIPMENT_OPEN_BROWSER=1\n") << QStringLiteral("KIVU_EQUIPMENT=0")
            << QByteArray("KIVU_EQUIPMENT_OPEN_BROWSER=1\nKIVU_EQUIPMENT=0\n");
        QTest::newRow("key inside a comment is not the key")
            << QByteArray("#K=1\n") << QStringLiteral("K=2") << QByteArray("#K=1\nK=2\n");
        // The CR LF stays and a bare line feed follows it, which leaves an empty line before B=2.
        QTest::newRow("after a CR LF ending, a real line break first")
            << QByteArray("A=1\r\n") << QStringLiteral("B=2") << QByteArray("A=1\r\n\nB=2\n");
        // A line feed after C=3 would turn its lone carriage return into a CR LF ending, so the
        // new entry goes in front and the last line keeps its bytes.
        QTest::newRow("before a last line that ends in a carriage return")
            << QByteArray("A=1\nC=3\r") << QStringLiteral("B=2") << QByteArray("A=1\nB=2\nC=3\r");
        QTest::newRow("before a lone line that ends in a carriage return")
            << QByteArray("C=3\r") << QStringLiteral("B=2") << QByteArray("B=2\nC=3\r");
        // The mark must remain the first three bytes, so B=2 goes between it and C=3. The literals
        // are split because \xBF directly followed by C or B would be read as one longer hex
        // escape.
        QTest::newRow("after the byte order mark of a lone line that ends in a carriage return")
            << QByteArray("\xEF\xBB\xBF"
                          "C=3\r")
            << QStringLiteral("B=2")
            << QByteArray("\xEF\xBB\xBF"
                          "B=2\nC=3\r");
        // Only at the very start is the mark not part of a key. Here the second line's key is the
        // mark plus K, so K=3 finds no match and is appended.
        QTest::newRow("a byte order mark inside the file belongs to its line's key")
            << QByteArray("A=1\n\xEF\xBB\xBF"
                          "K=2\n")
            << QStringLiteral("K=3")
            << QByteArray("A=1\n\xEF\xBB\xBF"
                          "K=2\nK=3\n");
        // Removing K=1 moves the marked line to the start, where the reader takes one mark as the
        // file's own. A second mark is put in front, so after that is skipped the key is still the
        // mark plus A.
        QTest::newRow("a line that comes first once the first is removed keeps its byte order mark")
            << QByteArray("K=1\n\xEF\xBB\xBF"
                          "A=2\n")
            << QStringLiteral("K=")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                          "A=2\n");
    }

    void rewritesOneKey() {
        QFETCH(QByteArray, before);
        QFETCH(QString, argument);
        QFETCH(QByteArray, after);
        AgentSandbox sandbox;
        if (!before.isEmpty())
            QVERIFY(sandbox.writeSupportFile(configName, before));
        const auto result = sandbox.run({QStringLiteral("config-set"), argument});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(sandbox.readSupportFile(configName), after);

        // And the application reads what was asked for.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Split at the first equals sign, as the agent does: KIVU_ACCESS_TOKEN=ab= c d== splits at
        // index 17, giving the value "ab= c d==".
        const QString key = argument.first(equals);
        const QString value = argument.sliced(equals + 1);
        const Config config = Agent::parseConfig(sandbox.readSupportFile(configName));
        if (value.isEmpty())
            QVERIFY(!config.contains(key));
        else
            QCOMPARE(config.value(key), value);
    }

    // Values the reader would change unless the writer protects them.
    void valuesReadBackUnchanged_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("1");
        QTest::newRow("leading spaces") << QStringLiteral("  a");
        QTest::newRow("trailing spaces") << QStringLiteral("a  ");
        QTest::newRow("trailing tab") << QStringLiteral("a\t");
        QTest::newRow("only spaces") << QStringLiteral("   ");
        QTest::newRow("in double quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("in single quotes") << QStringLiteral("'quoted'");
        // Two quote characters are a value of length two, not an empty one, so this must be stored
        // and not treated as a removal.
        QTest::newRow("two double quotes") << QStringLiteral("\"\"");
        QTest::newRow("one double quote") << QStringLiteral("\"");
        QTest::newRow("mixed quotes") << QStringLiteral("\"a'");
        QTest::newRow("hash inside") << QStringLiteral("1 # not a comment");
        QTest::newRow("starts with a hash") << QStringLiteral("#1");
        QTest::newRow("non-ASCII") << QStringLiteral("Café · Zürich — ✓");
    }

    void valuesReadBackUnchanged() {
        QFETCH(QString, value);
        AgentSandbox sandbox;
        QCOMPARE(sandbox.run({QStringLiteral("config-set"), QStringLiteral("KEY=") + value}).exitCode, 0);
        QCOMPARE(Agent::parseConfig(sandbox.readSupportFile(configName)).value(QStringLiteral("KEY")), value);
    }

    void rejectsBadInput_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        QTest::newRow("no equals sign")
            << QStringLiteral("KIVU_SOUND") << QStringLiteral("Expected KEY=VALUE");
        QTest::newRow("empty key") << QStringLiteral("=1") << QStringLiteral("key before \"=\" is empty");
        QTest::newRow("lower-case key")
            << QStringLiteral("kivu_sound=1") << QStringLiteral("not a valid key");
        QTest::newRow("space in key") << QStringLiteral("KIVU SOUND=1") << QStringLiteral("not a valid key");
        QTest::newRow("space before equals")
            << QStringLiteral("KIVU_SOUND =1") << QStringLiteral("not a valid key");
        QTest::newRow("dash in key") << QStringLiteral("KIVU-SOUND=1") << QStringLiteral("not a valid key");
        // Accepted, this would write B=2 as a second entry of its own.
        QTest::newRow("line feed in value")
            << QStringLiteral("K=a\nB=2") << QStringLiteral("fit on one line");
        QTest::newRow("carriage return in value")
            << QStringLiteral("K=a\r") << QStringLiteral("fit on one line");
    }

    void rejectsBadInput() {
        QFETCH(QString, argument);
        QFETCH(QString, message);
        AgentSandbox sandbox;
        // The file exists beforehand so that the last check can show a refused call left it
        // untouched.
        QVERIFY(sandbox.writeSupportFile(configName, "A=1\n"));
        const auto result = sandbox.run({QStringLiteral("config-set"), argument});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
        QCOMPARE(sandbox.readSupportFile(configName), QByteArray("A=1\n"));
    }

    void fileIsOwnerOnly_data() {
        QTest::addColumn<bool>("existedBefore");
        QTest::newRow("new file") << false;
        QTest::newRow("file that others could read") << true;
    }

    void fileIsOwnerOnly() {
        QFETCH(bool, existedBefore);
        AgentSandbox sandbox;
        if (existedBefore) {
            QVERIFY(sandbox.writeSupportFile(configName, "A=1\n"));
            // Mode 0644: the rewrite must narrow it to 0600, not carry the old mode over.
            QFile::setPermissions(sandbox.supportFile(configName),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
        }
        QCOMPARE(
            sandbox.run({QStringLiteral("config-set"), QStringLiteral("KIVU_ACCESS_TOKEN=secret")}).exitCode,
            0);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(sandbox.supportFile(configName)).constData(), &info), 0);
        // The mask drops the file type and keeps the permission and special bits, so a regular
        // file's 0100600 compares as 0600.
        QCOMPARE(info.st_mode & 07777, 0600u);
    }

    // Each writer reads, changes and replaces the file; unserialised, one would drop the other's key.
    void overlappingWritersBothLand() {
        AgentSandbox sandbox;
        constexpr int writers = 12;
        QList<QProcess*> processes;
        // All twelve start before the first wait, so they can overlap. arg(i) fills both places,
        // so writer 3 sets KEY_3=3.
        for (int i = 0; i < writers; ++i)
            processes.append(
                sandbox.start({QStringLiteral("config-set"), QStringLiteral("KEY_%1=%1").arg(i)}));
        for (QProcess* process : processes) {
            QVERIFY(waitForEnd(process, 20000));
            QCOMPARE(process->exitCode(), 0);
        }
        const Config config = Agent::parseConfig(sandbox.readSupportFile(configName));
        QCOMPARE(config.size(), writers);
        for (int i = 0; i < writers; ++i)
            QCOMPARE(config.value(QStringLiteral("KEY_%1").arg(i)), QString::number(i));
    }

    // The application reads config.env while the agent replaces it; it must never catch a file
    // with a setting missing.
    void readersNeverSeeAPartialFile() {
        AgentSandbox sandbox;
        QByteArray padding;
        // About 22 KB in all: 400 lines of 55 to 57 bytes. STABLE comes last, so a file cut short
        // would lose it or part of its value.
        for (int i = 0; i < 400; ++i)
            padding += "# padding line " + QByteArray::number(i) + " so that the file takes several writes\n";
        QVERIFY(sandbox.writeSupportFile(configName, padding + "STABLE=yes\n"));
        QProcess* writer = sandbox.start({QStringLiteral("config-set"), QStringLiteral("KIVU_SOUND=0")});
        int reads = 0;
        const QDeadlineTimer deadline(20000);
        // The reads == 0 part forces at least one read even when the writer ends first; the
        // deadline bounds the loop if it hangs.
        while ((writer->state() != QProcess::NotRunning || reads == 0) && !deadline.hasExpired()) {
            QFile file(sandbox.supportFile(configName));
            // Opening must succeed each time, so the file may not be missing even for a moment, as
            // it would be if it were deleted before the new one was moved in.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(Agent::parseConfig(file.readAll()).value(QStringLiteral("STABLE")),
                     QStringLiteral("yes"));
            ++reads;
            // Waiting up to a millisecond also lets QProcess notice the exit; no event loop runs
            // here, so state() would not change otherwise.
            writer->waitForFinished(1);
        }
        QCOMPARE(writer->exitCode(), 0);
        QCOMPARE(Agent::parseConfig(sandbox.readSupportFile(configName)).value(QStringLiteral("KIVU_SOUND")),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestAgentConfigSet)
#include "tst_agent_configset.moc"
