/*
 * Reads a schedule from JSON and answers what is on at a moment and what comes next. The parser
 * checks every entry and turns its times into date-times, so the lookup can compare them without
 * further checks. Both work only on their arguments, so the caller decides which schedule and
 * which moment count.
 */
#include "Schedule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace Schedule {

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    // The pattern is checked first because Qt's ISO parser also takes other forms, such as a time
    // without a zone, which would be read as local time.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Qt reads at most milliseconds; finer digits carry no meaning for a schedule.
    QString trimmed = text;
    static const QRegularExpression longFraction(QStringLiteral(R"((\.\d{3})\d+)"));
    // Keeps the first three digits and drops the rest without rounding: ".123987Z" becomes
    // ".123Z", while ".25Z" stays as it is.
    trimmed.replace(longFraction, QStringLiteral("\\1"));
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<QList<ScheduledOccurrence>> parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<ScheduledOccurrence> occurrences;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue label = object.value(QLatin1String("label"));
        const QJsonValue start = object.value(QLatin1String("start"));
        const QJsonValue end = object.value(QLatin1String("end"));
        // A non-object entry yields an empty object above, so nothing breaks before this check
        // rejects it. One bad entry discards the whole list.
        if (!entry.isObject() || !label.isString() || !start.isString() || !end.isString())
            return std::nullopt;
        const auto startsAt = parseInternetDateTime(start.toString());
        const auto endsAt = parseInternetDateTime(end.toString());
        if (!startsAt || !endsAt || *endsAt < *startsAt)
            return std::nullopt;
        occurrences.append({label.toString(), start.toString(), end.toString(), *startsAt, *endsAt});
    }
    return occurrences;
}

Window at(const QList<ScheduledOccurrence>& occurrences, const QDateTime& moment) {
    Window window;
    const QDateTime horizon = moment.addDays(lookAheadDays);
    for (const ScheduledOccurrence& occurrence : occurrences) {
        // The start counts and the end does not: of 09:00–10:00 and 10:00–11:00, only the second
        // is on at 10:00. An occurrence of zero length is therefore never on, though it can be
        // next.
        if (occurrence.startsAt <= moment && moment < occurrence.endsAt)
            window.now.append(occurrence);
        else if (occurrence.startsAt > moment && occurrence.startsAt <= horizon &&
                 (!window.next || occurrence.startsAt < window.next->startsAt))
            window.next = occurrence;
    }
    // Stable, so occurrences with the same start keep the order they had in the list.
    std::stable_sort(
        window.now.begin(), window.now.end(),
        [](const ScheduledOccurrence& a, const ScheduledOccurrence& b) { return a.startsAt < b.startsAt; });
    return window;
}

} // namespace Schedule
