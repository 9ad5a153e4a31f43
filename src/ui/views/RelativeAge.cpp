#include "RelativeAge.h"

#include <algorithm>
#include <cmath>

namespace {

QString amount(qint64 count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

QString twoUnits(const QString& first, qint64 second, const char* one, const char* many) {
    return second == 0 ? first : first + QStringLiteral(", ") + amount(second, one, many);
}

constexpr qint64 minute = 60;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
constexpr qint64 week = 7 * day;
// A damaged tap time must not overflow the conversion: a century is plenty.
constexpr double longest = 100.0 * 366 * 24 * 3600;

} // namespace

QString relativeAge(double seconds) {
    const qint64 total = seconds > 0 && std::isfinite(seconds)
                             ? static_cast<qint64>(std::floor(std::min(seconds, longest)))
                             : 0;

    if (total < minute)
        return amount(total, "sec", "sec");
    if (total < hour)
        return twoUnits(amount(total / minute, "min", "min"), total % minute, "sec", "sec");
    if (total < day)
        return twoUnits(amount(total / hour, "hr", "hr"), total % hour / minute, "min", "min");
    if (total < week)
        return twoUnits(amount(total / day, "day", "days"), total % day / hour, "hr", "hr");
    return twoUnits(amount(total / week, "wk", "wk"), total % week / day, "day", "days");
}

std::optional<double> relativeAgeChangesIn(double seconds) {
    // A time that is no number, or too far off to count, always reads the same.
    if (!std::isfinite(seconds) || seconds >= longest)
        return std::nullopt;
    // A moment still to come reads "0 sec" until it is a second old.
    if (seconds < 1)
        return 1 - seconds;
    // The smallest unit shown, which is what moves first.
    const double unit = seconds < static_cast<double>(hour)   ? 1.0
                        : seconds < static_cast<double>(day)  ? static_cast<double>(minute)
                        : seconds < static_cast<double>(week) ? static_cast<double>(hour)
                                                              : static_cast<double>(day);
    return (std::floor(seconds / unit) + 1) * unit - seconds;
}
