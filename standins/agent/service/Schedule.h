#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The simulated service's schedule: occurrences of events with a label and a start and end time,
// and which of them are on at a given moment.
struct ScheduledOccurrence {
    QString label;
    QString start; // as the service wrote it: an internet date-time with a time-zone designator
    QString end;
    QDateTime startsAt;
    QDateTime endsAt;
};

namespace Schedule {

// How far ahead the next occurrence is looked for.
inline constexpr int lookAheadDays = 21;

// "2024-05-01T09:30:00Z", "2024-05-01T09:30:00.250+02:00": date, "T", time with seconds, an
// optional fraction, then "Z" or a signed hours:minutes offset. Absent for anything else.
[[nodiscard]] std::optional<QDateTime> parseInternetDateTime(const QString& text);

// A JSON array of {"label", "start", "end"} objects. Absent when the text is not such an array,
// an entry lacks a field, a time is not an internet date-time or an occurrence ends before it
// starts: a schedule is used whole or not at all.
[[nodiscard]] std::optional<QList<ScheduledOccurrence>> parse(const QByteArray& json);

struct Window {
    QList<ScheduledOccurrence> now;          // on at the moment: started, not yet ended; by start
    std::optional<ScheduledOccurrence> next; // the first to start after the moment, within the look-ahead
};

[[nodiscard]] Window at(const QList<ScheduledOccurrence>& occurrences, const QDateTime& moment);

} // namespace Schedule
