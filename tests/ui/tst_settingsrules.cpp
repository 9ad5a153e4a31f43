/*
 * Checks the rules that turn stored settings into switch states and back, without a window. A
 * stored text reads as on, as off or as the given default; a switch state is written as "1" or
 * "0"; a typed token loses only the spaces and tabs at its ends.
 */
#include "ui/views/SettingsRules.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class TestSettingsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reading_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("on");
        using S = std::optional<QString>;
        // S() stands for a missing key and s("") for a key stored with empty text; both fall back
        // to the default.
        const auto s = [](const char* text) {
            return S(QString::fromUtf8(text));
        };
        QTest::newRow("absent reads as the default (on)") << S() << true << true;
        QTest::newRow("absent reads as the default (off)") << S() << false << false;
        QTest::newRow("empty reads as the default") << s("") << true << true;
        QTest::newRow("empty reads as the default (off)") << s("") << false << false;
        for (const char* off : {"0", "false", "FALSE", "No", "off", "oFf"})
            QTest::addRow("%s reads off", off) << s(off) << true << false;
        // The match ignores case but not blanks, so "0" with a space beside it is no longer an off
        // word, and whatever is not an off word reads on. The default is false in these rows, so a
        // fallback to it would fail.
        for (const char* on : {"1", "true", "yes", "on", "2", "enabled", " 0", "0 ", "false\n", "nope"})
            QTest::addRow("'%s' reads on", on) << s(on) << false << true;
    }

    void reading() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, on);
        // The other key holds "0" so that a lookup under the wrong key shows up in the row where
        // the key is absent and the default is on.
        Agent::Config config{{QStringLiteral("OTHER"), QStringLiteral("0")}};
        if (stored)
            config.insert(QStringLiteral("KIVU_SOUND"), *stored);
        QCOMPARE(SettingsRules::readsOn(config, QStringLiteral("KIVU_SOUND"), defaultValue), on);
    }

    void writing() {
        QCOMPARE(SettingsRules::written(true), QStringLiteral("1"));
        QCOMPARE(SettingsRules::written(false), QStringLiteral("0"));
    }

    void token_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("spaces and tabs around") << " \t abc \t"
                                                << "abc";
        QTest::newRow("inner spaces stay") << "  a b  "
                                           << "a b";
        // Trimming stops at the first character that is neither space nor tab, so the last space
        // goes and both line breaks stay.
        QTest::newRow("line breaks stay") << "\nabc\n "
                                          << "\nabc\n";
        QTest::newRow("other blanks stay") << QStringLiteral("\u00a0abc") << QStringLiteral("\u00a0abc");
        QTest::newRow("only spaces and tabs") << " \t\t "
                                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void token() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(SettingsRules::trimmedToken(typed), kept);
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
