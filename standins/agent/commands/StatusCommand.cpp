/*
 * Answers the status command from two sources: what the service manager says about the login job,
 * and the status file the bridge writes. gather() puts both into one Report and judges whether the
 * file is current. status() then hands the Report to printHuman(), which builds a line per topic
 * from the small text functions, or emits the file's JSON with the job's facts added. A stopped
 * job or a silent bridge is still a successful answer; bad arguments and a refusal from
 * SupportFiles are the failures.
 */
#include "Commands.h"

#include "JsonOutput.h"
#include "bridge/StatusSnapshot.h"
#include "files/AtomicFile.h"
#include "files/Credentials.h"
#include "files/Installation.h"
#include "files/SupportFiles.h"
#include "jobs/Backends.h"

#include "agent/Config.h"
#include "agent/LaunchState.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace Commands {

namespace {

// The application trusts a status only from the job's own process and only while it is young.
constexpr double freshSeconds = 30.0;

// raw and status come from the same read but can differ: a JSON object that does not decode as a
// status fills raw and leaves status empty. fresh is true only when status is set.
struct Report {
    QString runner; // the service manager in use
    Jobs::JobState job;
    QString jobError; // why the manager could not be asked
    QJsonObject raw;  // status.json as written, empty when there is none
    std::optional<BridgeStatus> status;
    bool fresh = false;
};

Report gather() {
    Report r;
    const Agent::JobRunnerKind kind = Jobs::chosenKind();
    r.runner = Agent::jobRunnerName(kind);
    // A manager that cannot be asked leaves a default JobState, so later code can read job without
    // a check; jobError marks that case.
    r.job = Jobs::make(kind)->state(&r.jobError).value_or(Jobs::JobState());
    // A missing file, or one over 1 MiB, leaves raw and status empty.
    if (const auto content = AtomicFile::read(SupportFiles::statusFile(), 1024 * 1024)) {
        r.raw = QJsonDocument::fromJson(*content).object();
        r.status = decodeBridgeStatus(*content);
    }
    const double now = StatusSnapshot::secondsSinceEpoch(QDateTime::currentDateTimeUtc());
    // The process ids must agree because a process other than the login job's may have written the
    // file. With pid 410 on both sides and a report 12 s old this is true; at 31 s, or with job
    // pid 411, it is false. A missing updated_at counts as 0, the epoch, so such a status is far
    // too old.
    r.fresh = r.status && r.status->pid && r.job.pid && *r.status->pid == *r.job.pid &&
              now - r.status->updated_at.value_or(0) < freshSeconds;
    return r;
}

QString jobLine(const Report& r) {
    QString text;
    // The error is tested first because job is then only a default and says nothing about the real
    // job.
    if (!r.jobError.isEmpty())
        text = QStringLiteral("unknown (%1)").arg(r.jobError);
    else if (!r.job.loaded)
        text = QStringLiteral("not loaded");
    else
        text = r.job.pid ? QStringLiteral("running (pid %1)").arg(*r.job.pid)
                         : QStringLiteral("loaded, not running");
    if (r.job.loaded && r.job.program && *r.job.program != Installation::agentExecutable())
        text += QStringLiteral("; runs another copy: %1").arg(*r.job.program);
    text += QStringLiteral(" · under %1").arg(r.runner);
    if (!r.job.detail.isEmpty())
        text += QStringLiteral(": ") + r.job.detail;
    return text;
}

// A token in the settings wins over a stored account, so with both present only the token is
// named.
QString accountLine(const std::optional<BridgeStatus>& status) {
    const auto account = Credentials::read();
    const bool token = !Agent::readConfig().value(QStringLiteral("KIVU_ACCESS_TOKEN")).isEmpty();
    QString text;
    if (token)
        text = QStringLiteral("access token from the settings");
    else if (!account)
        text = QStringLiteral("not signed in");
    else
        text = account->user_email.value_or(account->user_name.value_or(QString())) + QStringLiteral(" · ") +
               account->target();
    // Added only where the bridge contradicts what is found here; with neither token nor account,
    // "not signed in" already says it.
    if (status && status->auth == QLatin1String("signed_out") && (account || token))
        text += QStringLiteral(" (the bridge reports itself signed out)");
    return text;
}

// The first match wins, so the order is the priority: a schedule error hides everything else, and
// the keyboard and single-event modes come before the schedule.
QString eventsLine(const BridgeStatus& s) {
    if (s.schedule_error)
        return QStringLiteral("can't load events: ") + *s.schedule_error;
    if (s.mode == QLatin1String("keyboard"))
        return QStringLiteral("keyboard mode: each scan is typed");
    if (s.mode == QLatin1String("event") && s.event && !s.event->isEmpty())
        return QStringLiteral("one event: ") + *s.event;
    // Reached only when the event is absent or empty, since the test above took a chosen one.
    if (s.mode == QLatin1String("event"))
        return QStringLiteral("one event, but none is chosen: taps check no one in");
    if (s.now && !s.now->isEmpty())
        return QStringLiteral("live: %1 until %2").arg(s.now->front().label, s.now->front().end);
    if (s.next)
        return QStringLiteral("up next: %1 at %2").arg(s.next->label, s.next->start);
    return QStringLiteral("nothing scheduled");
}

QString lastTapLine(const LastScan& scan) {
    const double now = StatusSnapshot::secondsSinceEpoch(QDateTime::currentDateTimeUtc());
    // The age is held at 0 or more, so a scan time ahead of this clock does not print as negative;
    // 12.6 prints as 13.
    return QStringLiteral("%1 (%2 s ago, %3)")
        .arg(scan.message)
        .arg(qMax(0.0, now - scan.at), 0, 'f', 0)
        .arg(scan.ok ? QStringLiteral("checked in") : QStringLiteral("not checked in"));
}

// Needs r.status to be set: printHuman() returns before calling this when it is not.
QString bridgeLine(const Report& r) {
    if (r.fresh)
        return QStringLiteral("reporting");
    const double age =
        StatusSnapshot::secondsSinceEpoch(QDateTime::currentDateTimeUtc()) - r.status->updated_at.value_or(0);
    // A young status that is not fresh has a pid that differs from the job's, or the job has none.
    // One without a pid of its own falls through to the last line.
    if (age < freshSeconds && r.status->pid)
        return QStringLiteral("reporting from pid %1, which is not the login job's process")
            .arg(*r.status->pid);
    return QStringLiteral("not reporting (last report %1 s ago)").arg(qMax(0.0, age), 0, 'f', 0);
}

void printHuman(const Report& r) {
    // Pads the title on the right to nine characters, the length of "Last tap:", so the values
    // line up. A longer title would push its value out of the column.
    const auto row = [](const char* title, const QString& value) {
        Output::line(QStringLiteral("%1 %2").arg(QLatin1String(title), -9).arg(value));
    };
    row("Job:", jobLine(r));
    if (!r.status) {
        row("Bridge:", QStringLiteral("no status yet"));
        row("Account:", accountLine(r.status));
        return;
    }
    const BridgeStatus& s = *r.status;
    row("Bridge:", bridgeLine(r));
    row("Reader:",
        s.readers && !s.readers->isEmpty() ? s.readers->front() : QStringLiteral("none connected"));
    row("Account:", accountLine(r.status));
    row("Events:", eventsLine(s));
    row("Last tap:", s.last_scan ? lastTapLine(*s.last_scan) : QStringLiteral("none yet"));
}

} // namespace

int status(const QStringList& arguments) {
    // True only when --json is the sole argument; giving it twice ends in the usage line.
    const bool json = arguments == QStringList{QStringLiteral("--json")};
    if (!json && !arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("Usage: status [--json]"));
        return exitBadArgument;
    }
    if (const auto refused = SupportFiles::refusal()) {
        Output::errorLine(*refused);
        return exitFailure;
    }
    const Report r = gather();
    if (!json) {
        printHuman(r);
        return exitOk;
    }
    // The status file as the bridge wrote it, with what the job runner says about the job.
    QJsonObject object = r.raw;
    QJsonObject job{{QStringLiteral("loaded"), r.job.loaded}};
    if (r.job.pid)
        job.insert(QStringLiteral("pid"), *r.job.pid);
    if (r.job.program)
        job.insert(QStringLiteral("program"), *r.job.program);
    job.insert(QStringLiteral("runner"), r.runner);
    // insert() replaces an existing key, so job and fresh are this command's own even if the file
    // holds keys of those names. Without a file the object has just these two.
    object.insert(QStringLiteral("job"), job);
    object.insert(QStringLiteral("fresh"), r.fresh);
    Output::jsonLine(object);
    return exitOk;
}

} // namespace Commands
