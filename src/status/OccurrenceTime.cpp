#include "OccurrenceTime.h"

#include <QRegularExpression>

namespace OccurrenceTime {

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    // Anchored to the very end: "$" alone would also match before a final line feed.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:(Z)|([+-])(\d{2}):(\d{2})))")));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&m](int group) {
        return m.captured(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Whole milliseconds are all a QDateTime holds; further digits are dropped.
    const int millis =
        m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    int offset = 0;
    if (m.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime instant(date, time.addMSecs(millis), QTimeZone(offset));
    if (!instant.isValid())
        return std::nullopt;
    return instant;
}

namespace {

// local and today are the instant and the present as they read in the same zone.
QString shown(const QDateTime& local, const QDate& today, const QLocale& locale) {
    // The Unicode patterns "h:mm a" and "EEE d MMM, h:mm a". Qt's own AM/PM field changes the
    // marker's letter case, so the locale's marker is added as the locale writes it.
    QString text = locale.toString(local, local.date() == today ? QStringLiteral("h:mm AP")
                                                                : QStringLiteral("ddd d MMM, h:mm AP"));
    const QString marker = local.time().hour() < 12 ? locale.amText() : locale.pmText();
    const qsizetype at = text.lastIndexOf(marker.toUpper());
    if (at >= 0)
        text.replace(at, marker.size(), marker);
    return text;
}

} // namespace

QString clock(const QString& text, const QDateTime& now, const QLocale& locale, const QTimeZone& zone) {
    const auto instant = parseInternetDateTime(text);
    if (!instant)
        return text;
    return shown(instant->toTimeZone(zone), now.toTimeZone(zone).date(), locale);
}

QString clock(const QString& text) {
    const auto instant = parseInternetDateTime(text);
    if (!instant)
        return text;
    // Local time as the C library keeps it, which follows a change of the system's zone:
    // QTimeZone::systemTimeZone() reads the zone's files anew on every call, and the rows that
    // show these times are worked out several times a refresh.
    return shown(instant->toLocalTime(), QDate::currentDate(), QLocale());
}

} // namespace OccurrenceTime
