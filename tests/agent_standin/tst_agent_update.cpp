/*
 * Runs the agent's check-update command against prepared server answers and settings, then checks
 * what it prints, how it exits and what it leaves in the bundle. Each row of answers_data feeds
 * one run of answers, which makes its own AgentSandbox, so no row sees what another left behind.
 * The bundle, the offer and the settings have to be in place before the command runs, and the
 * property list is read back only afterwards. A separate test covers the plain sentence printed
 * without --json.
 */
#include "AgentHarness.h"

#include "agent/PropertyList.h"

#include <QFile>
#include <QTest>

namespace {

QString versionIn(const QString& bundle, const char* key = "CFBundleShortVersionString") {
    QFile file(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PropertyList::stringForKey(file.readAll(), key).value_or(QStringLiteral("<none>"));
}

} // namespace

// check-update against the simulated update server: the answer's last line decides for the
// application, and "updated" must mean the bundle on disk now carries the new version.
class TestAgentUpdate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QByteArray>("offer"); // empty: no update.json
        // Empty means no config.env is written, so the agent's default applies; the row "newer:
        // installed" shows that this default installs updates.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("versionAfter");

        const QJsonObject upToDate{{QStringLiteral("ok"), true}, {QStringLiteral("updated"), false}};
        const QJsonObject updated{{QStringLiteral("ok"), true}, {QStringLiteral("updated"), true}};
        const auto failed = [](const QString& error) {
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
        };
        const QString unreadable = QStringLiteral("The update server sent an answer this app can't read.");

        QTest::newRow("same version") << QStringLiteral("1.2.0") << QByteArray(R"({"version": "1.2.0"})")
                                      << QByteArray() << upToDate << QStringLiteral("1.2.0");
        QTest::newRow("same version, fewer digits")
            << QStringLiteral("1.2.0") << QByteArray(R"({"version": "1.2"})") << QByteArray() << upToDate
            << QStringLiteral("1.2.0");
        QTest::newRow("older on the server")
            << QStringLiteral("1.2.0") << QByteArray(R"({"version": "1.1.9"})") << QByteArray() << upToDate
            << QStringLiteral("1.2.0");
        QTest::newRow("newer: installed") << QStringLiteral("1.0.0") << QByteArray(R"({"version": "1.2.0"})")
                                          << QByteArray() << updated << QStringLiteral("1.2.0");
        // As text, 1.10.0 sorts before 1.9.0 because '1' is less than '9'; as numbers, 10 is
        // greater than 9, so the update has to be installed.
        QTest::newRow("compared as numbers, not text")
            << QStringLiteral("1.9.0") << QByteArray(R"({"version": "1.10.0"})") << QByteArray() << updated
            << QStringLiteral("1.10.0");
        QTest::newRow("newer, automatic updates explicitly on")
            << QStringLiteral("1.0.0") << QByteArray(R"({"version": "2.0"})")
            << QByteArray("KIVU_AUTO_UPDATE=1\n") << updated << QStringLiteral("2.0");
        // The offer is still looked up and named in the error, but ok is false, the exit code is 1
        // and the bundle stays at 1.0.0.
        QTest::newRow("newer, automatic updates off: not installed")
            << QStringLiteral("1.0.0") << QByteArray(R"({"version": "1.2.0"})")
            << QByteArray("KIVU_AUTO_UPDATE=0\n")
            << failed(QStringLiteral(
                   "Kivu RFID Bridge 1.2.0 is available, but installing updates is turned off in "
                   "Settings."))
            << QStringLiteral("1.0.0");
        QTest::newRow("off in any of its spellings")
            << QStringLiteral("1.0.0") << QByteArray(R"({"version": "1.2.0"})")
            << QByteArray("KIVU_AUTO_UPDATE=Off\n")
            << failed(QStringLiteral(
                   "Kivu RFID Bridge 1.2.0 is available, but installing updates is turned off in "
                   "Settings."))
            << QStringLiteral("1.0.0");
        QTest::newRow("no update server")
            << QStringLiteral("1.0.0") << QByteArray() << QByteArray()
            << failed(QStringLiteral("Couldn't reach the update server. Try again later."))
            << QStringLiteral("1.0.0");
        QTest::newRow("server error passed on")
            << QStringLiteral("1.0.0") << QByteArray(R"({"error": "Update server is down for maintenance."})")
            << QByteArray() << failed(QStringLiteral("Update server is down for maintenance."))
            << QStringLiteral("1.0.0");
        QTest::newRow("not JSON") << QStringLiteral("1.0.0") << QByteArray("<html>") << QByteArray()
                                  << failed(unreadable) << QStringLiteral("1.0.0");
        // The number 2 would be newer than 1.0.0 if it were converted; it has to be refused
        // because it is not a string.
        QTest::newRow("version of the wrong type")
            << QStringLiteral("1.0.0") << QByteArray(R"({"version": 2})") << QByteArray()
            << failed(unreadable) << QStringLiteral("1.0.0");
        // Well-formed JSON with a string, hence a different message from the two rows above.
        // Cutting the text down to 2.0 would make it count as newer than 1.0.0 and install it.
        QTest::newRow("version that is not a version")
            << QStringLiteral("1.0.0") << QByteArray(R"({"version": "2.0-beta"})") << QByteArray()
            << failed(QStringLiteral("The update server offered a version this app can't read."))
            << QStringLiteral("1.0.0");
        QTest::newRow("own version unreadable")
            << QStringLiteral("one") << QByteArray(R"({"version": "1.2.0"})") << QByteArray()
            << failed(QStringLiteral("Couldn't read this app's version.")) << QStringLiteral("one");
    }

    void answers() {
        QFETCH(QString, installed);
        QFETCH(QByteArray, offer);
        QFETCH(QByteArray, config);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, versionAfter);
        AgentSandbox sandbox;
        const QString bundle = sandbox.installBundle(installed);
        QVERIFY(!bundle.isEmpty());
        if (!offer.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/update.json"), offer));
        if (!config.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), config));
        const auto result = sandbox.run({QStringLiteral("check-update"), QStringLiteral("--json")});
        // Trimming first keeps the final newline from adding an empty last line. split gives at
        // least one element even for empty output, so once the sizes match, objects.back() has
        // something to return.
        const QList<QByteArray> lines = result.out.trimmed().split('\n');
        const QList<QJsonObject> objects = jsonLines(result.out);
        QCOMPARE(objects.size(), lines.size()); // every line is JSON
        QCOMPARE(objects.back(), answer);
        // The exit code follows ok, not updated: being up to date and having installed an update
        // both give 0.
        QCOMPARE(result.exitCode, answer.value(QLatin1String("ok")).toBool() ? 0 : 1);
        QCOMPARE(versionIn(bundle), versionAfter);
        QCOMPARE(versionIn(bundle, "CFBundleVersion"), versionAfter);
        QCOMPARE(versionIn(bundle, "CFBundleName"), QStringLiteral("Kivu RFID Bridge")); // other keys stay
    }

    void humanReadableWithoutJson() {
        AgentSandbox sandbox;
        sandbox.installBundle(QStringLiteral("1.0.0"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/update.json"), R"({"version": "1.0.0"})"));
        const auto result = sandbox.run({QStringLiteral("check-update")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("Kivu RFID Bridge 1.0.0 is the newest version.\n"));
    }
};

// No widgets are used here, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TestAgentUpdate)
#include "tst_agent_update.moc"
