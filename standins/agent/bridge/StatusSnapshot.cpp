/*
 * Assembles the status object from one Inputs value. The same moment supplies the timestamp, the
 * schedule window and the session date, so these agree within a snapshot. Keys that don't apply
 * are left out, not written as null: the event appears only in Event mode, and the schedule keys
 * only in Door mode with a schedule.
 */
#include "StatusSnapshot.h"

#include <QJsonArray>

namespace StatusSnapshot {

namespace {

QJsonObject occurrenceObject(const ScheduledOccurrence& occurrence) {
    return {{QStringLiteral("label"), occurrence.label},
            {QStringLiteral("start"), occurrence.start},
            {QStringLiteral("end"), occurrence.end}};
}

} // namespace

double secondsSinceEpoch(const QDateTime& moment) {
    // Dividing by a double keeps the milliseconds: 1500 ms becomes 1.5.
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0;
}

QJsonObject build(const Inputs& in) {
    const Situation& s = in.situation;
    QJsonObject status{
        {QStringLiteral("pid"), in.pid},
        {QStringLiteral("updated_at"), secondsSinceEpoch(in.moment)},
        {QStringLiteral("auth"), s.signedIn ? QStringLiteral("ok") : QStringLiteral("signed_out")},
        {QStringLiteral("mode"), s.modeName()},
        {QStringLiteral("readers"), QJsonArray::fromStringList(in.readers)},
        {QStringLiteral("version"), QStringLiteral(KIVU_AGENT_VERSION)},
    };
    if (s.mode == Situation::Mode::Event && s.event)
        status.insert(QStringLiteral("event"), *s.event);
    if (const auto error = s.scheduleError())
        status.insert(QStringLiteral("schedule_error"), *error);
    if (s.mode == Situation::Mode::Door && s.schedule) {
        const Schedule::Window window = Schedule::at(*s.schedule, in.moment);
        // "now" is written even when nothing is on, as an empty array, whereas "next" is absent
        // when no occurrence follows.
        QJsonArray now;
        for (const ScheduledOccurrence& occurrence : window.now)
            now.append(occurrenceObject(occurrence));
        status.insert(QStringLiteral("now"), now);
        if (window.next)
            status.insert(QStringLiteral("next"), occurrenceObject(*window.next));
        // The date is the local one: at 23:30 UTC, a machine two hours ahead already reports the
        // next day.
        status.insert(QStringLiteral("session_date"), in.moment.toLocalTime().date().toString(Qt::ISODate));
    }
    if (in.lastScan)
        status.insert(QStringLiteral("last_scan"),
                      QJsonObject{{QStringLiteral("at"), in.lastScan->at},
                                  {QStringLiteral("ok"), in.lastScan->ok},
                                  {QStringLiteral("message"), in.lastScan->message}});
    return status;
}

} // namespace StatusSnapshot
