/*
 * Runs the real agent as a child process in a sandbox and judges it from outside, by the files it
 * leaves, its output and its exit code. A typical test writes the account, settings and service
 * files first, starts the agent with "run", waits for a status.json that meets a condition, and
 * compares the decoded fields. Taps are simulated by dropping files into service/taps, and their
 * outcome comes back as the status's last_scan. Because the agent works at its own pace, the tests
 * wait for a state instead of sleeping, and a change made while it runs is only checked in a
 * status written later.
 */
#include "AgentHarness.h"

#include "status/BridgeStatus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

#include <functional>
#include <optional>

// Lets an optional string be a column of a test table, so a row can tell "no event" from an event
// with an empty name. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString statusName = QStringLiteral("status.json");
// Some tests fetch a boolean column that is also called signedIn and hides this one; they reach
// the account with ::signedIn.
const QByteArray signedIn = R"({"user_email": "desk@example.org", "organization_name": "Kivu Club"})";

// The newest status the running agent wrote that satisfies accept, read the way the application
// reads it; absent when none came within the time limit.
std::optional<BridgeStatus> waitForStatus(const AgentSandbox& sandbox,
                                          const std::function<bool(const BridgeStatus&)>& accept = {},
                                          int timeoutMs = 10000) {
    // Filled by the first status that passes, which also ends the wait. It stays absent on a
    // timeout, so the result of qWaitFor itself adds nothing and is dropped.
    std::optional<BridgeStatus> found;
    (void)QTest::qWaitFor(
        [&] {
            // A file that is not there yet or does not decode counts as "not yet" and is tried
            // again until the time runs out.
            const auto status = decodeBridgeStatus(sandbox.readSupportFile(statusName));
            // An empty accept takes any status that decodes. It is tested first because calling an
            // empty std::function throws.
            if (status && (!accept || accept(*status)))
                found = status;
            return found.has_value();
        },
        timeoutMs);
    return found;
}

// A status written after the given moment, so that it reflects what was changed before it.
std::optional<BridgeStatus> waitForStatusAfter(const AgentSandbox& sandbox, double moment) {
    // Strictly later than the moment, so the very status the moment was taken from never matches.
    // A status without updated_at counts as 0 and is passed over.
    return waitForStatus(sandbox,
                         [moment](const BridgeStatus& s) { return s.updated_at.value_or(0) > moment; });
}

// Drops one tap file and returns the scan the agent reports for it. It accepts the first status
// with any last_scan, so it only works for the first tap in a sandbox; after an earlier tap it
// could return that one instead.
std::optional<LastScan> waitForTap(const AgentSandbox& sandbox, const QString& fileName,
                                   const QByteArray& uid) {
    if (!sandbox.writeSupportFile(QStringLiteral("service/taps/") + fileName, uid))
        return std::nullopt;
    const auto status = waitForStatus(sandbox, [](const BridgeStatus& s) { return s.last_scan.has_value(); });
    return status ? status->last_scan : std::nullopt;
}

// Builds the service's schedule from a label and two offsets in seconds from now, negative for the
// past: -600 and 600 make an occurrence that began ten minutes ago and has ten left. The offsets
// become fixed times when this is called. In a _data function that is before the first row runs,
// so a live occurrence has to outlast the rows ahead of its own.
QByteArray scheduleJson(const QList<std::tuple<QString, qint64, qint64>>& occurrences) {
    QJsonArray array;
    for (const auto& [label, start, end] : occurrences)
        array.append(QJsonObject{{QStringLiteral("label"), label},
                                 {QStringLiteral("start"), isoFromNow(start)},
                                 {QStringLiteral("end"), isoFromNow(end)}});
    return QJsonDocument(array).toJson();
}

} // namespace

// Each test makes its own AgentSandbox, so no account, settings or status carries over from one
// test or row to the next. The slots ending in _data fill the table for the slot of the same name,
// which then runs once per row.
class TestAgentRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesADecodableStatusOfItsOwn() {
        AgentSandbox sandbox;
        // Taken before the start, so that it is a lower bound for the time in the first status.
        const double started = secondsNow();
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        // The process id read below is only valid once the process has started.
        QVERIFY(agent->waitForStarted());
        const auto status = waitForStatus(sandbox);
        QVERIFY(status);
        QCOMPARE(status->pid, std::optional<qint64>(agent->processId()));
        QVERIFY(status->updated_at);
        // Leaves one second of slack at both ends: a start at 100.0 accepts a time from 99.0 on.
        QVERIFY(*status->updated_at >= started - 1 && *status->updated_at <= secondsNow() + 1);
        // The field must be there and empty, which says "no readers"; an absent field would
        // compare unequal.
        QCOMPARE(status->readers, std::optional<QStringList>(QStringList{})); // no pcscd: an empty list
        QCOMPARE(status->auth, std::optional<QString>(QStringLiteral("signed_out")));
        QCOMPARE(status->mode, std::optional<QString>(QStringLiteral("door")));
        QCOMPARE(status->version, std::optional<QString>(QStringLiteral(KIVU_AGENT_VERSION)));
        QVERIFY(!status->last_scan);
        QVERIFY(AgentSandbox::stop(agent));
        // The exit status is checked as well as the code, because the code means nothing for a
        // process that crashed.
        QCOMPARE(agent->exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent->exitCode(), 0);
    }

    void keepsTheStatusFresh() {
        AgentSandbox sandbox;
        sandbox.start({QStringLiteral("run")});
        const auto first = waitForStatus(sandbox);
        QVERIFY(first);
        // Sets no interval of its own, so the agent's default must bring a second write within the
        // 10000 ms that waitForStatus allows.
        const auto later = waitForStatusAfter(sandbox, *first->updated_at);
        QVERIFY2(later, "no second write within the time limit");
    }

    // The application polls status.json while the agent replaces it; it must never read a file
    // that fails to decode.
    void everyReadDecodes() {
        AgentSandbox sandbox;
        // Rewriting every 10 ms makes it likely that many of the reads below meet a replacement
        // under way.
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS"), QStringLiteral("10"));
        QVERIFY(sandbox.writeSupportFile(
            QStringLiteral("service/schedule.json"),
            scheduleJson({{QStringLiteral("A long label to make the file larger"), -60, 600},
                          {QStringLiteral("Another"), -30, 600},
                          {QStringLiteral("Later"), 600, 1200}})));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), signedIn));
        sandbox.start({QStringLiteral("run")});
        // The loop below demands that the file opens, so the first write has to be there before it
        // starts.
        QVERIFY(waitForStatus(sandbox));
        // Holds the distinct write times. Reading the same status twice adds nothing, so its size
        // counts the writes seen and not the reads.
        QSet<double> writes;
        int reads = 0;
        // In 1500 ms an agent writing every 10 ms could write about 150 times. Asking for 10
        // leaves room for a slow machine and still shows that the file was changing during the
        // reads.
        const QDeadlineTimer deadline(1500);
        while (!deadline.hasExpired()) {
            QFile file(sandbox.supportFile(statusName));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Kept in a variable so that a failure can print the very bytes that did not decode.
            const QByteArray content = file.readAll();
            const auto status = decodeBridgeStatus(content);
            QVERIFY2(status, content.constData());
            writes.insert(status->updated_at.value_or(0));
            ++reads;
        }
        QVERIFY2(writes.size() >= 10,
                 qPrintable(QStringLiteral("only %1 writes seen in %2 reads").arg(writes.size()).arg(reads)));
    }

    void reportsSignInState_data() {
        QTest::addColumn<QByteArray>("credentials"); // empty: no file
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("auth");
        QTest::newRow("nothing set up") << QByteArray() << QByteArray() << QStringLiteral("signed_out");
        QTest::newRow("signed in") << signedIn << QByteArray() << QStringLiteral("ok");
        QTest::newRow("empty account object still is an account")
            << QByteArray("{}") << QByteArray() << QStringLiteral("ok");
        // The JSON itself is well formed; it is the number where an address belongs that spoils
        // the account.
        QTest::newRow("damaged credentials count as none")
            << QByteArray(R"({"user_email": 5})") << QByteArray() << QStringLiteral("signed_out");
        QTest::newRow("access token instead of a sign-in")
            << QByteArray() << QByteArray("KIVU_ACCESS_TOKEN=tok\n") << QStringLiteral("ok");
        QTest::newRow("empty access token is no token")
            << QByteArray() << QByteArray("KIVU_ACCESS_TOKEN=\n") << QStringLiteral("signed_out");
    }

    void reportsSignInState() {
        QFETCH(QByteArray, credentials);
        QFETCH(QByteArray, config);
        QFETCH(QString, auth);
        AgentSandbox sandbox;
        // An empty column means the file is not written at all, which is a different case from a
        // file with nothing in it.
        if (!credentials.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), credentials));
        if (!config.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), config));
        sandbox.start({QStringLiteral("run")});
        const auto status = waitForStatus(sandbox);
        QVERIFY(status);
        // An absent auth becomes an empty string, which no row expects, so it fails the
        // comparison.
        QCOMPARE(status->auth.value_or(QString()), auth);
    }

    // signout while the bridge runs shows on its next write, without a restart.
    void signOutShowsOnTheNextWrite() {
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), signedIn));
        sandbox.start({QStringLiteral("run")});
        // The account has to be seen as signed in first. Otherwise the signed-out state at the end
        // could be the one the agent started with.
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) { return s.auth == QLatin1String("ok"); }));
        const auto result = sandbox.run({QStringLiteral("signout")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("credentials.json"))));
        // A write stamped before signout ended may have read the account before it was removed.
        const double signedOut = secondsNow();
        // Only a status stamped after this moment is known to have been made without the account
        // file.
        const auto status = waitForStatusAfter(sandbox, signedOut);
        QVERIFY(status);
        QCOMPARE(status->auth, std::optional<QString>(QStringLiteral("signed_out")));
    }

    void reportsTheMode_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("credentials");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<std::optional<QString>>("event");
        QTest::addColumn<QString>("scheduleError"); // empty: none

        // An account tied to an event. Set against the plain signedIn account, it shows how
        // event_name changes the mode and the event.
        const QByteArray openDay = R"({"user_email": "a@b.c", "event_name": "Open Day"})";
        QTest::newRow("door by default")
            << QByteArray() << signedIn << QStringLiteral("door") << std::optional<QString>() << QString();
        // Modes are matched with their case: "Keyboard" is not "keyboard", so it falls back to
        // door.
        QTest::newRow("unknown mode is door")
            << QByteArray("KIVU_MODE=Keyboard\n") << signedIn << QStringLiteral("door")
            << std::optional<QString>() << QString();
        QTest::newRow("keyboard") << QByteArray("KIVU_MODE=keyboard\n") << signedIn
                                  << QStringLiteral("keyboard") << std::optional<QString>() << QString();
        QTest::newRow("event named in the settings")
            << QByteArray("KIVU_MODE=event\nKIVU_EVENT=Spring Gala\n") << signedIn << QStringLiteral("event")
            << std::optional<QString>(QStringLiteral("Spring Gala")) << QString();
        QTest::newRow("event of the account")
            << QByteArray("KIVU_MODE=event\n") << openDay << QStringLiteral("event")
            << std::optional<QString>(QStringLiteral("Open Day")) << QString();
        // A mode that checks no one in is not shown as a working one.
        QTest::newRow("event mode without an event: can't check anyone in")
            << QByteArray("KIVU_MODE=event\n") << signedIn << QStringLiteral("event")
            << std::optional<QString>()
            << QStringLiteral("No event is chosen for this reader. Sign in again and choose one.");
        // The event chosen at sign-in is the one the account row names, so it is where taps go.
        QTest::newRow("the account's event wins over the settings' one")
            << QByteArray("KIVU_MODE=event\nKIVU_EVENT=Spring Gala\n") << openDay << QStringLiteral("event")
            << std::optional<QString>(QStringLiteral("Open Day")) << QString();
        QTest::newRow("an account tied to an event is that event's reader, not a door")
            << QByteArray() << openDay << QStringLiteral("event")
            << std::optional<QString>(QStringLiteral("Open Day")) << QString();
        QTest::newRow("keyboard mode stays, whatever the account's event")
            << QByteArray("KIVU_MODE=keyboard\n") << openDay << QStringLiteral("keyboard")
            << std::optional<QString>() << QString();
    }

    void reportsTheMode() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, credentials);
        QFETCH(QString, mode);
        QFETCH(std::optional<QString>, event);
        QFETCH(QString, scheduleError);
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), credentials));
        if (!config.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), config));
        // Something is on in every row, so a missing "now" below can only come from the mode and
        // not from an empty schedule.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"),
                                         scheduleJson({{QStringLiteral("Live"), -60, 60}})));
        sandbox.start({QStringLiteral("run")});
        const auto status = waitForStatus(sandbox);
        QVERIFY(status);
        QCOMPARE(status->mode, std::optional<QString>(mode));
        // Compares the optionals themselves: an event where none is expected fails, even one with
        // an empty name.
        QCOMPARE(status->event, event);
        QCOMPARE(status->schedule_error.value_or(QString()), scheduleError);
        // Only door mode follows the schedule.
        QCOMPARE(status->now.has_value(), mode == QLatin1String("door"));
    }

    // A row gives the service's schedule and the state around it, then the labels expected as
    // live, in order, the label expected next, and the error text. Empty columns for the last two
    // mean that the field should be absent.
    void followsTheSchedule_data() {
        QTest::addColumn<QByteArray>("schedule"); // empty: no file
        QTest::addColumn<bool>("outage");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QString>("next");          // empty: none
        QTest::addColumn<QString>("scheduleError"); // empty: none

        const QString unreachable = QStringLiteral("Can't reach Kivu right now. Retrying…");
        const QString unreadable = QStringLiteral("Kivu sent a schedule this bridge can't read. Retrying…");
        QTest::newRow("no schedule: nothing on, nothing next")
            << QByteArray() << false << true << QStringList() << QString() << QString();
        QTest::newRow("one live occurrence")
            << scheduleJson({{QStringLiteral("Kivu Club · Yoga"), -600, 600}}) << false << true
            << QStringList{QStringLiteral("Kivu Club · Yoga")} << QString() << QString();
        // The file lists B, A, C, which began 60, 600 and 30 seconds ago. Sorted by start that is
        // A, B, C, so neither file order nor label order is being tested by accident of the first
        // entry.
        QTest::newRow("several live, earliest start first")
            << scheduleJson({{QStringLiteral("B"), -60, 600},
                             {QStringLiteral("A"), -600, 600},
                             {QStringLiteral("C"), -30, 30}})
            << false << true << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
            << QString() << QString();
        // The later occurrence comes first in the file, so taking the first upcoming entry instead
        // of the earliest would give "Later".
        QTest::newRow("next is the earliest upcoming")
            << scheduleJson({{QStringLiteral("Later"), 7200, 9000}, {QStringLiteral("Soon"), 3600, 5400}})
            << false << true << QStringList() << QStringLiteral("Soon") << QString();
        QTest::newRow("live and next together")
            << scheduleJson({{QStringLiteral("Now"), -60, 60}, {QStringLiteral("Soon"), 3600, 5400}}) << false
            << true << QStringList{QStringLiteral("Now")} << QStringLiteral("Soon") << QString();
        // 22 days are 1,900,800 seconds, one day past the three weeks, which are 1,814,400.
        QTest::newRow("over three weeks ahead is not next")
            << scheduleJson({{QStringLiteral("Far"), 22 * 86400, 22 * 86400 + 60}}) << false << true
            << QStringList() << QString() << QString();
        QTest::newRow("ended occurrences are gone")
            << scheduleJson({{QStringLiteral("Over"), -7200, -3600}}) << false << true << QStringList()
            << QString() << QString();
        // The end is the moment the table was built, so when the agent reads it that time has come
        // or passed, and the occurrence is no longer live.
        QTest::newRow("an occurrence is over at its end")
            << scheduleJson({{QStringLiteral("Ends now"), -3600, 0}}) << false << true << QStringList()
            << QString() << QString();
        QTest::newRow("not JSON: can't load events")
            << QByteArray("[{") << false << true << QStringList() << QString() << unreadable;
        // Only the end carries the "Z"; a start without a zone names no definite moment and makes
        // the schedule unreadable.
        QTest::newRow("time without a zone: can't load events")
            << QByteArray(
                   R"([{"label": "X", "start": "2030-01-01T10:00:00", "end": "2030-01-01T11:00:00Z"}])")
            << false << true << QStringList() << QString() << unreadable;
        QTest::newRow("entry without a label: can't load events")
            << QByteArray(R"([{"start": "2030-01-01T10:00:00Z", "end": "2030-01-01T11:00:00Z"}])") << false
            << true << QStringList() << QString() << unreadable;
        // The schedule file holds a live occurrence, yet nothing is reported as on: during an
        // outage the agent must not show what it could not have fetched.
        QTest::newRow("outage: can't reach Kivu") << scheduleJson({{QStringLiteral("Live"), -60, 60}}) << true
                                                  << true << QStringList() << QString() << unreachable;
        // The outage is on as well, which shows that being signed out comes first: without an
        // account there is no schedule to miss, so no error is shown.
        QTest::newRow("signed out: no schedule, no error")
            << scheduleJson({{QStringLiteral("Live"), -60, 60}}) << true << false << QStringList()
            << QString() << QString();
    }

    void followsTheSchedule() {
        QFETCH(QByteArray, schedule);
        QFETCH(bool, outage);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, now);
        QFETCH(QString, next);
        QFETCH(QString, scheduleError);
        AgentSandbox sandbox;
        if (!schedule.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"), schedule));
        // The file is written empty; its presence alone makes the outage.
        if (outage)
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/outage"), {}));
        // The boolean fetched above hides the account of the same name, so the global one is named
        // with "::".
        if (signedIn)
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), ::signedIn));
        sandbox.start({QStringLiteral("run")});
        const auto status = waitForStatus(sandbox);
        QVERIFY(status);
        QStringList labels;
        // An absent list is read as an empty one here, so rows that expect nothing live pass with
        // either.
        for (const Occurrence& occurrence : status->now.value_or(QList<Occurrence>()))
            labels.append(occurrence.label);
        QCOMPARE(labels, now);
        QCOMPARE(status->next ? status->next->label : QString(), next);
        QCOMPARE(status->schedule_error.value_or(QString()), scheduleError);
        // The pattern asks for whole seconds and a closing "Z", as in 2030-01-01T10:00:00Z, with
        // no fraction and no offset.
        if (status->next) // times are handed on as the service wrote them
            QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                        .match(status->next->start)
                        .hasMatch());
    }

    // Editing the service's files while the bridge runs changes its next report.
    void picksUpServiceChangesWhileRunning() {
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), signedIn));
        sandbox.start({QStringLiteral("run")});
        // Each wait in this test confirms one state before the next file changes. Without this
        // one, the agent might first read the schedule after "Added" was written, and no change
        // would have been seen.
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) { return s.now && s.now->isEmpty(); }));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"),
                                         scheduleJson({{QStringLiteral("Added"), -60, 600}})));
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) { return s.now && s.now->size() == 1; }));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/outage"), {}));
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) { return s.schedule_error.has_value(); }));
        QVERIFY(QFile::remove(sandbox.supportFile(QStringLiteral("service/outage"))));
        // Asks for the list as well as the missing error, so the schedule must really be back once
        // the outage file is gone.
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) { return !s.schedule_error && s.now; }));
    }

    // Each row sets up the settings, the account, the service and one tap, and gives the message
    // and the ok flag that the tap must produce. The messages also show the order of the
    // decisions: signed out and outage are reported without a name, while the failures that follow
    // the badge lookup carry it.
    void tapOutcome_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("outage");
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QByteArray>("tap");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");

        const QByteArray live = scheduleJson({{QStringLiteral("Kivu Club · Yoga"), -600, 600}});
        // Starts in ten minutes, so nothing is live. The rows using it show either that a tap is
        // turned down for that reason or that the schedule plays no part.
        const QByteArray upcoming = scheduleJson({{QStringLiteral("Kivu Club · Yoga"), 600, 1200}});
        QTest::newRow("known badge during a live occurrence")
            << QByteArray() << true << false << live << QByteArray("04A1B2C3") << true
            << QStringLiteral("Ada Lovelace checked in — Kivu Club · Yoga");
        // The tap is normalised before the lookup: "04:a1:b2:c3" with its line feed becomes
        // 04A1B2C3, the key in badges.json.
        QTest::newRow("UID written in lower case with colons and a line feed")
            << QByteArray() << true << false << live << QByteArray("04:a1:b2:c3\n") << true
            << QStringLiteral("Ada Lovelace checked in — Kivu Club · Yoga");
        // The badge file writes this key in lower case and gives a plain string instead of an
        // object, so the row covers both the case of keys and the short form.
        QTest::newRow("badge known by a bare name")
            << QByteArray() << true << false << live << QByteArray("0B0B0B0B") << true
            << QStringLiteral("Grace Hopper checked in — Kivu Club · Yoga");
        QTest::newRow("unknown badge") << QByteArray() << true << false << live << QByteArray("DEADBEEF")
                                       << false << QStringLiteral("Unknown badge DEADBEEF");
        // The entry exists but has only a "team". Without a name to show, the badge is treated
        // like one that is not listed.
        QTest::newRow("badge entry without a name is not known")
            << QByteArray() << true << false << live << QByteArray("0C0C0C0C") << false
            << QStringLiteral("Unknown badge 0C0C0C0C");
        QTest::newRow("nothing live")
            << QByteArray() << true << false << upcoming << QByteArray("04A1B2C3") << false
            << QStringLiteral("Ada Lovelace not checked in — nothing is on right now");
        QTest::newRow("signed out") << QByteArray() << false << false << live << QByteArray("04A1B2C3")
                                    << false << QStringLiteral("Not checked in — this reader is signed out");
        QTest::newRow("access token counts as signed in")
            << QByteArray("KIVU_ACCESS_TOKEN=t\n") << false << false << live << QByteArray("04A1B2C3") << true
            << QStringLiteral("Ada Lovelace checked in — Kivu Club · Yoga");
        QTest::newRow("outage") << QByteArray() << true << true << live << QByteArray("04A1B2C3") << false
                                << QStringLiteral("Not checked in — can't reach Kivu right now");
        // The name is in the message, so the badge was looked up although the schedule could not
        // be read.
        QTest::newRow("unreadable schedule")
            << QByteArray() << true << false << QByteArray("{") << QByteArray("04A1B2C3") << false
            << QStringLiteral("Ada Lovelace not checked in — can't load events");
        QTest::newRow("not a UID") << QByteArray() << true << false << live << QByteArray("hello") << false
                                   << QStringLiteral("Couldn't read the badge — tap it again");
        // Three hex digits make one and a half bytes, so this is no UID even though each character
        // is valid.
        QTest::newRow("odd number of digits")
            << QByteArray() << true << false << live << QByteArray("ABC") << false
            << QStringLiteral("Couldn't read the badge — tap it again");
        QTest::newRow("event mode checks in to the event whatever the schedule")
            << QByteArray("KIVU_MODE=event\nKIVU_EVENT=Spring Gala\n") << true << false << upcoming
            << QByteArray("04A1B2C3") << true << QStringLiteral("Ada Lovelace checked in — Spring Gala");
        QTest::newRow("event mode without an event")
            << QByteArray("KIVU_MODE=event\n") << true << false << live << QByteArray("04A1B2C3") << false
            << QStringLiteral("Ada Lovelace not checked in — no event is chosen");
        // The reader is signed out, the service is down and there is no schedule, and the tap
        // still succeeds: typing needs none of them. The lower-case tap comes out in upper case.
        QTest::newRow("keyboard mode types the badge, service or not")
            << QByteArray("KIVU_MODE=keyboard\n") << false << true << QByteArray() << QByteArray("04a1b2c3")
            << true << QStringLiteral("Typed 04A1B2C3");
    }

    // Taps check in to the event chosen at sign-in, the one the window names, whatever the
    // settings or the schedule say.
    void tapsGoToTheEventChosenAtSignIn_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("message");
        QTest::newRow("door mode, with an occurrence on now")
            << QByteArray() << QStringLiteral("Ada Lovelace checked in — Open Day");
        // The account names Open Day and the settings name Spring Gala, so the message shows which
        // of the two a tap uses.
        QTest::newRow("event mode with another event in the settings")
            << QByteArray("KIVU_MODE=event\nKIVU_EVENT=Spring Gala\n")
            << QStringLiteral("Ada Lovelace checked in — Open Day");
        QTest::newRow("keyboard mode only types")
            << QByteArray("KIVU_MODE=keyboard\n") << QStringLiteral("Typed 04A1B2C3");
    }

    void tapsGoToTheEventChosenAtSignIn() {
        QFETCH(QByteArray, config);
        QFETCH(QString, message);
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/badges.json"),
                                         R"({"04A1B2C3": "Ada Lovelace"})"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"),
                                         R"({"user_email": "a@b.c", "event_name": "Open Day"})"));
        // Yoga is live in every row, so a tap that followed the schedule would name it in the
        // message and fail the comparison.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"),
                                         scheduleJson({{QStringLiteral("Kivu Club · Yoga"), -600, 600}})));
        if (!config.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), config));
        sandbox.start({QStringLiteral("run")});
        // The tap is dropped only when the agent is known to be running, so it is a new arrival
        // and not one found at the start.
        QVERIFY(waitForStatus(sandbox));
        const auto scan = waitForTap(sandbox, QStringLiteral("tap"), "04A1B2C3");
        QVERIFY(scan);
        QCOMPARE(scan->message, message);
        QCOMPARE(scan->ok, true);
    }

    void tapOutcome() {
        QFETCH(QByteArray, config);
        QFETCH(bool, signedIn);
        QFETCH(bool, outage);
        QFETCH(QByteArray, schedule);
        QFETCH(QByteArray, tap);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        AgentSandbox sandbox;
        // Three shapes of badge entry: an object with a name, a lower-case key with a bare name,
        // and an object without a name.
        QVERIFY(sandbox.writeSupportFile(
            QStringLiteral("service/badges.json"),
            R"({"04A1B2C3": {"name": "Ada Lovelace"}, "0b0b0b0b": "Grace Hopper", "0C0C0C0C": {"team": "x"}})"));
        if (!config.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), config));
        if (signedIn)
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), ::signedIn));
        if (outage)
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/outage"), {}));
        if (!schedule.isEmpty())
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"), schedule));
        sandbox.start({QStringLiteral("run")});
        QVERIFY(waitForStatus(sandbox));
        // Taken after the first status and just before the tap, so that the scan's time can be
        // shown to belong to this tap.
        const double before = secondsNow();
        const auto scan = waitForTap(sandbox, QStringLiteral("tap"), tap);
        QVERIFY(scan);
        QCOMPARE(scan->message, message);
        QCOMPARE(scan->ok, ok);
        // Half a second of slack at either end allows for small differences between the two
        // processes' times.
        QVERIFY(scan->at >= before - 0.5 && scan->at <= secondsNow() + 0.5);
        // A tap is used up when it is taken; a file left behind could be counted again.
        QVERIFY(!QFileInfo::exists(sandbox.supportFile(QStringLiteral("service/taps/tap"))));
    }

    // Several dropped taps are taken in name order, each once; names starting with a dot are a
    // writer's unfinished files and stay untouched.
    void droppedTapsInNameOrder() {
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_MODE=keyboard\n"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/.unfinished"), "FFFF"));
        // Written as 002, 001, 003 and before the agent starts, so the order of creation differs
        // from the order of names.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/002"), "BBBB"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/001"), "AAAA"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/003"), "CCCC"));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        const auto status =
            waitForStatus(sandbox, [](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY(status);
        // The folder is listed with hidden files, or the dot-file would be missing from the list
        // whether or not the agent had touched it. The comparison repeats because the first scan
        // may be reported before the other taps are taken.
        QTRY_COMPARE(QDir(sandbox.supportFile(QStringLiteral("service/taps")))
                         .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral(".unfinished")});
        // Stopping first means the output read next holds everything the agent wrote.
        QVERIFY(AgentSandbox::stop(agent));
        const QString log = QString::fromUtf8(agent->readAllStandardOutput());
        const qsizetype a = log.indexOf(QLatin1String("Typed AAAA"));
        const qsizetype b = log.indexOf(QLatin1String("Typed BBBB"));
        const qsizetype c = log.indexOf(QLatin1String("Typed CCCC"));
        // indexOf gives -1 for a missing text. With a at least 0 and each position after the last,
        // all three are found and in order.
        QVERIFY2(a >= 0 && a < b && b < c, qPrintable(log));
        // Exactly three lines: no tap was typed twice, and the FFFF in the unfinished file was not
        // typed at all.
        QCOMPARE(log.count(QLatin1String("Typed")), 3);
        QCOMPARE(decodeBridgeStatus(sandbox.readSupportFile(statusName))->last_scan->message,
                 QStringLiteral("Typed CCCC"));
    }

    // The window keeps showing the last tap across a restart of the bridge.
    // A dropped tap is taken as soon as its file is complete, however it was written: with the
    // folder's poll pushed out to a day, only the folder's watch can take it.
    void droppedTapsAreTakenWithoutPolling_data() {
        QTest::addColumn<QString>("writer");
        QTest::newRow("written under a dot-name, then renamed") << QStringLiteral("rename");
        QTest::newRow("written in place, created empty first") << QStringLiteral("in place");
        QTest::newRow("linked whole from an unnamed file") << QStringLiteral("link");
    }

    // Starts the agent on an empty taps folder, completes one file in the way the row names, and
    // expects the scan although the next poll is a day off.
    void droppedTapsAreTakenWithoutPolling() {
        QFETCH(QString, writer);
        AgentSandbox sandbox;
        // 24 * 3600 * 1000 is 86,400,000 ms, far longer than any wait in this test, so polling
        // can't be what makes it pass.
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_TAP_POLL_MS"), QString::number(24 * 3600 * 1000));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_MODE=keyboard\n"));
        QVERIFY(QDir().mkpath(sandbox.supportFile(QStringLiteral("service/taps"))));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        // Waits until the agent is up, because files already in the folder at the start are taken
        // without any watch.
        QVERIFY(waitForStatus(sandbox));

        const QString taps = sandbox.supportFile(QStringLiteral("service/taps/"));
        if (writer == QLatin1String("rename")) {
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/.next"), "04A1B2C3\n"));
            // Within one folder a rename makes the file appear under its final name with its
            // content already complete.
            QVERIFY(QFile::rename(taps + QStringLiteral(".next"), taps + QStringLiteral("0001")));
        } else if (writer == QLatin1String("in place")) {
            QFile file(taps + QStringLiteral("0001"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Opening has already created the file, so for a moment it stands there empty. Taking
            // it then would lose the badge that is written next.
            QVERIFY(file.flush());
            // Eight digits and the line feed make nine bytes.
            QCOMPARE(file.write("04A1B2C3\n"), qint64(9));
            file.close();
        } else {
            QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/0001"), "04A1B2C3\n"));
        }

        const auto status =
            waitForStatus(sandbox, [](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY(status);
        // This is the first scan reported, so a tap taken too early, while the file was still
        // empty, would show here as a different message.
        QCOMPARE(status->last_scan->message, QStringLiteral("Typed 04A1B2C3"));
        QTRY_VERIFY(!QFileInfo::exists(taps + QStringLiteral("0001")));
        QVERIFY(AgentSandbox::stop(agent));
    }

    void lastTapSurvivesARestart() {
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("config.env"), "KIVU_MODE=keyboard\n"));
        QProcess* first = sandbox.start({QStringLiteral("run")});
        QVERIFY(waitForTap(sandbox, QStringLiteral("t"), "ABCD"));
        // The first bridge must be gone before the second starts, since two can't run side by side
        // in one sandbox.
        QVERIFY(AgentSandbox::stop(first));
        QProcess* second = sandbox.start({QStringLiteral("run")});
        QVERIFY(second->waitForStarted());
        // The first run's status.json still lies there with the same tap in it. Asking for the
        // second process's id makes sure the tap was carried over and not just left on disk.
        const auto status =
            waitForStatus(sandbox, [second](const BridgeStatus& s) { return s.pid == second->processId(); });
        QVERIFY(status);
        QVERIFY(status->last_scan);
        QCOMPARE(status->last_scan->message, QStringLiteral("Typed ABCD"));
    }

    // The human summary reads the same files the application reads.
    void statusSummarisesARunningBridge() {
        AgentSandbox sandbox;
        // /bin/false does nothing and fails, so asking it about the login job finds none, and the
        // summary must say "not loaded".
        sandbox.setEnv(QStringLiteral("KIVU_LAUNCHCTL"), QStringLiteral("/bin/false"));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), signedIn));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"),
                                         scheduleJson({{QStringLiteral("Kivu Club · Yoga"), -60, 600}})));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        // No badges file was written, so this tap is reported as an unknown badge, the text
        // expected in the last line below.
        QVERIFY(waitForTap(sandbox, QStringLiteral("t"), "ABCD"));
        const QString summary = QString::fromUtf8(sandbox.run({QStringLiteral("status")}).out);
        // The last two lines stop where a time follows, which changes from run to run. Each line
        // is looked for by itself, so their order is not checked.
        const QStringList expected{
            QStringLiteral("Job:      not loaded"),
            QStringLiteral("Bridge:   reporting from pid %1, which is not the login job's process")
                .arg(agent->processId()),
            QStringLiteral("Reader:   none connected"),
            QStringLiteral("Account:  desk@example.org · Door reader for Kivu Club"),
            QStringLiteral("Events:   live: Kivu Club · Yoga until "),
            QStringLiteral("Last tap: Unknown badge ABCD ("),
        };
        for (const QString& line : expected)
            QVERIFY2(summary.contains(line), qPrintable(summary));
    }

    void oneBridgePerLabel() {
        AgentSandbox sandbox;
        sandbox.start({QStringLiteral("run")});
        // Waits until the first bridge is at work; started at the same moment, either of the two
        // could be the one turned away.
        QVERIFY(waitForStatus(sandbox));
        const auto second = sandbox.run({QStringLiteral("run")});
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains("already running"), second.err.constData());
    }

    void stopsCleanlyOnSignal_data() {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("SIGTERM") << false;
        QTest::newRow("SIGINT") << true;
    }

    void stopsCleanlyOnSignal() {
        QFETCH(bool, interrupt);
        AgentSandbox sandbox;
        // With a write every 10 ms, the signal has a good chance of landing in the middle of one,
        // which the check for leftovers needs.
        sandbox.setEnv(QStringLiteral("KIVU_AGENT_STATUS_INTERVAL_MS"), QStringLiteral("10"));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        QVERIFY(waitForStatus(sandbox));
        if (interrupt)
            ::kill(static_cast<pid_t>(agent->processId()), SIGINT);
        else
            agent->terminate();
        // The agent must end by itself within five seconds.
        QVERIFY(waitForEnd(agent, 5000));
        // A process killed by the signal itself would be reported as a crash, so this shows that
        // the agent handled the signal and then left.
        QCOMPARE(agent->exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent->exitCode(), 0);
        QVERIFY(decodeBridgeStatus(sandbox.readSupportFile(statusName)));
        // Hidden files are listed too, so that a temporary file with a dot-name would also be
        // seen.
        const QStringList leftovers =
            QDir(sandbox.supportDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // The dot at the end of "status.json." keeps the status file itself from matching, while a
        // name with a suffix after it does.
        for (const QString& name : leftovers)
            QVERIFY2(!name.contains(QLatin1String("status.json.")), qPrintable(name)); // no temporary left
    }

    // The support folder holds the account and the names of the people who tapped: other users
    // of the machine get nothing, whatever the umask, and folders an older version left open are
    // narrowed.
    void keepsItsFilesToItsUser_data() {
        // Both columns hold octal values: 022 takes the write bit from group and others, and 0
        // takes nothing away, so there the private modes must come from the agent alone.
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("fresh home, usual umask") << 022 << false;
        QTest::newRow("fresh home, umask 000") << 0 << false;
        QTest::newRow("folders and status an older version left open") << 022 << true;
    }

    void keepsItsFilesToItsUser() {
        QFETCH(int, umask);
        QFETCH(bool, leftOpen);
        AgentSandbox sandbox;
        // Stages what an earlier run could have left: folders at 0755 and a status at 0644. The
        // modes are set by chmod, so the test's own umask has no say in them.
        if (leftOpen) {
            QVERIFY(sandbox.writeSupportFile(statusName, "{}"));
            QVERIFY(QDir().mkpath(sandbox.supportFile(QStringLiteral("service/taps"))));
            for (const QString& name : {QString(), QStringLiteral("service"), QStringLiteral("service/taps")})
                QCOMPARE(::chmod(QFile::encodeName(sandbox.supportFile(name)).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(sandbox.supportFile(statusName)).constData(), 0644), 0);
        }
        // The umask belongs to the whole process, so it is changed only around the start and put
        // back before a failing check can leave the function.
        const mode_t previous = ::umask(static_cast<mode_t>(umask)); // the agent inherits it
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        ::umask(previous);
        // One row starts with a status file already in place. Waiting for the agent's own process
        // id means the modes are read after it has written, not before.
        QVERIFY(waitForStatus(sandbox, [&](const BridgeStatus& s) { return s.pid == agent->processId(); }));
        QCOMPARE(fileMode(sandbox.supportDirectory()), 0700);
        QCOMPARE(fileMode(sandbox.supportFile(QStringLiteral("service"))), 0700);
        QCOMPARE(fileMode(sandbox.supportFile(QStringLiteral("service/taps"))), 0700);
        QCOMPARE(fileMode(sandbox.supportFile(statusName)), 0600);
        QCOMPARE(fileMode(sandbox.supportFile(QStringLiteral(".agent.lock"))), 0600);
    }

    // Damaged or hostile service files never stop the bridge.
    void survivesBadServiceFiles() {
        // Damages the badges, the schedule, the settings and the taps all at once, then shows that
        // a good tap still gets through.
        AgentSandbox sandbox;
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("credentials.json"), signedIn));
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/badges.json"), "[1, 2, 3]"));
        // 100,000 opening brackets that are never closed: both broken and nested far deeper than a
        // JSON document should be.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/schedule.json"), QByteArray(100000, '[')));
        // The two leading bytes can't occur in UTF-8 text, so the settings file doesn't decode
        // cleanly from its very start.
        QVERIFY(
            sandbox.writeSupportFile(QStringLiteral("config.env"), QByteArray("\xff\xfe KIVU_MODE=event\n")));
        // 1 MiB of "A" is an even number of valid hex digits, so it is the size and not the
        // characters that makes this no badge.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/big"), QByteArray(1 << 20, 'A')));
        // A folder among the taps sorts ahead of "big" and must not hold up the files after it.
        QVERIFY(QDir().mkpath(sandbox.supportFile(QStringLiteral("service/taps/a-folder"))));
        QProcess* agent = sandbox.start({QStringLiteral("run")});
        const auto status =
            waitForStatus(sandbox, [](const BridgeStatus& s) { return s.last_scan.has_value(); });
        QVERIFY(status);
        QCOMPARE(status->last_scan->message, QStringLiteral("Couldn't read the badge — tap it again"));
        QVERIFY(status->schedule_error);
        // A well-formed tap after the bad ones. With badges.json being a list there is nobody to
        // look up, so the right answer is an unknown badge.
        QVERIFY(sandbox.writeSupportFile(QStringLiteral("service/taps/z"), "1234"));
        QVERIFY(waitForStatus(sandbox, [](const BridgeStatus& s) {
            return s.last_scan && s.last_scan->message == QLatin1String("Unknown badge 1234");
        }));
        QCOMPARE(agent->state(), QProcess::Running);
    }
};

// Provides a main without a graphical application, so the tests run on a machine with no display.
QTEST_GUILESS_MAIN(TestAgentRun)
#include "tst_agent_run.moc"
