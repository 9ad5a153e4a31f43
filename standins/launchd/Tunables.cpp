#include "Tunables.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

namespace Tunables {

namespace {

std::chrono::milliseconds secondsFromEnvironment(const char* name, std::chrono::milliseconds fallback) {
    bool ok = false;
    const double seconds = qgetenv(name).toDouble(&ok);
    // A day is far beyond any sensible value and keeps the conversion below in range.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return fallback;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

} // namespace

std::chrono::milliseconds throttleInterval() {
    return secondsFromEnvironment("KIVU_LAUNCHD_THROTTLE_SECONDS", std::chrono::seconds(10));
}

std::chrono::milliseconds exitTimeout() {
    return secondsFromEnvironment("KIVU_LAUNCHD_EXIT_TIMEOUT_SECONDS", std::chrono::seconds(5));
}

} // namespace Tunables
