/*
 * Tests the model's refresh on a clock that moves only when a test advances it. A test sets the
 * job, files and settings in a FakeWorld, builds the model, which runs its first refresh at once
 * unless probes are held, and then changes the world and advances the time. Two paths lead into
 * the model: the tick every 2 s probes the job and reads everything, while a reported file change
 * is read at the next advance, even one of 0 s, and as a rule leaves the job unasked.
 */
#include "FakeServices.h"
#include "model/BridgeModel.h"

#include <QSignalSpy>
#include <QTest>

// Each test that builds a model makes a FakeWorld of its own first, so nothing carries over
// between tests and the world is still there when the model is destroyed.
class TestRefresh : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The file counts when its pid is the job's and its age lies from -30 s, which is included, up
    // to 30 s, which is not. The rows stand on both sides of each limit.
    void statusAcceptance_data() {
        QTest::addColumn<std::optional<qint64>>("jobPid");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("accepted");
        using P = std::optional<qint64>;
        // "AGE" stands for the file's updated_at, that many seconds before now.
        QTest::newRow("own process, 29.9 s old")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE29.9}")) << true;
        QTest::newRow("own process, 30.0 s old")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE30}")) << false;
        QTest::newRow("own process, a few seconds ahead of this clock")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE-5}")) << true;
        QTest::newRow("own process, 30 s ahead")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE-30}")) << true;
        QTest::newRow("own process, far in the future")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE-31}")) << false;
        QTest::newRow("no updated_at counts as 1970") << P(10) << QByteArray(j("{'pid':10}")) << false;
        QTest::newRow("left by an earlier process")
            << P(10) << QByteArray(j("{'pid':9,'updated_at':AGE1}")) << false;
        QTest::newRow("file without pid") << P(10) << QByteArray(j("{'updated_at':AGE1}")) << false;
        QTest::newRow("job without process") << P() << QByteArray(j("{'pid':10,'updated_at':AGE1}")) << false;
        // The pid and time would do, but one field of the wrong type makes the whole file
        // unusable.
        QTest::newRow("wrong type anywhere")
            << P(10) << QByteArray(j("{'pid':10,'updated_at':AGE1,'mode':3}")) << false;
        QTest::newRow("half-written file") << P(10) << QByteArray(j("{'pid':10,'updated_")) << false;
    }

    void statusAcceptance() {
        QFETCH(std::optional<qint64>, jobPid);
        QFETCH(QByteArray, file);
        QFETCH(bool, accepted);
        FakeWorld world;
        world.agent->state = {true, jobPid};
        const qsizetype age = file.indexOf("AGE");
        if (age >= 0) {
            // Finds the end of the number after AGE. For AGE29.9 and a closing brace it stops at
            // the brace, leaving 29.9; with the clock at 1000 the text becomes 970.100, and AGE-5
            // would become 1005.000. Rows without AGE stay as they are.
            qsizetype end = age + 3;
            while (end < file.size() && file[end] != ',' && file[end] != '}')
                ++end;
            const double seconds = file.mid(age + 3, end - age - 3).toDouble();
            file.replace(age, end - age, QByteArray::number(world.time->current - seconds, 'f', 3));
        }
        world.agent->files[QStringLiteral("status.json")] = file;
        BridgeModel model(world.services());
        QCOMPARE(model.status().has_value(), accepted);
        // The job's pid comes from the probe alone, so it is shown even where the status file is
        // refused.
        QCOMPARE(model.pid(), jobPid);
    }

    void everyRefreshPublishesSixChanges() {
        FakeWorld world;
        BridgeModel model(world.services());
        // Made after the constructor's refresh, so its six changes are not in the count. Nothing
        // is altered in the world between the ticks: the signals come whether or not a value is
        // new.
        QSignalSpy spy(&model, &BridgeModel::changed);
        world.time->advance(2.0);
        QCOMPARE(spy.count(), 6);
        world.time->advance(2.0);
        QCOMPARE(spy.count(), 12);
    }

    void refreshReadsEverythingAfresh() {
        FakeWorld world;
        BridgeModel model(world.services());
        QVERIFY(!model.loaded());
        QVERIFY(!model.account());
        world.agent->state = {true, 77};
        world.writeStatus(77, 1, j("'readers':['R']"));
        world.writeAccount();
        world.agent->configFile = {{QStringLiteral("KIVU_SOUND"), QStringLiteral("0")}};
        // No file change is reported here, so the new state waits for the tick: nothing shows at
        // 1.9 s, everything at 2.0 s.
        world.time->advance(1.9);
        QVERIFY(!model.loaded());
        world.time->advance(0.1);
        QVERIFY(model.loaded());
        QCOMPARE(model.pid(), std::optional<qint64>(77));
        QVERIFY(model.status());
        QCOMPARE(model.account()->user_email, std::optional<QString>(QStringLiteral("ada@example.org")));
        QCOMPARE(model.config().value(QStringLiteral("KIVU_SOUND")), QStringLiteral("0"));

        // A damaged account file: the account goes, the rest still refreshes.
        world.writeAccount("{\"user_email\":");
        world.agent->state = {true, 78};
        world.writeStatus(78, 1);
        world.time->advance(2.0);
        QVERIFY(!model.account());
        QCOMPARE(model.pid(), std::optional<qint64>(78));
        QVERIFY(model.status());
    }

    void statusGoesStaleWhileTheFileStandsStill() {
        FakeWorld world;
        world.agent->state = {true, 5};
        world.writeStatus(5, 0);
        BridgeModel model(world.services());
        // The job goes on answering and the file is not touched; the refresh works out the age
        // again. At 28 s it is below the limit, at 30 s it has reached it.
        world.time->advance(28.0);
        QVERIFY(model.status());
        world.time->advance(2.0); // 30.0 s old now
        QVERIFY(!model.status());
    }

    void updatedOnDisk_data() {
        QTest::addColumn<std::optional<QString>>("onDisk");
        QTest::addColumn<std::optional<QString>>("expected");
        using V = std::optional<QString>;
        QTest::newRow("newer") << V(QStringLiteral("2.0.1")) << V(QStringLiteral("2.0.1"));
        // Versions are compared for being different, not for order: 1.9.0 on disk under a running
        // 2.0.0 is reported as well.
        QTest::newRow("older counts too") << V(QStringLiteral("1.9.0")) << V(QStringLiteral("1.9.0"));
        QTest::newRow("same") << V(QStringLiteral("2.0.0")) << V();
        QTest::newRow("unreadable") << V() << V();
    }

    void updatedOnDisk() {
        QFETCH(std::optional<QString>, onDisk);
        QFETCH(std::optional<QString>, expected);
        FakeWorld world;
        world.desktop->versionOnDisk = onDisk;
        BridgeModel model(world.services(QStringLiteral("2.0.0")));
        QCOMPARE(model.updatedOnDisk(), expected);
    }

    void derivedFlags_data() {
        QTest::addColumn<QByteArray>("statusExtra"); // "<none>" for no status
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("manualToken");
        using T = std::optional<QString>;
        QTest::newRow("no status, no token") << QByteArray("<none>") << T() << false << false;
        QTest::newRow("status without auth") << QByteArray() << T() << false << false;
        QTest::newRow("signed_out") << QByteArray(j("'auth':'signed_out'")) << T() << true << false;
        QTest::newRow("letter case matters") << QByteArray(j("'auth':'Signed_out'")) << T() << false << false;
        // T() leaves the key out of the settings, while T(QString()) puts it in with an empty
        // value; neither is a manual token.
        QTest::newRow("empty token is no token") << QByteArray() << T(QString()) << false << false;
        QTest::newRow("token of spaces counts") << QByteArray() << T(QStringLiteral("   ")) << false << true;
    }

    void derivedFlags() {
        QFETCH(QByteArray, statusExtra);
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, signedOut);
        QFETCH(bool, manualToken);
        FakeWorld world;
        world.agent->state = {true, 3};
        // An empty extra still writes a status, just one without auth, so no status at all needs a
        // marker of its own.
        if (statusExtra != "<none>")
            world.writeStatus(3, 0, statusExtra);
        if (token)
            world.agent->configFile.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), *token);
        BridgeModel model(world.services());
        QCOMPARE(model.signedOut(), signedOut);
        QCOMPARE(model.manualToken(), manualToken);
    }

    // What a refresh does with each kind of probe answer that is not an answer, given a model
    // that has seen a running, reporting job with an account. A tool that does not answer keeps
    // the job as known for 30 s, then counts as "not loaded", so that no broken tool can switch
    // supervision off for good; a job runner known to be away keeps it for as long as it is away.
    void probeWithoutAnswer_data() {
        QTest::addColumn<bool>("runnerAway");
        QTest::addColumn<bool>("statusStopsBeingWritten");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("loadedAtEnd");
        QTest::addColumn<bool>("statusAtEnd");
        // An entry is the time in seconds since the world's origin, a colon and the command, with
        // spaces between entries; an empty text means that no command was sent.
        QTest::addColumn<QString>("commands");
        QTest::newRow("healthy job, tool hung for 30 s: the job stands")
            << false << false << 30.0 << true << true << "";
        // After 30.0 s the job still stands, as the row above shows. The first ensure follows two
        // ticks later at 34.0 s, the next 22 s after that. The status goes with the job although
        // its file is fresh: without a pid there is nothing for the file's pid to match.
        QTest::newRow("tool hung for a minute: not loaded after more than 30 s, ensure")
            << false << false << 60.0 << false << false << "34.0:ensure 56.0:ensure";
        QTest::newRow("service manager away for two minutes: the job stands, nothing healed")
            << true << false << 120.0 << true << true << "";
        // The file is 120 s old at the end, so the status is dropped by its age, while the job and
        // its pid stay as known and no command is sent.
        QTest::newRow("service manager away while the agent froze: status still goes stale")
            << true << true << 120.0 << true << false << "";
    }

    void probeWithoutAnswer() {
        QFETCH(bool, runnerAway);
        QFETCH(bool, statusStopsBeingWritten);
        QFETCH(double, duration);
        QFETCH(bool, loadedAtEnd);
        QFETCH(bool, statusAtEnd);
        QFETCH(QString, commands);
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, 5};
        world.writeStatus(5, 0);
        BridgeModel model(world.services());
        QVERIFY(model.status());
        // Changed only now: the model has to have seen the job running, or there would be nothing
        // to keep.
        world.agent->state = runnerAway ? Agent::LaunchState::away() : Agent::LaunchState::noAnswer();
        QSignalSpy spy(&model, &BridgeModel::changed);
        // Writing before the advance makes the file 2 s old at the tick that reads it. A duration
        // of 30 s gives 15 rounds and so 90 changes.
        for (double t = 0; t < duration; t += 2.0) {
            if (!statusStopsBeingWritten)
                world.writeStatus(5, 0);
            world.time->advance(2.0);
        }
        // Every refresh still published its six fields.
        QCOMPARE(spy.count(), 6 * static_cast<int>(duration / 2.0));
        QCOMPARE(model.loaded(), loadedAtEnd);
        QCOMPARE(model.pid(), loadedAtEnd ? std::optional<qint64>(5) : std::nullopt);
        QCOMPARE(model.status().has_value(), statusAtEnd);
        QCOMPARE(world.agent->log(world.origin), commands);
    }

    // An answer between two silences starts the 30 s afresh.
    void anAnswerRestartsTheNoAnswerCount() {
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, 5};
        world.writeStatus(5, 0);
        BridgeModel model(world.services());
        // A round is 28 s of silence and then one answer, so the four rounds hold 112 s of silence
        // but no stretch of more than 30 s without an answer.
        for (int round = 0; round < 4; ++round) {
            world.agent->state = Agent::LaunchState::noAnswer();
            for (int tick = 0; tick < 14; ++tick) {
                world.writeStatus(5, 0);
                world.time->advance(2.0);
            }
            world.agent->state = {true, 5};
            world.writeStatus(5, 0);
            world.time->advance(2.0);
        }
        QVERIFY(model.loaded());
        QCOMPARE(world.agent->log(world.origin), QString());
    }

    void oneProbeAtATime() {
        FakeWorld world;
        world.agent->holdProbes = true;
        world.agent->state = {true, 5};
        BridgeModel model(world.services());
        QSignalSpy first(&model, &BridgeModel::firstRefreshDone);
        QSignalSpy changes(&model, &BridgeModel::changed);
        QVERIFY(!model.hasRefreshed());
        world.time->advance(10.0); // five ticks while the first probe is out
        QCOMPARE(world.agent->probesStarted, 1);
        QCOMPARE(changes.count(), 0);

        // An action's refresh waits for the probe that is out, then runs.
        model.signOut();
        // The sign-out ends with exit code 0 and asks for a refresh, which is put off because the
        // first probe is still open.
        world.agent->calls.last().done({0, QString()});
        QCOMPARE(world.agent->probesStarted, 1);

        world.agent->answerProbe({true, 5});
        QVERIFY(model.hasRefreshed());
        QCOMPARE(first.count(), 1);
        QCOMPARE(changes.count(), 6);
        // The first answer set off the waiting refresh at once. The five missed ticks add none of
        // their own: one probe for the start and one for the action make two.
        QCOMPARE(world.agent->probesStarted, 2);
        world.agent->answerProbe({true, 6});
        QCOMPARE(model.pid(), std::optional<qint64>(6));
        QCOMPARE(first.count(), 1);

        world.time->advance(2.0);
        QCOMPARE(world.agent->probesStarted, 3);
    }

    void lateAnswerPublishesInOrder() {
        FakeWorld world;
        world.agent->holdProbes = true;
        world.writeAccount();
        BridgeModel model(world.services());
        QStringList order;
        // The slot runs inside the emit, so it sees the model half-way through a refresh. A
        // listener has to cope with loaded being true while the pid is still empty, which is the
        // first entry, 1/0/0.
        connect(&model, &BridgeModel::changed, &model, [&] {
            order << QStringLiteral("%1/%2/%3")
                         .arg(model.loaded())
                         .arg(model.pid().value_or(0))
                         .arg(model.account().has_value());
        });
        world.agent->answerProbe({true, 9});
        // loaded, pid, config, account, status, version on disk
        QCOMPARE(order.join(QLatin1Char(' ')), QStringLiteral("1/0/0 1/9/0 1/9/0 1/9/1 1/9/1 1/9/1"));
    }

    void previewModelStaysAsBuilt() {
        FakeWorld world;
        BridgeModel::Preview preview;
        // This status has no updated_at, so a refresh would refuse it. That it is still there
        // after 120 s shows that none ran.
        preview.status = decodeBridgeStatus(j("{'pid':4242,'auth':'ok'}"));
        preview.loaded = true;
        preview.pid = 4242;
        BridgeModel model(world.services(QStringLiteral("3.1.0")), preview);
        QCOMPARE(world.time->pending(), 0);
        world.time->advance(120);
        QVERIFY(world.agent->calls.isEmpty());
        QVERIFY(model.status());
        QCOMPARE(model.pid(), std::optional<qint64>(4242));
        QCOMPARE(model.version(), QStringLiteral("3.1.0"));
    }

    void timerDiesWithTheModel() {
        FakeWorld world;
        // An account without a loaded job is what makes a living model send ensure, so a timer
        // that survived the model would add calls within the minute.
        world.writeAccount();
        { BridgeModel model(world.services()); }
        const qsizetype calls = world.agent->calls.size();
        world.time->advance(60);
        QCOMPARE(world.agent->calls.size(), calls);
    }

    void aFileChangeIsReadAtOnceWithoutAProbe_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("status.json: a tap") << QStringLiteral("status.json");
        QTest::newRow("credentials.json: signed in") << QStringLiteral("credentials.json");
        QTest::newRow("config.env: a setting") << QStringLiteral("config.env");
    }
    void aFileChangeIsReadAtOnceWithoutAProbe() {
        QFETCH(QString, file);
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeStatus(42, 0, j("'auth':'ok'"));
        BridgeModel model(world.services());
        // Half a second after a refresh and 1.5 s before the tick, a change is too far from either
        // to carry the tick, so the read can be seen without a probe.
        world.time->advance(0.5);
        const int probes = world.agent->probesStarted;

        const auto seen = [&] {
            if (file == QLatin1String("status.json"))
                return model.status() && model.status()->last_scan.has_value();
            if (file == QLatin1String("credentials.json"))
                return model.account().has_value();
            return model.config().contains(QStringLiteral("KIVU_SOUND"));
        };
        if (file == QLatin1String("status.json"))
            world.writeStatus(42, 0,
                              j("'auth':'ok','last_scan':{'at':1800000000,'ok':true,'message':'Ada'}"));
        else if (file == QLatin1String("credentials.json"))
            world.writeAccount();
        else
            world.agent->configFile.insert(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        world.agent->filesChanged();
        // The report itself reads nothing. It puts the read off to the event loop, where
        // advance(0) runs it.
        QVERIFY(!seen());
        world.time->advance(0);
        QVERIFY(seen());
        QCOMPARE(world.agent->probesStarted, probes);
    }

    // A writer that deletes a file and creates it anew is caught between the two by a read that
    // the change itself started. That read shows nothing it could not read or decode; the tick,
    // which would find the file missing too, still does.
    void aFileMidRewriteIsLeftToTheTick_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("state"); // "gone", "empty" or "half-written"
        QTest::newRow("status.json deleted") << QStringLiteral("status.json") << QStringLiteral("gone");
        QTest::newRow("status.json created, not yet written")
            << QStringLiteral("status.json") << QStringLiteral("empty");
        QTest::newRow("status.json half-written")
            << QStringLiteral("status.json") << QStringLiteral("half-written");
        QTest::newRow("credentials.json deleted")
            << QStringLiteral("credentials.json") << QStringLiteral("gone");
        QTest::newRow("credentials.json half-written")
            << QStringLiteral("credentials.json") << QStringLiteral("half-written");
        QTest::newRow("config.env deleted") << QStringLiteral("config.env") << QStringLiteral("gone");
        QTest::newRow("config.env created, not yet written")
            << QStringLiteral("config.env") << QStringLiteral("empty");
    }
    void aFileMidRewriteIsLeftToTheTick() {
        QFETCH(QString, file);
        QFETCH(QString, state);
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeStatus(42, 0, j("'auth':'ok'"));
        world.writeAccount();
        // A token in the settings makes manualToken true, which is how this test tells whether the
        // settings are still shown.
        world.agent->configFile.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("t"));
        BridgeModel model(world.services());
        world.time->advance(0.5);
        const auto shown = [&] {
            if (file == QLatin1String("status.json"))
                return model.status().has_value();
            if (file == QLatin1String("credentials.json"))
                return model.account().has_value();
            return model.manualToken();
        };
        QVERIFY(shown());

        // The fake keeps the settings as a map and not as bytes, so a missing file needs its own
        // flag; an empty map without it is a file with nothing in it.
        if (file == QLatin1String("config.env")) {
            world.agent->configMissing = state == QLatin1String("gone");
            world.agent->configFile.clear();
        } else if (state == QLatin1String("gone")) {
            world.agent->files.erase(file);
        } else {
            world.agent->files[file] =
                state == QLatin1String("empty") ? QByteArray() : QByteArray("{\"pid\":4");
        }
        QSignalSpy changes(&model, &BridgeModel::changed);
        world.agent->filesChanged();
        world.time->advance(0);
        QVERIFY2(shown(), "a read started by the change showed the file as missing");

        // Still missing at the tick: now it counts.
        world.time->advance(1.5);
        QVERIFY(!shown());
    }

    void theAgentsBeatCarriesTheTick_data() {
        QTest::addColumn<double>("offset"); // of the agent's writes from the timer's ticks
        QTest::newRow("writes just before the tick") << -0.2;
        QTest::newRow("writes just after the tick") << 0.1;
        QTest::newRow("writes midway between ticks") << 1.0;
    }
    // The agent rewrites its status every two seconds, as the tick comes: a write close to the
    // tick comes to carry it, and the timer then stays quiet while the writes keep coming, so the
    // program wakes once a beat, not twice. A write caught between its delete and its create is
    // not shown as missing, a file gone for good is, a beat later, and the timer comes back when
    // the writes stop.
    void theAgentsBeatCarriesTheTick() {
        QFETCH(double, offset);
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeStatus(42, 0, j("'auth':'ok'"));
        world.writeAccount();
        BridgeModel model(world.services());
        // The first write falls at 3.8 s, 4.1 s or 5.0 s, depending on the row, against timer
        // ticks at 2.0 s and 4.0 s. Later writes follow 2.0 s apart.
        world.time->advance(4.0 + offset); // two ticks of the timer, and up to the first write
        int atWrites = 0;
        int all = 0;
        for (int beat = 0; beat < 10; ++beat) {
            const int before = world.agent->probesStarted;
            const bool midRewrite = beat == 5;
            if (beat == 7) // signed out for good, while the agent goes on writing its status
                world.agent->files.erase(QStringLiteral("credentials.json"));
            if (midRewrite)
                world.agent->files.erase(QStringLiteral("status.json"));
            else
                world.writeStatus(42, 0, j("'auth':'ok'"));
            world.agent->filesChanged();
            world.time->advance(0);
            // Takes only the probes that the write itself set off; the sum in all, further down,
            // covers the whole beat, the timer's probes included.
            atWrites += world.agent->probesStarted - before;
            QVERIFY2(model.status().has_value(), "a tick carried by a change showed a file as missing");
            // The new file is in place before the next tick, without a report of its own, so only
            // the read in between finds it missing.
            if (midRewrite)
                world.writeStatus(42, 0, j("'auth':'ok'"));
            world.time->advance(2.0);
            all += world.agent->probesStarted - before;
        }
        QVERIFY2(!model.account().has_value(), "a file gone for good was never shown gone");
        // A tick a beat whichever way; once the beats have met, each comes with a write.
        QVERIFY2(all >= 9 && all <= 11, qPrintable(QString::number(all)));
        // An offset lies near a tick either just after it or just before the next one. A negative
        // offset, before the tick, already passes the first test.
        const bool carried = offset < BridgeModel::tickMergeWindow ||
                             offset > BridgeModel::refreshInterval - BridgeModel::tickMergeWindow;
        // (a write that finds a file missing leaves the next tick to the timer)
        if (carried)
            QVERIFY2(atWrites >= 7,
                     qPrintable(QStringLiteral("%1 of 10 writes carried the tick").arg(atWrites)));
        else
            QCOMPARE(atWrites, 0);

        // The writes stop: the timer ticks again, at most a little over a beat after the last one.
        int probes = world.agent->probesStarted;
        world.time->advance(1.1);
        QCOMPARE(world.agent->probesStarted, probes + 1);
        probes = world.agent->probesStarted;
        world.time->advance(2.0);
        QCOMPARE(world.agent->probesStarted, probes + 1);
    }

    void aBurstOfChangesIsReadOnce() {
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeStatus(42, 0);
        world.writeAccount();
        world.agent->configFile.insert(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        BridgeModel model(world.services());
        QSignalSpy changed(&model, &BridgeModel::changed);
        // Written under another name, renamed into place, and the next file after it.
        for (int i = 0; i < 5; ++i)
            world.agent->filesChanged();
        world.time->advance(0);
        // Five reports lead to one read, which is 3 changes and not 15. The job and the version on
        // disk are not part of such a read, so the six of a full refresh do not come.
        QCOMPARE(changed.count(), 3); // configuration, account, status
    }

    void aStatusFromANewProcessAsksTheJob() {
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeStatus(42, 0, j("'auth':'ok'"));
        BridgeModel model(world.services());
        const int probes = world.agent->probesStarted;

        // The agent restarted between two ticks and has already reported.
        world.agent->state = {true, 43};
        // The pid 43 in the file does not match the known 42, so on its own the file would be
        // refused as left by another process. The mismatch makes the model probe at once and not
        // wait for the tick.
        world.writeStatus(43, 0, j("'auth':'ok'"));
        world.agent->filesChanged();
        world.time->advance(0);
        QCOMPARE(world.agent->probesStarted, probes + 1);
        QCOMPARE(model.pid(), std::optional<qint64>(43));
        QVERIFY(model.status());
    }

    void aChangeDuringAProbeWaitsForItsAnswer() {
        FakeWorld world;
        world.agent->state = {true, 42};
        world.agent->holdProbes = true;
        world.writeStatus(42, 0, j("'auth':'ok'"));
        BridgeModel model(world.services());
        // Before the first answer nothing is published, the files' change included.
        world.agent->filesChanged();
        world.time->advance(0);
        QVERIFY(!model.hasRefreshed());
        QVERIFY(!model.status());
        world.agent->answerProbe(world.agent->state);
        QVERIFY(model.status());

        // Starts the second probe, which is held, so the change below arrives while the model is
        // waiting.
        world.time->advance(BridgeModel::refreshInterval);
        QCOMPARE(world.agent->heldProbes.size(), 1);
        world.writeStatus(42, 0, j("'auth':'ok','last_scan':{'at':1800000000,'ok':true,'message':'Ada'}"));
        QSignalSpy changed(&model, &BridgeModel::changed);
        world.agent->filesChanged();
        world.time->advance(0);
        QCOMPARE(changed.count(), 0);
        world.agent->answerProbe(world.agent->state);
        QVERIFY(model.status()->last_scan);
        // The answer's own refresh read the changed file, so the change asked for no third probe.
        QCOMPARE(world.agent->probesStarted, 2);
    }

    void theWatchEndsWithTheModel() {
        FakeWorld world;
        { BridgeModel model(world.services()); }
        world.agent->filesChanged();
        world.time->advance(1);
        // Neither the timer nor a put-off read is left: the report came after the model was gone
        // and set nothing going.
        QCOMPARE(world.time->pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRefresh)
#include "tst_refresh.moc"
