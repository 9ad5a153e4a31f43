/*
 * Checks decisions that need no running service manager: which job runner is chosen, which labels
 * and program paths a systemd unit may have, and where its file and its D-Bus object are found.
 * Each test compares one function with a table of inputs and expected answers. The process
 * environment is shared state here: forcedByName removes its variable again, while unitDirectory
 * leaves HOME and XDG_CONFIG_HOME changed for whatever runs after it.
 */
#include "agent/JobRunnerChoice.h"
#include "agent/SystemdNames.h"

#include <QTest>

using Agent::JobRunnerKind;

// Test tables store their cells by metatype, so the enum and its optional are both declared, at
// global scope and ahead of the tests that use them as columns.
Q_DECLARE_METATYPE(Agent::JobRunnerKind)
Q_DECLARE_METATYPE(std::optional<Agent::JobRunnerKind>)

// Which service manager runs the agent, and the names a systemd unit of it gets: the application
// and the agent must reach the same answers from the same facts.
class TestJobRunnerChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of precedence. A platform without systemd settles it first, then a
    // forced choice counts, and without one systemd needs both a usable label and a manager that
    // answers. K() stands for nothing forced.
    void choice_data() {
        QTest::addColumn<std::optional<JobRunnerKind>>("forced");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<bool>("canRun");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<JobRunnerKind>("chosen");
        using K = std::optional<JobRunnerKind>;
        const auto systemd = JobRunnerKind::systemd;
        const auto launchd = JobRunnerKind::launchd;
        QTest::newRow("a user manager answers") << K() << true << true << true << systemd;
        QTest::newRow("none answers: the bundle's job runner") << K() << true << true << false << launchd;
        // An answering manager is not enough: if the label can't name a unit, the choice falls
        // back to launchd.
        QTest::newRow("a label no unit can have") << K() << true << false << true << launchd;
        QTest::newRow("forced launchd with a manager") << K(launchd) << true << true << true << launchd;
        // Forcing skips the question of whether a manager answers, so systemd can be chosen where
        // none does.
        QTest::newRow("forced systemd without one") << K(systemd) << true << true << false << systemd;
        QTest::newRow("macOS: always launchd") << K() << false << true << true << launchd;
        // The platform outranks the forced value, so the variable can't select systemd here.
        QTest::newRow("macOS: forcing systemd does nothing")
            << K(systemd) << false << true << true << launchd;
    }

    void choice() {
        QFETCH(std::optional<JobRunnerKind>, forced);
        QFETCH(bool, platform);
        QFETCH(bool, canRun);
        QFETCH(bool, answers);
        QFETCH(JobRunnerKind, chosen);
        QCOMPARE(Agent::chooseJobRunner(forced, platform, canRun, answers), chosen);
    }

    void forcedByName_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<JobRunnerKind>>("forced");
        using K = std::optional<JobRunnerKind>;
        QTest::newRow("systemd") << QStringLiteral("systemd") << K(JobRunnerKind::systemd);
        QTest::newRow("launchd") << QStringLiteral("launchd") << K(JobRunnerKind::launchd);
        QTest::newRow("letter case matters") << QStringLiteral("Systemd") << K();
        // An empty value counts the same as an unset variable.
        QTest::newRow("empty") << QString() << K();
        QTest::newRow("anything else") << QStringLiteral("upstart") << K();
    }

    void forcedByName() {
        QFETCH(QString, value);
        QFETCH(std::optional<JobRunnerKind>, forced);
        // forcedJobRunner has to read the environment at each call; a value remembered from the
        // first row would fail the later ones.
        qputenv(Agent::jobRunnerVariable, value.toUtf8());
        QCOMPARE(Agent::forcedJobRunner(), forced);
        qunsetenv(Agent::jobRunnerVariable);
        // Covers the unset variable, which the table can't express because each row sets a value.
        QCOMPARE(Agent::forcedJobRunner(), std::optional<JobRunnerKind>());
    }

    void unitLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("valid");
        QTest::newRow("the default") << QStringLiteral("com.kivu.rfid-bridge") << true;
        QTest::newRow("colons and underscores") << QStringLiteral("a:b_c") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a space") << QStringLiteral("com.kivu bridge") << false;
        QTest::newRow("a slash") << QStringLiteral("com/kivu") << false;
        // In systemd names the @ separates a template from its instance, so a plain label must not
        // contain it.
        QTest::newRow("a template's @") << QStringLiteral("com.kivu@1") << false;
        QTest::newRow("beyond ASCII") << QStringLiteral("com.kivu.brücke") << false;
        QTest::newRow("a leading dot") << QStringLiteral(".kivu") << false;
        // ".service" adds eight characters: 247 + 8 = 255, the longest unit name systemd accepts.
        // One more letter gives 256 and is refused.
        QTest::newRow("247 characters: with .service, 255") << QString(247, QLatin1Char('a')) << true;
        QTest::newRow("248 characters") << QString(248, QLatin1Char('a')) << false;
    }

    void unitLabels() {
        QFETCH(QString, label);
        QFETCH(bool, valid);
        QCOMPARE(Agent::Systemd::isUnitLabel(label), valid);
    }

    void objectPaths_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("path");
        // Each byte other than a letter or digit becomes an underscore and its two lowercase hex
        // digits: a dot is 2e and a dash is 2d.
        QTest::newRow("dots and a dash")
            << QStringLiteral("com.kivu.rfid-bridge.service")
            << QStringLiteral("/org/freedesktop/systemd1/unit/com_2ekivu_2erfid_2dbridge_2eservice");
        // The underscore is escaped as well, to _5f; left alone, it could be mistaken for the
        // start of an escape.
        QTest::newRow("colon and underscore")
            << QStringLiteral("a:b_c.timer")
            << QStringLiteral("/org/freedesktop/systemd1/unit/a_3ab_5fc_2etimer");
    }

    void objectPaths() {
        QFETCH(QString, unit);
        QFETCH(QString, path);
        QCOMPARE(Agent::Systemd::unitObjectPath(unit), path);
    }

    // A program a unit can start directly, by its path's bytes.
    void unitPrograms_data() {
        // A path is kept as bytes because a file name need not be valid UTF-8, and one row depends
        // on exactly that.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a bundle with spaces")
            << QByteArray("/opt/Kivu RFID Bridge.app/Contents/agent") << true;
        // systemd gives % and $ a meaning in command lines, yet such paths are accepted, whereas
        // quotes and backslashes are refused.
        QTest::newRow("percent and dollar") << QByteArray("/Apps/100% $HOME/agent") << true;
        // The escape \xbc ends at the r, which is no hex digit; a letter from a to f in its place
        // would be read as part of the number.
        QTest::newRow("beyond ASCII") << QByteArray("/Programme/T\xc3\xbcr/agent") << true;
        QTest::newRow("relative") << QByteArray("Apps/agent") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("/Apps/\xff/agent") << false;
        QTest::newRow("a double quote") << QByteArray("/Apps/\"x\"/agent") << false;
        QTest::newRow("a single quote") << QByteArray("/Apps/Ada's/agent") << false;
        QTest::newRow("a backslash") << QByteArray("/Apps/a\\b/agent") << false;
        QTest::newRow("a line break") << QByteArray("/Apps/a\nb/agent") << false;
        QTest::newRow("a tab") << QByteArray("/Apps/a\tb/agent") << false;
    }

    void unitPrograms() {
        QFETCH(QByteArray, path);
        QFETCH(bool, valid);
        QCOMPARE(Agent::Systemd::isUnitProgram(path), valid);
    }

    void unitDirectory_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("folder");
        // The trailing slash must not lead to a double slash in the result.
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/x/conf/") << QStringLiteral("/x/conf/systemd/user");
        // The XDG rules allow absolute paths alone, so a relative one is treated as if the
        // variable were not set.
        QTest::newRow("relative XDG_CONFIG_HOME is ignored")
            << QByteArray("conf") << QStringLiteral("/h/.config/systemd/user");
        QTest::newRow("unset") << QByteArray() << QStringLiteral("/h/.config/systemd/user");
    }

    void unitDirectory() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, folder);
        qputenv("HOME", "/h");
        // An empty cell stands for the unset variable, so it is removed here; otherwise the value
        // of the row before would still apply.
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        QCOMPARE(Agent::Systemd::unitDirectory(), folder);
    }
};

QTEST_GUILESS_MAIN(TestJobRunnerChoice)
#include "tst_jobrunnerchoice.moc"
