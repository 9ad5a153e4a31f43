/*
 * Pins down the exact grammar of the agent's configuration files. Most cases go through
 * Agent::parseConfig, which turns bytes into keys and values; the last test goes through
 * Agent::readConfigFile, which takes a path. The rules are narrower than a shell's, and input that
 * can't be read gives an empty Config rather than an error, so a caller can't tell it from an
 * empty file.
 */
#include "agent/Config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Agent::Config;

class TestConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesLikeTheAgentWritesIt_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Config>("expected");

        // The commented line holds the same key with another value, so reading it would turn the
        // expected 0 into 1.
        QTest::newRow("comment line counts for nothing")
            << QByteArray("KIVU_SOUND=0\n# KIVU_SOUND=1\nKIVU_AUTO_UPDATE=1\n")
            << Config{{QStringLiteral("KIVU_SOUND"), QStringLiteral("0")},
                      {QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("1")}};
        // The line is trimmed first, then split at the first =, and then the key is trimmed but
        // not the value: "KIVU_SOUND = off" gives the key "KIVU_SOUND" and the value " off".
        QTest::newRow("leading value space survives, trailing goes with the line")
            << QByteArray("  KIVU_SOUND = off  \n")
            << Config{{QStringLiteral("KIVU_SOUND"), QStringLiteral(" off")}};
        // c2 a0 is one character in UTF-8, the no-break space, so both of its bytes have to go.
        QTest::newRow("tabs and no-break spaces trim like spaces")
            << QByteArray("\t\xc2\xa0KEY=v\t\n") << Config{{QStringLiteral("KEY"), QStringLiteral("v")}};
        QTest::newRow("double quotes right after = are removed")
            << QByteArray("A=\"x y\"") << Config{{QStringLiteral("A"), QStringLiteral("x y")}};
        QTest::newRow("single quotes are removed too")
            << QByteArray("A='x'") << Config{{QStringLiteral("A"), QStringLiteral("x")}};
        // Quotes are removed when they are the first and last characters of the value; here a
        // space is first.
        QTest::newRow("a space before the quote keeps both quotes")
            << QByteArray("A= \"x\"") << Config{{QStringLiteral("A"), QStringLiteral(" \"x\"")}};
        // One character is both first and last here, so removing a pair needs at least two
        // characters.
        QTest::newRow("a lone quote stays")
            << QByteArray("A=\"") << Config{{QStringLiteral("A"), QStringLiteral("\"")}};
        QTest::newRow("two quotes give an empty value that is still set")
            << QByteArray("A=\"\"") << Config{{QStringLiteral("A"), QString()}};
        QTest::newRow("mismatched quotes stay")
            << QByteArray("A=\"x'") << Config{{QStringLiteral("A"), QStringLiteral("\"x'")}};
        QTest::newRow("only one pair of quotes goes")
            << QByteArray("A=\"\"x\"\"") << Config{{QStringLiteral("A"), QStringLiteral("\"x\"")}};
        QTest::newRow("later = belong to the value")
            << QByteArray("A=b=c") << Config{{QStringLiteral("A"), QStringLiteral("b=c")}};
        QTest::newRow("empty key and no = are skipped")
            << QByteArray("=x\nno equals sign here\n") << Config{};
        QTest::newRow("the later duplicate wins")
            << QByteArray("A=1\nA=2\n") << Config{{QStringLiteral("A"), QStringLiteral("2")}};
        QTest::newRow("export prefix stays part of the key")
            << QByteArray("export A=1") << Config{{QStringLiteral("export A"), QStringLiteral("1")}};
        QTest::newRow("a # later in the line is text")
            << QByteArray("A=1 # note") << Config{{QStringLiteral("A"), QStringLiteral("1 # note")}};
        // A line feed right after a carriage return does not end the line, so the second
        // assignment becomes part of the first value.
        QTest::newRow("CR LF ends make one line")
            << QByteArray("A=1\r\nB=2") << Config{{QStringLiteral("A"), QStringLiteral("1\r\nB=2")}};
        // The first line feed belongs to the CR LF pair and stays in the value; the second one
        // ends the line. Trimming leaves carriage returns and line feeds alone, hence "1\r\n" and
        // "2\r".
        QTest::newRow("a lone CR is ordinary text") << QByteArray("A=1\r\n\nB=2\r")
                                                    << Config{{QStringLiteral("A"), QStringLiteral("1\r\n")},
                                                              {QStringLiteral("B"), QStringLiteral("2\r")}};
        QTest::newRow("empty lines are dropped")
            << QByteArray("\n\nA=1\n\n") << Config{{QStringLiteral("A"), QStringLiteral("1")}};
        QTest::newRow("indented comment") << QByteArray("   # A=1\n") << Config{};
        // One bad byte discards the whole file, including the good line before it.
        QTest::newRow("invalid UTF-8 reads as no file") << QByteArray("A=1\nB=\xff\n") << Config{};
        QTest::newRow("non-ASCII values survive")
            << QByteArray("NAME=Caf\xc3\xa9 \xc2\xb7 Door")
            << Config{{QStringLiteral("NAME"), QStringLiteral("Café · Door")}};
        QTest::newRow("empty file") << QByteArray() << Config{};
    }

    void parsesLikeTheAgentWritesIt() {
        QFETCH(QByteArray, file);
        QFETCH(Config, expected);
        QCOMPARE(Agent::parseConfig(file), expected);
    }

    void unreadableFilesGiveNothing() {
        QTemporaryDir dir;
        QCOMPARE(Agent::readConfigFile(dir.filePath(QStringLiteral("missing.env"))), Config{});
        // A folder exists under its name but can't be read as a file, so a check for existence
        // alone would not cover this case.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.env")));
        QCOMPARE(Agent::readConfigFile(dir.filePath(QStringLiteral("folder.env"))), Config{});

        QFile file(dir.filePath(QStringLiteral("config.env")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("KIVU_SOUND=1\n");
        // Closing writes out the buffered bytes; before that the reader could find the file empty.
        file.close();
        // Shows that the empty results above come from the paths and not from a reader that
        // returns nothing for everything. The extra parentheses protect the commas inside the
        // braces from the macro.
        QCOMPARE(Agent::readConfigFile(file.fileName()),
                 (Config{{QStringLiteral("KIVU_SOUND"), QStringLiteral("1")}}));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
