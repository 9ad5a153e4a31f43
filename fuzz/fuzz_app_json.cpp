// The application's strict readers of the agent's JSON files: status.json and credentials.json.
// The same bytes go to both, since both are a JSON object and a seed for one is a near miss for
// the other. Whatever decodes is then shown the way the window shows it.
#include "status/BridgeStatus.h"
#include "status/OccurrenceTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>

namespace {

void show(const Occurrence& occurrence) {
    // A fixed moment and zone: the result must not depend on when or where the fuzzer runs.
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    static const QTimeZone zone(3600);
    (void)OccurrenceTime::clock(occurrence.start, now, QLocale::c(), zone);
    (void)OccurrenceTime::clock(occurrence.end, now, QLocale::c(), zone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto status = decodeBridgeStatus(bytes)) {
        for (const Occurrence& occurrence : status->now.value_or(QList<Occurrence>()))
            show(occurrence);
        if (status->next)
            show(*status->next);
    }
    if (const auto account = decodeAccount(bytes))
        (void)account->target();
    return 0;
}
