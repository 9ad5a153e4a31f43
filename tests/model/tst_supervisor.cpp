/*
 * Runs a BridgeModel on fake services and a fake clock, and checks which commands it starts for
 * the agent and at what second. A table of situations goes through runSteadySituation() twice,
 * once with the timer alone and once with file changes between the refreshes, and both runs must
 * give the same log. The tests after it change the situation midway, to check when a waiting time
 * starts over and how changed settings turn into commands. The world must be arranged before the
 * model is made, because the model already acts at second 0.
 */
#include "FakeServices.h"
#include "model/BridgeModel.h"

#include <QTest>

// Each scenario holds the agent's situation steady while the model refreshes every two seconds,
// and compares the commands it starts, with the seconds since start.
class TestSupervisor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `loaded` and `pid` become the fake agent's job state, and `commands` is the whole expected
    // log, so an empty string means that no command may be started at all.
    void actsOnSteadySituations_data() {
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<std::optional<qint64>>("pid");
        QTest::addColumn<QString>("statusFile"); // "fresh", "stale" (written at start, never again) or "none"
        QTest::addColumn<QString>("program");    // "own", "other" or "missing"
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("commands");
        using P = std::optional<qint64>;

        // An unloaded job and a missing program each bring an ensure in other rows, so only the
        // lack of both account and token can explain the silence here.
        QTest::newRow("not set up: never acts") << false << QString() << false << P() << "none"
                                                << "missing" << 60.0 << "";
        // Refreshes fall on even seconds and the spacing must be more than 20 s: at 20.0 it is
        // exactly 20, so the next ensure comes at 22.0, and the one after at 44.0.
        QTest::newRow("account, job not loaded: ensure at once, then every 20+ s")
            << true << QString() << false << P() << "none"
            << "own" << 50.0 << "0.0:ensure 22.0:ensure 44.0:ensure";
        QTest::newRow("access token alone opens the gate")
            << false << QStringLiteral("t") << false << P() << "none"
            << "own" << 10.0 << "0.0:ensure";
        // The process runs and reports freshly, so the program path is the only thing wrong, and
        // it brings ensure, not restart.
        QTest::newRow("job points at another copy") << true << QString() << true << P(5) << "fresh"
                                                    << "other" << 30.0 << "0.0:ensure 22.0:ensure";
        QTest::newRow("plist gone while the job is loaded") << true << QString() << true << P(5) << "fresh"
                                                            << "missing" << 10.0 << "0.0:ensure";
        // At 14 s the wait is too short and 16 s is the first refresh past 15. The second restart
        // keeps the same spacing as ensure does: 16 + 22 = 38.
        QTest::newRow("loaded without a process: restart after more than 15 s")
            << true << QString() << true << P() << "none"
            << "own" << 40.0 << "16.0:restart 38.0:restart";
        // 120 s is longer than both waiting times, so a clock left running by mistake would show
        // up as a restart.
        QTest::newRow("running and reporting: nothing to do") << true << QString() << true << P(5) << "fresh"
                                                              << "own" << 120.0 << "";
        // 60 s is not yet more than 60, so the first restart comes at 62, and the next one 22 s
        // later at 84.
        QTest::newRow("running, status never accepted: restart after more than 60 s")
            << true << QString() << true << P(5) << "none"
            << "own" << 90.0 << "62.0:restart 84.0:restart";
        // The clock starts only when the status counts as absent, at 30 s. At 90 s exactly 60 s
        // have passed, so the restart falls on the next refresh, 92 s.
        QTest::newRow("status stops updating: absent at 30 s, restart more than 60 s later")
            << true << QString() << true << P(5) << "stale"
            << "own" << 100.0 << "92.0:restart";
        // A "stale" row keeps the signed-out status written at the start, while "fresh" rows
        // replace it at once. The wrong program must still bring an ensure, as the account is
        // there.
        QTest::newRow("signed-out status does not close the gate")
            << true << QString() << true << P(5) << "stale"
            << "other" << 1.0 << "0.0:ensure";
    }

    void actsOnSteadySituations() { runSteadySituation(0); }

    // The agent's files change far more often than the model probes; reading them at once must
    // not move any of the supervisor's times.
    void fileChangesMoveNoTime_data() { actsOnSteadySituations_data(); }
    // Eight changes put steps of 0.25 s into each two seconds. That fraction is exact in binary,
    // so the steps add up to 2.0 without drift and the expected times stay the same.
    void fileChangesMoveNoTime() { runSteadySituation(8); }

private:
    // Advances two seconds at a time, with `changesPerTick` file changes spread over each.
    static void runSteadySituation(int changesPerTick) {
        QFETCH(bool, account);
        QFETCH(QString, token);
        QFETCH(bool, loaded);
        QFETCH(std::optional<qint64>, pid);
        QFETCH(QString, statusFile);
        QFETCH(QString, program);
        QFETCH(double, duration);
        QFETCH(QString, commands);

        FakeWorld world;
        if (account)
            world.writeAccount();
        if (!token.isEmpty())
            world.agent->configFile.insert(QStringLiteral("KIVU_ACCESS_TOKEN"), token);
        world.agent->state = {loaded, pid};
        if (program == QLatin1String("other"))
            world.agent->program = QStringLiteral("/Volumes/Old/App.app/agent");
        else if (program == QLatin1String("missing"))
            world.agent->program.reset();
        // Written before the model exists, so that its first look at second 0 already finds the
        // file.
        if (statusFile != QLatin1String("none"))
            world.writeStatus(pid.value_or(0), 0, j("'auth':'signed_out'"));

        BridgeModel model(world.services());
        // Whole steps only: a duration of 1.0 still advances one full step of two seconds.
        for (double t = 0; t < duration; t += 2.0) {
            // Renewed before each step, so the status never gets old enough to count as absent.
            if (statusFile == QLatin1String("fresh"))
                world.writeStatus(pid.value_or(0), 0);
            if (changesPerTick == 0) {
                world.time->advance(2.0);
                continue;
            }
            for (int change = 0; change < changesPerTick; ++change) {
                world.agent->filesChanged();
                world.time->advance(2.0 / changesPerTick);
            }
        }
        QCOMPARE(world.agent->log(world.origin), commands);
    }

private Q_SLOTS:

    // Without the reset, the wait counted from 0 s would bring a restart at 18 s, the first
    // refresh without the process again. Counted from 18 s, 32 s is only 14 s in, and 34 s is the
    // first refresh past 15.
    void clocksRestartWhenTheSituationLapses() {
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, std::nullopt};
        BridgeModel model(world.services());
        world.time->advance(14.0);
        world.agent->state = {true, 9}; // a process shows up for one refresh
        world.writeStatus(9, 0);
        world.time->advance(2.0);
        world.agent->state = {true, std::nullopt};
        world.time->advance(16.0); // counting again from 18 s: 14 s so far, not yet
        QCOMPARE(world.agent->log(world.origin), QString());
        world.time->advance(2.0);
        QCOMPARE(world.agent->log(world.origin), QStringLiteral("34.0:restart"));
    }

    // The model starts at 1 s, so its ticks fall on odd seconds: the one at 15 s is 14 s in, and
    // the next would be at 17 s. The two refreshes by hand at 16.0 and 16.1 s therefore decide
    // alone, at 15.0 and 15.1 s of waiting.
    void noProcessGraceIsStrict() {
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, std::nullopt};
        world.time->advance(1.0); // the clock starts between two timer ticks
        BridgeModel model(world.services());
        world.time->advance(15.0); // timer ticks only: 14 s, then 16 s would be the next
        world.agent->calls.clear();
        world.time->current = world.origin + 16.0;
        model.refresh(); // exactly 15 s after the first sighting: not yet
        QCOMPARE(world.agent->calls.size(), 0);
        world.time->current = world.origin + 16.1;
        model.refresh();
        QCOMPARE(world.agent->log(world.origin), QStringLiteral("16.1:restart"));
    }

    // Without signing in, the restart would be due at 62 s. Counted from 70 s instead, 130 s is
    // exactly 60 s in and still too early, and 132 s is the first refresh past it.
    void signInClearsTheClocks() {
        FakeWorld world;
        world.writeAccount();
        world.agent->state = {true, 5}; // running, but its status is never accepted
        BridgeModel model(world.services());
        world.time->advance(50.0);
        model.signIn();
        world.time->advance(20.0);
        world.agent->onExit(0); // sign-in over at 70 s; the grace counts from here
        // Taken after the sign-in has ended, so that only calls started later count.
        const qsizetype before = world.agent->calls.size();
        world.time->advance(60.0);
        QCOMPARE(world.agent->calls.size(), before);
        world.time->advance(2.0);
        QCOMPARE(world.agent->calls.last().arguments, QStringList{QStringLiteral("restart")});
        QCOMPARE(world.agent->calls.last().at - world.origin, 132.0);
    }

    // Each change starts the wait of 1.5 s again: 0.8 + 1.5 = 2.3. The check at 2.2 s finds only
    // the three writes, the one at 2.4 s finds the ensure and restart too. No account is written,
    // so the supervisor adds no commands of its own.
    void threeSettingsChangesGiveOneRestart() {
        FakeWorld world;
        world.agent->finishAtOnce = true;
        BridgeModel model(world.services());
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        world.time->advance(0.4);
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("1"));
        world.time->advance(0.4);
        model.setConfig(QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("0"));
        world.time->advance(1.4);
        QCOMPARE(
            world.agent->log(world.origin),
            QStringLiteral(
                "0.0:config-set KIVU_SOUND=0 0.4:config-set KIVU_SOUND=1 0.8:config-set KIVU_AUTO_UPDATE=0"));
        world.time->advance(0.2);
        QCOMPARE(
            world.agent->log(world.origin),
            QStringLiteral(
                "0.0:config-set KIVU_SOUND=0 0.4:config-set KIVU_SOUND=1 0.8:config-set KIVU_AUTO_UPDATE=0 "
                "2.3:ensure 2.3:restart"));
    }

    void restartWaitsForEnsureToFinish() {
        FakeWorld world;
        BridgeModel model(world.services());
        model.setConfig(QStringLiteral("KIVU_SOUND"), QStringLiteral("0"));
        world.agent->finish(0);
        world.time->advance(1.5);
        QCOMPARE(world.agent->calls.size(), 2);
        QCOMPARE(world.agent->calls[1].arguments, QStringList{QStringLiteral("ensure")});
        // However long ensure takes, the restart is held back. It then starts as soon as ensure
        // finishes, with no time advanced in between.
        world.time->advance(10);
        QCOMPARE(world.agent->calls.size(), 2);
        world.agent->finish(1);
        QCOMPARE(world.agent->calls[2].arguments, QStringList{QStringLiteral("restart")});
    }
};

QTEST_GUILESS_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
