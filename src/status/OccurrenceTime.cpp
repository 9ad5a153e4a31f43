#include "OccurrenceTime.h"

namespace OccurrenceTime {

namespace {

// Reads count ASCII digits from text at at, moving at past them; absent unless all are digits.
std::optional<int> digits(QStringView text, qsizetype& at, qsizetype count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    at += count;
    return value;
}

bool literal(QStringView text, qsizetype& at, char16_t c) {
    if (at >= text.size() || text[at].unicode() != c)
        return false;
    ++at;
    return true;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    // Read by hand rather than by a regular expression: the form is fixed, and the window would
    // otherwise load a regular-expression engine for this alone.
    const QStringView in(text);
    qsizetype at = 0;
    const auto year = digits(in, at, 4);
    if (!year || !literal(in, at, u'-'))
        return std::nullopt;
    const auto month = digits(in, at, 2);
    if (!month || !literal(in, at, u'-'))
        return std::nullopt;
    const auto day = digits(in, at, 2);
    if (!day || !literal(in, at, u'T'))
        return std::nullopt;
    const auto hour = digits(in, at, 2);
    if (!hour || !literal(in, at, u':'))
        return std::nullopt;
    const auto minute = digits(in, at, 2);
    if (!minute || !literal(in, at, u':'))
        return std::nullopt;
    const auto second = digits(in, at, 2);
    if (!second)
        return std::nullopt;
    // Whole milliseconds are all a QDateTime holds; further digits are dropped.
    int millis = 0;
    if (literal(in, at, u'.')) {
        qsizetype fraction = 0;
        while (fraction < 9 && digits(in, at, 1)) {
            const int digit = in[at - 1].unicode() - u'0';
            if (fraction < 3)
                millis = millis * 10 + digit;
            ++fraction;
        }
        if (fraction == 0)
            return std::nullopt;
        for (qsizetype i = fraction; i < 3; ++i)
            millis *= 10;
    }
    int offset = 0;
    if (!literal(in, at, u'Z')) {
        const bool ahead = literal(in, at, u'+');
        if (!ahead && !literal(in, at, u'-'))
            return std::nullopt;
        const auto hours = digits(in, at, 2);
        if (!hours || !literal(in, at, u':'))
            return std::nullopt;
        const auto minutes = digits(in, at, 2);
        if (!minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        offset = (*hours * 60 + *minutes) * 60 * (ahead ? 1 : -1);
    }
    // Nothing may follow, not even a line feed.
    if (at != in.size())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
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
