/*
 * Checks the offer to move the application into an Applications folder. isNeeded() is tried on
 * plain path texts, while run() is given an Environment whose paths lie in a temporary folder and
 * whose callbacks come from a Recorder. The Recorder answers the question and logs each call
 * without launching or ending anything, so a test can compare the outcome, the order of events and
 * the files left on disk. Small made-up bundles carry a marker text that tells which copy ended up
 * where.
 */
#include "ui/app/MoveToApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Temporary folders stand in for the disk image, /Applications and the home folder.
class TestMoveToApplications : public QObject {
    Q_OBJECT

    struct Recorder {
        // What confirm returns: true accepts the move, false declines it.
        bool answer = true;
        // One entry for each callback, in the order of the calls. The first word tells which it
        // was: ask, error, run, open or quit.
        QStringList events;
        // The callbacks capture this Recorder by pointer, so it must stay alive and in place for
        // as long as the Environment is in use.
        MoveToApplications::Environment environment(const QString& source, const QString& applications,
                                                    const QString& home) {
            MoveToApplications::Environment e;
            e.source = source;
            e.systemApplications = applications;
            e.home = home;
            e.confirm = [this] {
                events << QStringLiteral("ask");
                return answer;
            };
            e.showError = [this](const QString& error) {
                events << QStringLiteral("error: ") + error;
            };
            // The command is noted but not executed, so the outcome of a test cannot rest on what
            // the program would have done.
            e.runAndWait = [this](const Platform::Command& c) {
                events << QStringLiteral("run ") + c.program;
            };
            e.openInstalledCopy = [this](const QString& path) {
                events << QStringLiteral("open ") + path;
            };
            // Because this returns, run() returns too and the test can inspect what it left
            // behind.
            e.terminate = [this] {
                events << QStringLiteral("quit");
            };
            return e;
        }
    };

    // Builds the least a bundle needs for these tests: an executable holding the marker and a
    // symbolic link beside its folder. A QVERIFY that fails in here marks the test as failed but
    // returns only from this helper, not from the test that called it.
    static void makeBundle(const QString& path, const QByteArray& marker) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
        QFile exe(path + QStringLiteral("/Contents/MacOS/app"));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write(marker);
        exe.close();
        QVERIFY(exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The link's target is relative to Contents, so it still resolves after the bundle has
        // been copied elsewhere.
        QVERIFY(QFile::link(QStringLiteral("MacOS/app"), path + QStringLiteral("/Contents/current")));
    }

    // Gives an empty array when the file is absent or unreadable, so a missing bundle shows up as
    // a failed comparison with "new".
    static QByteArray marker(const QString& bundle) {
        QFile exe(bundle + QStringLiteral("/Contents/MacOS/app"));
        return exe.open(QIODevice::ReadOnly) ? exe.readAll() : QByteArray();
    }

private Q_SLOTS:
    void whenIsAMoveNeeded_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("needed");
        QTest::newRow("disk image") << QStringLiteral("/Volumes/Kivu/Kivu RFID Bridge.app") << true;
        // Here the telling folder is in the middle of the path, unlike the disk image, where
        // /Volumes/ must come first.
        QTest::newRow("translocated download")
            << QStringLiteral("/private/var/folders/x/AppTranslocation/ABC/d/Kivu RFID Bridge.app") << true;
        QTest::newRow("Applications") << QStringLiteral("/Applications/Kivu RFID Bridge.app") << false;
        QTest::newRow("home Applications")
            << QStringLiteral("/Users/a/Applications/Kivu RFID Bridge.app") << false;
        // Contains /Volumes/, but after /Users/a, so it is an ordinary folder and no move is
        // offered.
        QTest::newRow("Volumes not at the start")
            << QStringLiteral("/Users/a/Volumes/Kivu RFID Bridge.app") << false;
        QTest::newRow("Downloads") << QStringLiteral("/Users/a/Downloads/Kivu RFID Bridge.app") << false;
    }

    void whenIsAMoveNeeded() {
        QFETCH(QString, path);
        QFETCH(bool, needed);
        QCOMPARE(MoveToApplications::isNeeded(path), needed);
    }

    void notNeededDoesNothing() {
        // The path /opt/X.app matches neither pattern, so run() must return before it asks
        // anything. The folders named do not exist and are not needed.
        Recorder r;
        QCOMPARE(MoveToApplications::run(r.environment(QStringLiteral("/opt/X.app"),
                                                       QStringLiteral("/nonexistent"),
                                                       QStringLiteral("/nonexistent"))),
                 MoveToApplications::Outcome::notNeeded);
        QVERIFY(r.events.isEmpty());
    }

    // The routine only acts on paths under /Volumes/ or containing /AppTranslocation/, so the
    // temporary disk image sits in a folder of that name.
    void movesIntoWritableApplications() {
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("AppTranslocation/Kivu RFID Bridge.app"));
        makeBundle(source, "new");
        const QString applications = root.filePath(QStringLiteral("Applications"));
        QVERIFY(QDir().mkpath(applications));
        // The destination already holds an older copy, and beside it lies a hidden, half-finished
        // one under the name used for incoming copies. The move has to replace the first and leave
        // nothing of the second.
        makeBundle(applications + QStringLiteral("/Kivu RFID Bridge.app"), "old");
        makeBundle(applications + QStringLiteral("/.Kivu RFID Bridge.app.incoming"), "stale");

        Recorder r;
        QCOMPARE(MoveToApplications::run(
                     r.environment(source, applications, root.filePath(QStringLiteral("home")))),
                 MoveToApplications::Outcome::moved);
        const QString destination = applications + QStringLiteral("/Kivu RFID Bridge.app");
        QCOMPARE(marker(destination), QByteArray("new"));
        // The link must arrive as a link and the program must stay executable; a copy of the bytes
        // alone would lose both.
        QVERIFY(QFileInfo(destination + QStringLiteral("/Contents/current")).isSymLink());
        QVERIFY(QFileInfo(destination + QStringLiteral("/Contents/MacOS/app")).isExecutable());
        // The Hidden filter matters: without it a leftover whose name starts with a dot would go
        // unnoticed.
        QCOMPARE(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Kivu RFID Bridge.app")});
        // The bundle is copied, not taken away: the source is still complete afterwards.
        QCOMPARE(marker(source), QByteArray("new"));
        // Quitting comes last, after the installed copy has been opened.
        QCOMPARE(r.events.last(), QStringLiteral("quit"));
        QVERIFY(r.events.contains(QStringLiteral("open ") + destination));
    }

    // The system folder does not exist, so the copy goes to Applications in the home folder.
    // Neither the home folder nor its Applications exists beforehand, so run() has to create the
    // path itself.
    void fallsBackToHomeApplications() {
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("Volumes/AppTranslocation/Kivu RFID Bridge.app"));
        makeBundle(source, "new");
        Recorder r;
        const QString home = root.filePath(QStringLiteral("home"));
        QCOMPARE(MoveToApplications::run(
                     r.environment(source, root.filePath(QStringLiteral("no-such-folder")), home)),
                 MoveToApplications::Outcome::moved);
        QCOMPARE(marker(home + QStringLiteral("/Applications/Kivu RFID Bridge.app")), QByteArray("new"));
    }

    void quitChangesNothing() {
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("AppTranslocation/Kivu RFID Bridge.app"));
        makeBundle(source, "new");
        const QString applications = root.filePath(QStringLiteral("Applications"));
        QVERIFY(QDir().mkpath(applications));
        Recorder r;
        r.answer = false;
        QCOMPARE(MoveToApplications::run(r.environment(source, applications, root.path())),
                 MoveToApplications::Outcome::declined);
        // The exact list also proves that no command, error or opening came between the question
        // and the quit.
        QCOMPARE(r.events, (QStringList{QStringLiteral("ask"), QStringLiteral("quit")}));
        QVERIFY(QDir(applications).isEmpty());
    }

    // The error names what failed: the bundle when it cannot be read, else the folder it was
    // going into.
    void copyFailureNamesWhatFailedAndQuits_data() {
        QTest::addColumn<bool>("bundleExists");
        QTest::addColumn<bool>("homeApplicationsIsAFile");
        QTest::addColumn<QString>("named");
        // The source is never created, as if the disk image had been ejected while the question
        // was on screen.
        QTest::newRow("bundle vanished meanwhile")
            << false << false << QStringLiteral("AppTranslocation/Kivu.app");
        QTest::newRow("Applications folder cannot be made")
            << true << true << QStringLiteral("home/Applications");
    }

    void copyFailureNamesWhatFailedAndQuits() {
        QFETCH(bool, bundleExists);
        QFETCH(bool, homeApplicationsIsAFile);
        QFETCH(QString, named);
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("AppTranslocation/Kivu.app"));
        if (bundleExists)
            makeBundle(source, "new");
        const QString home = root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        if (homeApplicationsIsAFile) {
            // A plain file takes the name the folder needs. That stops the folder from being made
            // whoever runs the test, which a read-only folder would not do for root.
            QFile blocker(home + QStringLiteral("/Applications"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        Recorder r;
        QCOMPARE(MoveToApplications::run(r.environment(source, root.filePath(QStringLiteral("none")), home)),
                 MoveToApplications::Outcome::failed);
        // The question, the error and the quit, and nothing else: after a failure no copy may be
        // opened. The check also guards the indexing below.
        QCOMPARE(r.events.size(), 3);
        QVERIFY2(r.events[1].startsWith(QStringLiteral("error: Couldn't copy")), qPrintable(r.events[1]));
        // The path is looked for together with both quotation marks, so a longer path that merely
        // contains the expected one does not pass.
        QVERIFY2(r.events[1].contains(QStringLiteral("“") + root.filePath(named) + QStringLiteral("”")),
                 qPrintable(r.events[1]));
        QCOMPARE(r.events[2], QStringLiteral("quit"));
    }
};

// A core application is enough, since questions and errors reach the user only through the
// callbacks.
QTEST_GUILESS_MAIN(TestMoveToApplications)
#include "tst_movetoapplications.moc"
