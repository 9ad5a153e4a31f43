/*
 * Tests how BridgeModel stores settings, checks for updates, relaunches the app and shows its
 * logs, with the agent, the desktop and the clock replaced by fakes. A test builds a FakeWorld,
 * hands its services to a model, calls the model and then reads both the model's state and what
 * the fakes recorded. An agent command stays unfinished until the test calls finish() with its
 * position in calls, and the test itself advances the time, so the states in between can be
 * examined.
 */
#include "FakeServices.h"
#include "model/BridgeModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Notice = BridgeModel::Notice;
Q_DECLARE_METATYPE(std::optional<Notice>)

using namespace Qt::StringLiterals;

class TestSettingsAndUpdates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The file starts with an access token in every row, so manualToken stays true unless the row
    // removes that key. An empty optional stands for removal.
    void setConfigShowsAtOnceAndSendsOneArgument_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("manualToken");
        using V = std::optional<QString>;
        QTest::newRow("new value") << QStringLiteral("KIVU_SOUND") << V(QStringLiteral("0"))
                                   << QStringLiteral("KIVU_SOUND=0") << true;
        // The agent gets the key, an equals sign and nothing after it, while config() must lose
        // the key altogether rather than hold an empty string.
        QTest::newRow("removal sends an empty value")
            << QStringLiteral("KIVU_ACCESS_TOKEN") << V() << QStringLiteral("KIVU_ACCESS_TOKEN=") << false;
        QTest::newRow("= and spaces pass unchanged")
            << QStringLiteral("KIVU_ACCESS_TOKEN") << V(QStringLiteral("a b=c"))
            << QStringLiteral("KIVU_ACCESS_TOKEN=a b=c") << true;
    }

    void setConfigShowsAtOnceAndSendsOneArgument() {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, argument);
        QFETCH(bool, manualToken);
        FakeWorld world;
        world.agent->configFile = {{QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("old")}};
        BridgeModel model(world.services());
        QSignalSpy spy(&model, &BridgeModel::changed);
        model.setConfig(key, value);
        // The config-set has not been finished at this point, so the new state checked below can't
        // come from the file, which still holds only the old token.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.config().contains(key), value.has_value());
        QCOMPARE(model.manualToken(), manualToken);
        QCOMPARE(world.agent->calls.last().arguments, (QStringList{QStringLiteral("config-set"), argument}));
    }

    // What a switch shows while its changes are on their way to config.env, which the model
    // re-reads on every tick and whenever the support folder changes. Steps: "set:V" the user
    // chooses V; "file:V" config.env now holds V ("-": no entry); "done" the oldest config-set
    // still running ends; "tick" two seconds pass; "change" the folder changes; "shows:V" the
    // value shown.
    void aChosenValueShowsUntilItsChangeEnds_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("a refresh before the change is written keeps the choice")
            << "set:0 tick shows:0 change shows:0";
        QTest::newRow("written: the file decides") << "set:0 file:0 done tick shows:0 file:- tick shows:-";
        QTest::newRow("the agent never wrote it: the file decides once the change ends")
            << "set:0 tick shows:0 done tick shows:-";
        // Only the first config-set runs at the start, so the file reaches 0 while 1 is still
        // waiting. The shown value must follow the newest choice until its own change has ended as
        // well.
        QTest::newRow("flipped twice: the first one written does not spring it back")
            << "set:0 set:1 file:0 done change shows:1 tick shows:1 file:1 done tick shows:1";
        // The last choice is a removal, so no entry must show although the file holds 0 after the
        // first change.
        QTest::newRow("flipped twice and back: both written")
            << "set:0 set:- file:0 done tick shows:- file:- done tick shows:-";
        // The tick and the wait add up to 32 seconds without a done. The file never got the value,
        // so no entry shows once the choice is dropped.
        QTest::newRow("a change that never ends stops holding after its patience")
            << "set:0 tick shows:0 wait:30 shows:-";
    }

    void aChosenValueShowsUntilItsChangeEnds() {
        QFETCH(QString, steps);
        const QString key = QStringLiteral("KIVU_SOUND");
        FakeWorld world;
        BridgeModel model(world.services());
        // Shifts the steps half a second away from the model's construction, so a choice does not
        // fall on the same instant as a two-second multiple counted from there.
        world.time->advance(0.5);
        int finished = 0;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            const QString value = step.section(QLatin1Char(':'), 1);
            // A dash becomes nullopt, which keeps a missing entry distinct from an entry with an
            // empty value.
            const std::optional<QString> v =
                value == QLatin1String("-") ? std::nullopt : std::optional(value);
            if (verb == QLatin1String("set")) {
                model.setConfig(key, v);
            } else if (verb == QLatin1String("file")) {
                if (v)
                    world.agent->configFile.insert(key, *v);
                else
                    world.agent->configFile.remove(key);
            } else if (verb == QLatin1String("done")) {
                // Calls are numbered in the order they started. A second done therefore ends call
                // 1, which must have been started by the end of call 0.
                world.agent->finish(finished++);
            } else if (verb == QLatin1String("tick")) {
                world.time->advance(2.0);
            } else if (verb == QLatin1String("wait")) {
                world.time->advance(value.toDouble());
            } else if (verb == QLatin1String("change")) {
                // The clock moves by zero, so what shows next comes from the folder signal and not
                // from a passing tick.
                world.agent->filesChanged();
                world.time->advance(0);
            } else if (verb == QLatin1String("shows")) {
                const std::optional<QString> shown =
                    model.config().contains(key) ? std::optional(model.config().value(key)) : std::nullopt;
                QVERIFY2(shown == v, qPrintable(QStringLiteral("at \"%1\": shows %2")
                                                    .arg(step, shown.value_or(QStringLiteral("-")))));
            } else {
                // A mistyped verb fails the row instead of being skipped unnoticed.
                QFAIL(qPrintable(step));
            }
        }
    }

    // The second config-set may not start while the first runs; two at once could write in either
    // order and leave 0 in the file.
    void configSetsRunInTheOrderOfTheChanges() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("1"));
        QCOMPARE(world.agent->calls.size(), 1);
        world.agent->finish(0);
        QCOMPARE(world.agent->calls.size(), 2);
        QCOMPARE(world.agent->calls[1].arguments.last(), QStringLiteral("KIVU_SOUND=1"));
    }

    void aConfigSetThatNeverEndsHoldsTheQueueUpOnlySoLong() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("1"));
        world.time->advance(29.0);
        QCOMPARE(world.agent->calls.size(), 1);
        // 29 plus 1 makes 30 seconds, by which time the queue must have stopped waiting for the
        // first call.
        world.time->advance(1.0);
        QCOMPARE(world.agent->calls.size(), 2);
        QCOMPARE(world.agent->calls[1].arguments.last(), QStringLiteral("KIVU_SOUND=1"));
        world.agent->finish(0); // the stuck one ends at last: nothing runs twice
        QCOMPARE(world.agent->calls.size(), 2);
    }

    // The last non-empty line must be a JSON object whose ok is the boolean true; otherwise the
    // check failed, and the message is its error text or a fixed fallback. With ok true, only a
    // boolean true in updated relaunches.
    void updateAnswers_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<Notice>>("notice");
        QTest::addColumn<bool>("relaunched");
        using N = std::optional<Notice>;
        const N upToDate(Notice{QStringLiteral("You're up to date"),
                                QStringLiteral("Kivu RFID Bridge 2.0.0 is the newest version.")});
        const auto failed = [](const QString& message) {
            return N(Notice{QStringLiteral("Couldn't check for updates"), message});
        };
        QTest::newRow("up to date") << QStringLiteral("{\"ok\":true,\"updated\":false}\n") << upToDate
                                    << false;
        QTest::newRow("updated missing") << QStringLiteral("{\"ok\":true}") << upToDate << false;
        QTest::newRow("updated as text")
            << QStringLiteral("{\"ok\":true,\"updated\":\"yes\"}") << upToDate << false;
        QTest::newRow("updated: relaunch, no notice")
            << QStringLiteral("{\"ok\":true,\"updated\":true}") << N() << true;
        // The second line reports a failure and the blank lines at the end are skipped, so the
        // third line decides.
        QTest::newRow("judged by the last non-empty line")
            << QStringLiteral("Downloading…\n{\"ok\":false}\n{\"ok\":true,\"updated\":true}\n\n\n") << N()
            << true;
        QTest::newRow("failure with reason") << QStringLiteral("{\"ok\":false,\"error\":\"Offline\"}")
                                             << failed(QStringLiteral("Offline")) << false;
        QTest::newRow("error without ok")
            << QStringLiteral("{\"error\":\"Offline\"}") << failed(QStringLiteral("Offline")) << false;
        QTest::newRow("ok as text") << QStringLiteral("{\"ok\":\"true\"}")
                                    << failed(QStringLiteral("Try again later.")) << false;
        QTest::newRow("empty output") << QString() << failed(QStringLiteral("Try again later.")) << false;
        // The earlier line with ok true doesn't rescue the check, because done is the last
        // non-empty line and is the one judged.
        QTest::newRow("last line not JSON")
            << QStringLiteral("{\"ok\":true}\ndone") << failed(QStringLiteral("Try again later.")) << false;
        QTest::newRow("last line an array")
            << QStringLiteral("[{\"ok\":true}]") << failed(QStringLiteral("Try again later.")) << false;
    }

    void updateAnswers() {
        QFETCH(QString, output);
        QFETCH(std::optional<Notice>, notice);
        QFETCH(bool, relaunched);
        FakeWorld world;
        BridgeModel model(world.services(QStringLiteral("2.0.0")));
        model.checkForUpdates();
        QVERIFY(model.checkingForUpdates());
        // A second request while one is running starts no further process, so calls stays at one.
        model.checkForUpdates();
        QCOMPARE(world.agent->calls.size(), 1);
        QCOMPARE(world.agent->calls[0].arguments,
                 (QStringList{QStringLiteral("check-update"), QStringLiteral("--json")}));
        // Every row finishes with the same 0, so the differences between the rows come from the
        // output text alone.
        world.agent->finish(0, {0, output});
        QVERIFY(!model.checkingForUpdates());
        QCOMPARE(model.notice(), notice);
        QCOMPARE(world.desktop->terminations, relaunched ? 1 : 0);
        QCOMPARE(world.desktop->started.size(), relaunched ? 1 : 0);
    }

    void relaunchStartsTheBundleAgainAfterQuitting() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.relaunch();
        QCOMPARE(world.desktop->started.size(), 1);
        // With sh -c, the argument after the script becomes $0. Passing the path there keeps the
        // spaces in Kivu RFID Bridge.app out of the shell's parsing, as long as the script quotes
        // $0.
        const Platform::Command command = world.desktop->started.first();
        QCOMPARE(command.program, QStringLiteral("/bin/sh"));
        QCOMPARE(command.arguments.value(0), QStringLiteral("-c"));
        QVERIFY2(!command.arguments.value(1).contains(QStringLiteral("Kivu")),
                 "the path travels as $0, not in the script");
        // The program under its own name inside the bundle, whatever the bundle folder is called.
        QCOMPARE(command.arguments.value(2),
                 QStringLiteral("/Apps/Kivu RFID Bridge.app/Contents/MacOS/") +
                     QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(world.desktop->terminations, 1);
    }

    // The temporary home starts empty, so showLog must create the Library/Logs folders as well as
    // both files.
    void showLogCreatesMissingFilesFirst() {
        QTemporaryDir home;
        FakeWorld world;
        const QString err = home.filePath(QStringLiteral("Library/Logs/x.err.log"));
        const QString out = home.filePath(QStringLiteral("Library/Logs/x.log"));
        world.agent->logs = {err, out};
        BridgeModel model(world.services());
        model.showLog();
        QVERIFY(QFile::exists(err));
        QVERIFY(QFile::exists(out));
        QCOMPARE(QFileInfo(err).size(), 0);
        QCOMPARE(world.desktop->shownLogs.size(), 1);
        QCOMPARE(world.desktop->shownLogs.first().files, (QStringList{err, out}));

        // The second call finds the files in place and must not empty them: "kept" plus its
        // newline is 5 bytes.
        QFile file(out);
        QVERIFY(file.open(QIODevice::Append));
        file.write("kept\n");
        file.close();
        model.showLog();
        QCOMPARE(QFileInfo(out).size(), 5);
    }

    // What the user is shown: the log that has something to read, else the folder with both
    // selected; and a notice when nothing could be opened at all.
    void showLogOpensWhatThereIsToRead_data() {
        QTest::addColumn<int>("errorBytes");
        QTest::addColumn<int>("outputBytes");
        QTest::addColumn<QString>("opened"); // "err", "out" or "folder"
        QTest::newRow("both empty: the folder") << 0 << 0 << u"folder"_s;
        QTest::newRow("output only: that log") << 0 << 12 << u"out"_s;
        QTest::newRow("errors only: that log") << 7 << 0 << u"err"_s;
        QTest::newRow("both written: the folder with both") << 7 << 12 << u"folder"_s;
    }

    void showLogOpensWhatThereIsToRead() {
        QFETCH(int, errorBytes);
        QFETCH(int, outputBytes);
        QFETCH(QString, opened);
        QTemporaryDir home;
        // QFile creates a missing file when it opens for writing, but not a missing folder.
        QVERIFY(QDir().mkpath(home.filePath(u"Logs"_s)));
        const QString err = home.filePath(u"Logs/x.err.log"_s);
        const QString out = home.filePath(u"Logs/x.log"_s);
        // A count of 0 still leaves an existing, empty file, so the rows differ in file sizes and
        // not in which files exist.
        for (const auto& [path, bytes] : {std::pair{err, errorBytes}, std::pair{out, outputBytes}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
        FakeWorld world;
        world.agent->logs = {err, out};
        BridgeModel model(world.services());
        model.showLog();
        QCOMPARE(world.desktop->shownLogs.size(), 1);
        const LogView view = world.desktop->shownLogs.first();
        QCOMPARE(view.files, (QStringList{err, out}));
        // An empty file field stands for the folder view; files carries both paths in either case.
        QCOMPARE(view.file, opened == u"err"_s ? err : opened == u"out"_s ? out : QString());
        QVERIFY(!model.notice());
    }

    void showLogSaysSoWhenNothingOpens() {
        QTemporaryDir home;
        FakeWorld world;
        world.desktop->opens = false;
        world.agent->logs = {home.filePath(u"Logs/x.err.log"_s), home.filePath(u"Logs/x.log"_s)};
        BridgeModel model(world.services());
        model.showLog();
        // QVERIFY leaves the test when there is no notice, so the dereferences below are reached
        // only with one.
        QVERIFY(model.notice());
        QCOMPARE(model.notice()->title, u"Couldn't show the log"_s);
        QVERIFY2(model.notice()->message.contains(home.filePath(u"Logs"_s)),
                 qPrintable(model.notice()->message));
    }
};

QTEST_GUILESS_MAIN(TestSettingsAndUpdates)
#include "tst_settings_updates.moc"
