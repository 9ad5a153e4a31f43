#include "model/SupportFolderWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// The watch against a real folder: inotify's answers come from the event loop, so each step waits
// for the change it caused, up to a generous limit.
class TestSupportFolderWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheFolderFromBeforeItExistsUntilItGoes() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Library/Application Support/com.example"));
        int changes = 0;
        SupportFolderWatch watch(folder, [&changes] { ++changes; });
        QCOMPARE(watch.watched(), root.path());

        // The agent's first run makes the whole path at once and writes its first file.
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/status.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QTest::qWaitFor([&] { return watch.watched() == folder && changes > 0; }, 5000));

        // Replaced by a rename, as the agent replaces its files.
        changes = 0;
        QFile next(folder + QStringLiteral("/status.json.tmp"));
        QVERIFY(next.open(QIODevice::WriteOnly));
        next.close();
        QVERIFY(::rename(QFile::encodeName(next.fileName()).constData(),
                         QFile::encodeName(file.fileName()).constData()) == 0);
        QVERIFY(QTest::qWaitFor([&] { return changes > 0; }, 5000));

        // Gone with everything in it (signed out and uninstalled): back to waiting for it.
        QVERIFY(QDir(root.filePath(QStringLiteral("Library"))).removeRecursively());
        QVERIFY(QTest::qWaitFor([&] { return watch.watched() == root.path(); }, 5000));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QTest::qWaitFor([&] { return watch.watched() == folder; }, 5000));
    }

    void aChangeBesideTheFolderIsNotOneOfItsOwn() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("support"));
        QVERIFY(QDir().mkpath(folder));
        int changes = 0;
        SupportFolderWatch watch(folder, [&changes] { ++changes; });
        QCOMPARE(watch.watched(), folder);
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere/deeper"))));
        QFile marker(folder + QStringLiteral("/marker"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The marker's change arrives after any for the folder beside it would have.
        QVERIFY(QTest::qWaitFor([&] { return changes > 0; }, 5000));
        QCOMPARE(changes, 1);
    }
};

QTEST_GUILESS_MAIN(TestSupportFolderWatch)
#include "tst_supportfolderwatch.moc"
