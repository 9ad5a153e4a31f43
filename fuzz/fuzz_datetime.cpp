// Internet date-times, read twice: by the application when it shows an occurrence's start and
// end, and by the agent when it decides which occurrences of its schedule are on. Each may
// refuse what the other takes, but an instant both take must be the same instant in both.
#include "service/Schedule.h"
#include "status/OccurrenceTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto shown = OccurrenceTime::parseInternetDateTime(text);
    const auto scheduled = Schedule::parseInternetDateTime(text);
    if (shown && !shown->isValid())
        __builtin_trap();
    if (scheduled && !scheduled->isValid())
        __builtin_trap();
    if (shown && scheduled && *shown != *scheduled)
        __builtin_trap();

    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    const QString clock = OccurrenceTime::clock(text, now, QLocale::c(), QTimeZone(-5 * 3600));
    // Text that is not a date-time is shown as it is.
    if (!shown && clock != text)
        __builtin_trap();
    return 0;
}
