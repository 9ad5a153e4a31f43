/*
 * Plays timelines of verdicts into AttentionAlerts on fake time and checks which notices come out,
 * when and in what order. Each row of timeline_data() holds the steps, the second at which to stop
 * and the expected notices. timeline() advances the clock to each step, then either flips the
 * switch or passes on the verdict that verdict() builds for the step's name. The signals append
 * their text to one list, which is compared as a whole at the end, so an extra notice fails a row
 * just as a lost one does.
 */
#include "FakeServices.h"
#include "model/AttentionAlerts.h"

#include <QTest>

using namespace Qt::StringLiterals;

// When the desktop hears about the bridge, on fake time: each row is a timeline of verdicts
// ("SECONDS STATE", STATE one of the names below, or "off"/"on" for the user's switch) and the
// notices expected, as "SECONDS KIND TITLE", or "SECONDS withdrawn" when trouble on screen is
// taken away without a "Ready" to replace it.
class TestAttentionAlerts : public QObject {
    Q_OBJECT

    static Verdict verdict(const QString& name) {
        Verdict v;
        v.known = name != QLatin1String("starting");
        if (name == QLatin1String("ready")) {
            v.overall = {Tone::good, QStringLiteral("Ready"), {}};
        } else if (name == QLatin1String("waiting")) {
            v.overall = {Tone::waiting, QStringLiteral("Ready, waiting for an event"), {}};
            // Not green but not red either: firstRed stays empty.
            v.firstNotGreen =
                TitledRow{QStringLiteral("Event"), {Tone::waiting, QStringLiteral("Up next"), {}}};
        } else if (name == QLatin1String("starting")) {
            v.overall = {Tone::waiting, QStringLiteral("Starting"), {}};
            v.starting = TitledRow{
                QStringLiteral("Bridge"),
                {Tone::waiting, QStringLiteral("Starting"), QStringLiteral("The bridge is starting up…")}};
            v.firstNotGreen = v.starting;
        } else if (name == QLatin1String("events")) {
            v.overall = {Tone::bad, QStringLiteral("Needs attention"), {}};
            v.firstRed =
                TitledRow{QStringLiteral("Event"),
                          {Tone::bad, QStringLiteral("Can't load events"), QStringLiteral("Offline")}};
        } else if (name == QLatin1String("events2")) {
            // The same cause in other words: the agent's reason changed, the trouble did not.
            v.overall = {Tone::bad, QStringLiteral("Needs attention"), {}};
            // Same row and title as "events" with only the detail changed, so the two must count
            // as one cause.
            v.firstRed =
                TitledRow{QStringLiteral("Event"),
                          {Tone::bad, QStringLiteral("Can't load events"), QStringLiteral("HTTP 502")}};
        } else if (name == QLatin1String("reader")) {
            v.overall = {Tone::bad, QStringLiteral("Needs attention"), {}};
            v.firstRed =
                TitledRow{QStringLiteral("Reader"),
                          {Tone::bad, QStringLiteral("Not connected"), QStringLiteral("Plug it in.")}};
        } else if (name == QLatin1String("signedout") || name == QLatin1String("signingin")) {
            v.overall = {Tone::bad, QStringLiteral("Needs sign-in"), {}};
            v.firstRed =
                TitledRow{QStringLiteral("Bridge"),
                          {Tone::bad, QStringLiteral("Signed out"), QStringLiteral("Sign in again.")}};
            // The one difference between the two names: both are red with the same row, and this
            // flag alone has to keep the notice back.
            v.signingIn = name == QLatin1String("signingin");
        } else {
            // Stops the run on a misspelt name, which would otherwise pass as an empty verdict.
            qFatal("unknown state %s", qPrintable(name));
        }
        // The red states set only firstRed, which is then also the first row that is not green.
        // For "ready" both stay empty.
        v.firstNotGreen = v.firstNotGreen ? v.firstNotGreen : v.firstRed;
        return v;
    }

private Q_SLOTS:
    // Steps are separated by "; " and must be in rising order of time, in seconds from the start
    // of the row. The stop time lies well past the last step where a row has to show that nothing
    // more comes.
    void timeline_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<double>("until");
        QTest::addColumn<QStringList>("expected");

        // Begins with a space because the second is put in front of it. The rest is the title as
        // sent: the row's name and its state, without the detail.
        const QString attention = QStringLiteral(" attention Reader · Not connected");
        QTest::newRow("red for 10 s without a break")
            << u"0 ready; 5 reader"_s << 30.0 << QStringList{u"15"_s + attention};
        QTest::newRow("red for 9 s is not enough")
            << u"0 ready; 5 reader; 14 ready"_s << 90.0 << QStringList{};
        // Two red stretches of 9 s, from 1 to 10 and from 11 to 20, are not added together.
        QTest::newRow("flapping: red 9 s, green, red 9 s")
            << u"0 ready; 1 reader; 10 ready; 11 reader; 20 ready"_s << 90.0 << QStringList{};
        // Red from 1 is told at 11. Ready at 20 is only 9 s after that notice, so it waits until
        // 11 + 60 = 71.
        QTest::newRow("back to Ready, held until a minute after the first")
            << u"0 ready; 1 reader; 20 ready"_s << 200.0
            << QStringList{u"11"_s + attention, u"71 recovered Ready"_s};
        QTest::newRow("back to Ready after the minute is told at once")
            << u"0 ready; 1 reader; 100 ready"_s << 200.0
            << QStringList{u"11"_s + attention, u"100 recovered Ready"_s};
        // The Ready of second 20 would be due at 71, but red at 30 drops it. The cause was already
        // told, so the red is not repeated, and Ready comes once, at 150.
        QTest::newRow("red again while Ready is held back: nothing more until Ready")
            << u"0 ready; 1 reader; 20 ready; 30 reader; 150 ready"_s << 300.0
            << QStringList{u"11"_s + attention, u"150 recovered Ready"_s};
        // The withdrawal at 100 does not use up the Ready, which still follows at 200.
        QTest::newRow("waiting is not Ready, but the trouble is withdrawn")
            << u"0 ready; 1 reader; 100 waiting; 200 ready"_s << 300.0
            << QStringList{u"11"_s + attention, u"100 withdrawn"_s, u"200 recovered Ready"_s};
        QTest::newRow("never during a sign-in")
            << u"0 ready; 1 signingin; 60 ready"_s << 100.0 << QStringList{};
        // The ten seconds run from 60, when the sign-in ended, and not from the first red at 1: 60
        // + 10 = 70.
        QTest::newRow("signed out after a sign-in that failed counts from its end")
            << u"0 ready; 1 signingin; 60 signedout"_s << 100.0
            << QStringList{u"70 attention Bridge · Signed out"_s};
        QTest::newRow("signed out, then signing in within 10 s")
            << u"0 ready; 1 signedout; 5 signingin; 40 ready"_s << 100.0 << QStringList{};
        // Red follows "starting" directly, with no green before it, so even 99 s of it bring no
        // notice and its end no Ready. After the green at 100 the red at 200 counts as usual, at
        // 210.
        QTest::newRow("red found at start is left to the window")
            << u"0 starting; 1 reader; 100 ready; 200 reader"_s << 300.0 << QStringList{u"210"_s + attention};
        QTest::newRow("red after a green start is told")
            << u"0 starting; 1 ready; 2 reader"_s << 60.0 << QStringList{u"12"_s + attention};
        QTest::newRow("red while still starting is told")
            << u"0 starting; 30 starting; 31 ready; 40 reader"_s << 60.0 << QStringList{u"50"_s + attention};
        QTest::newRow("switch off: nothing")
            << u"0 off; 1 ready; 2 reader; 100 ready"_s << 200.0 << QStringList{};
        // Turning the switch off withdraws at once, without waiting for a verdict, and the Ready
        // at 100 has no notice left to answer.
        QTest::newRow("switch off after a notice: withdrawn, and no Ready follows")
            << u"0 ready; 1 reader; 20 off; 100 ready"_s << 200.0
            << QStringList{u"11"_s + attention, u"20 withdrawn"_s};
        // The red has lasted 98 s by the time the switch goes on, so it is told in that same
        // second. No new verdict arrives at 100, so the last one must be remembered while the
        // switch is off.
        QTest::newRow("switch on again during a long red")
            << u"0 off; 1 ready; 2 reader; 100 on"_s << 200.0 << QStringList{u"100"_s + attention};

        // Each new cause of trouble is told, still never two within a minute.
        const QString events = QStringLiteral(" attention Event · Can't load events");
        // The new cause at 30 has lasted its ten seconds at 40, but the gap after the notice at 11
        // holds it until 71.
        QTest::newRow("a new cause after the first notice is told too")
            << u"0 ready; 1 reader; 30 events; 200 ready"_s << 300.0
            << QStringList{u"11"_s + attention, u"71"_s + events, u"200 recovered Ready"_s};
        // The other cause lasts 5 s, and going back to the one already told brings no second
        // notice.
        QTest::newRow("a new cause that goes within 10 s is not")
            << u"0 ready; 1 reader; 100 events; 105 reader; 200 ready"_s << 300.0
            << QStringList{u"11"_s + attention, u"200 recovered Ready"_s};
        QTest::newRow("the same cause with another detail is not new")
            << u"0 ready; 1 events; 30 events2; 200 ready"_s << 300.0
            << QStringList{u"11"_s + events, u"200 recovered Ready"_s};
        // The gap decides each time: "events" is still the cause at 11 + 60 = 71, and "reader",
        // back since 80, is told at 71 + 60 = 131 rather than at 90.
        QTest::newRow("back and forth between two causes: one a minute")
            << u"0 ready; 1 reader; 20 events; 40 reader; 60 events; 80 reader"_s << 200.0
            << QStringList{u"11"_s + attention, u"71"_s + events, u"131"_s + attention};
        // The sign-in makes the told cause forgotten. Red from 50 would be due at 60, but the
        // minute since 11 still counts, which gives 71.
        QTest::newRow("signing out and in again: the same trouble is told anew")
            << u"0 ready; 1 reader; 20 signingin; 50 reader"_s << 200.0
            << QStringList{u"11"_s + attention, u"20 withdrawn"_s, u"71"_s + attention};

        // A bridge that never comes up (an agent that keeps crashing) is trouble after two minutes.
        const QString starting = QStringLiteral(" attention Bridge · Starting");
        QTest::newRow("starting for two minutes, then ready")
            << u"0 starting; 200 ready"_s << 300.0
            << QStringList{u"120"_s + starting, u"200 recovered Ready"_s};
        // Ready comes 10 s after the notice at 120, so the minute's gap moves it to 180.
        QTest::newRow("starting from start counts too, Ready held by the gap")
            << u"0 starting; 130 ready"_s << 300.0
            << QStringList{u"120"_s + starting, u"180 recovered Ready"_s};
        // Both stretches, 1 to 120 and 121 to 240, last 119 s, and the second starts from zero.
        QTest::newRow("starting for 119 s is not enough")
            << u"0 ready; 1 starting; 120 ready; 121 starting; 240 ready"_s << 400.0 << QStringList{};
        // Unlike waiting after a red, which only withdraws, waiting after a long start is told as
        // Ready, since the trouble was that the bridge did not come up.
        QTest::newRow("up at last but waiting for an event is ready")
            << u"0 ready; 1 starting; 200 waiting"_s << 400.0
            << QStringList{u"121"_s + starting, u"200 recovered Ready"_s};
        // Red from 200 is told after its own ten seconds, at 210; the gap since 121 is long over.
        QTest::newRow("starting, then red: the red is a new cause")
            << u"0 ready; 1 starting; 200 reader; 400 ready"_s << 500.0
            << QStringList{u"121"_s + starting, u"210"_s + attention, u"400 recovered Ready"_s};
        // Starting lasts 100 s and then 110 s. Together that is over 120, but the sign-in between
        // them resets the count.
        QTest::newRow("a sign-in starts the two minutes again")
            << u"0 starting; 100 signingin; 150 starting; 260 ready"_s << 400.0 << QStringList{};
    }

    void timeline() {
        QFETCH(QString, events);
        QFETCH(double, until);
        QFETCH(QStringList, expected);

        const auto time = std::make_shared<FakeTime>();
        const double origin = time->current;
        // Declared after the clock and origin, which the slots below capture by reference, so it
        // is destroyed before them.
        AttentionAlerts alerts(time, time);
        QStringList told;
        connect(&alerts, &AttentionAlerts::alert, this, [&](const AttentionAlerts::Alert& alert) {
            const bool recovered = alert.kind == AttentionAlerts::Alert::Kind::recovered;
            // The elapsed time prints without trailing zeros, so whole seconds read "15" as in the
            // rows. Kind and title go in through one arg() call, so a percent sign in a title is
            // not taken for a placeholder.
            told << QStringLiteral("%1 %2 %3")
                        .arg(time->current - origin)
                        .arg(recovered ? QStringLiteral("recovered") : QStringLiteral("attention"),
                             alert.title);
            if (!recovered)
                QVERIFY(!alert.body.isEmpty());
        });
        connect(&alerts, &AttentionAlerts::withdrawn, this,
                [&] { told << QStringLiteral("%1 withdrawn").arg(time->current - origin); });
        const QStringList steps = events.split(QStringLiteral("; "));
        for (const QString& step : steps) {
            const QStringList parts = step.split(u' ');
            // Advances by the difference to the step's second: from 5 to a step at 100 that is 95
            // s. Work due exactly at that second runs before the step's verdict is seen.
            time->advance(parts.at(0).toDouble() - (time->current - origin));
            if (parts.at(1) == QLatin1String("off") || parts.at(1) == QLatin1String("on"))
                alerts.setEnabled(parts.at(1) == QLatin1String("on"));
            else
                alerts.observe(verdict(parts.at(1)));
        }
        // Lets notices still held back come out, or shows that none do: a row whose last step is
        // at 20 and that stops at 200 runs 180 s more.
        time->advance(until - (time->current - origin));
        QCOMPARE(told, expected);
    }
};

QTEST_GUILESS_MAIN(TestAttentionAlerts)
#include "tst_attentionalerts.moc"
