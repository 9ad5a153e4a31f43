/*
 * Copies a probe executable into a temporary bundle, runs it with or without the word "update",
 * and checks the two lines it prints: the path to relaunch, then what the running file's link
 * says.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A relaunch after an update must start the new copy at the same place; the running file's own
// link names the replaced one "… (deleted)" by then.
class TestRelaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relaunchStartsTheCopyAtTheSamePlace_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("nothing replaced") << false;
        QTest::newRow("executable replaced by an update") << true;
    }

    void relaunchStartsTheCopyAtTheSamePlace() {
        QFETCH(bool, update);
        QTemporaryDir dir;
        const QString macos = dir.filePath(QStringLiteral("Kivu RFID Bridge.app/Contents/MacOS"));
        QVERIFY(QDir().mkpath(macos));
        const QString app = macos + QStringLiteral("/Kivu RFID Bridge");
        QVERIFY(QFile::copy(QStringLiteral(RELAUNCH_PROBE), app));

        QProcess process;
        process.start(app, update ? QStringList{QStringLiteral("update")} : QStringList{});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines =
            QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        // The split keeps empty parts, so the trailing newline adds an element; only the first two
        // matter.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[0], app);
        QVERIFY(QFileInfo(lines[0]).isExecutable());
        // Linux adds the suffix once the running file has been unlinked or replaced, so this also
        // proves that the update row really replaced it.
        QCOMPARE(lines[1].endsWith(QStringLiteral(" (deleted)")), update);
    }
};

QTEST_GUILESS_MAIN(TestRelaunch)
#include "tst_relaunch.moc"
