#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// How an occurrence's start or end time is shown.
namespace OccurrenceTime {

// An ISO-8601 internet date-time: date, "T", hh:mm:ss, an optional fraction of a second, and
// "Z" or a ±hh:mm offset. Anything else is absent.
[[nodiscard]] std::optional<QDateTime> parseInternetDateTime(const QString& text);

// "h:mm a" when the instant falls on today's date in the zone, "EEE d MMM, h:mm a" otherwise;
// text that is not an internet date-time comes back unchanged.
[[nodiscard]] QString clock(const QString& text, const QDateTime& now, const QLocale& locale,
                            const QTimeZone& zone);

// The same in the user's locale and time zone, now.
[[nodiscard]] QString clock(const QString& text);

} // namespace OccurrenceTime
