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
        SupportFolderWatch watch(folder, {QStringLiteral("status.json")}, [&changes] { ++changes; });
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
        SupportFolderWatch watch(folder, {QStringLiteral("status.json")}, [&changes] { ++changes; });
        QCOMPARE(watch.watched(), folder);
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere/deeper"))));
        // The marker's change arrives after any for the folder beside it would have.
        replace(folder, "status.json");
        QVERIFY(QTest::qWaitFor([&] { return changes > 0; }, 5000));
        QCOMPARE(changes, 1);
    }

    // A file written whole and renamed into place, as the agent writes, is news once, when it is
    // there: not while it is made, filled and closed under another name. Nor is any other file.
    void aWriterWakesItOnceWhenTheFileIsInPlace() {
        QTemporaryDir root;
        const QString folder = root.path();
        int changes = 0;
        SupportFolderWatch watch(folder, {QStringLiteral("status.json"), QStringLiteral("config.env")},
                                 [&changes] { ++changes; });
        QCOMPARE(watch.watched(), folder);
        // The steps of a write under another name; a write that stopped half-way; a file the
        // model does not read, made in place and renamed into place. The system queues its
        // events as each call returns, so handling what is pending sees all of them.
        QFile half(folder + QStringLiteral("/status.json.tmp"));
        QVERIFY(half.open(QIODevice::WriteOnly));
        handlePending();
        QVERIFY(half.write("{\"pid\":1}") > 0);
        QVERIFY(half.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        half.close();
        handlePending();
        QFile other(folder + QStringLiteral("/badges.json"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        replace(folder, "schedule.json");
        handlePending();
        QCOMPARE(changes, 0);
        // The write that finishes: its rename is the news, once.
        replace(folder, "config.env");
        QVERIFY(QTest::qWaitFor([&] { return changes > 0; }, 5000));
        handlePending();
        QCOMPARE(changes, 1);
        // A file that goes is news too.
        QVERIFY(QFile::remove(folder + QStringLiteral("/config.env")));
        QVERIFY(QTest::qWaitFor([&] { return changes > 1; }, 5000));
        QCOMPARE(changes, 2);
    }

private:
    static void handlePending() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Writes `name` in `folder` as the agent does: whole under another name, then renamed.
    static void replace(const QString& folder, const char* name) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QFile next(path + QStringLiteral(".next"));
        QVERIFY(next.open(QIODevice::WriteOnly));
        QVERIFY(next.write("{}") == 2);
        next.close();
        QVERIFY(::rename(QFile::encodeName(next.fileName()).constData(),
                         QFile::encodeName(path).constData()) == 0);
    }
};

QTEST_GUILESS_MAIN(TestSupportFolderWatch)
#include "tst_supportfolderwatch.moc"
