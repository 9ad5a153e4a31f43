/*
 * Reads each setting from the environment when it is asked for and keeps nothing between calls.
 * Numeric settings go through number(), and the durations share one range, from 10 ms to a day.
 */
#include "Tunables.h"

#include <QByteArray>

#include <cstdlib>

namespace Tunables {

namespace {

qint64 number(const char* name, qint64 fallback, qint64 lowest, qint64 highest) {
    const char* raw = std::getenv(name);
    if (!raw)
        return fallback;
    bool ok = false;
    const qint64 value = QByteArray(raw).trimmed().toLongLong(&ok);
    // A value out of range is not clamped: a status interval of 5 gives 2000, not 10. Empty text
    // leaves ok false and gives the fallback too.
    return ok && value >= lowest && value <= highest ? value : fallback;
}

constexpr qint64 aDay = 24LL * 60 * 60 * 1000;

} // namespace

milliseconds statusInterval() {
    return milliseconds(number("KIVU_AGENT_STATUS_INTERVAL_MS", 2000, 10, aDay));
}

milliseconds tapPollInterval() {
    return milliseconds(number("KIVU_AGENT_TAP_POLL_MS", 250, 10, aDay));
}

milliseconds pcscRetryInterval() {
    return milliseconds(number("KIVU_AGENT_PCSC_RETRY_MS", 2000, 10, aDay));
}

milliseconds signInTimeout() {
    return milliseconds(number("KIVU_AGENT_SIGNIN_TIMEOUT_MS", 10 * 60 * 1000, 10, aDay));
}

milliseconds signInIdleTimeout() {
    return milliseconds(number("KIVU_AGENT_SIGNIN_IDLE_MS", 5000, 10, aDay));
}

quint16 signInPort() {
    // The upper limit of 65535 keeps the cast from cutting off bits.
    return static_cast<quint16>(number("KIVU_AGENT_SIGNIN_PORT", 0, 0, 65535));
}

bool openBrowser() {
    const char* raw = std::getenv("KIVU_AGENT_NO_BROWSER");
    // The text is compared without trimming, so "0", "true" or " 1" still open the browser.
    return !raw || QByteArray(raw) != "1";
}

std::optional<QString> launchctlOverride() {
    const char* raw = std::getenv("KIVU_LAUNCHCTL");
    if (!raw || !*raw)
        return std::nullopt;
    return QString::fromLocal8Bit(raw);
}

std::optional<QString> commandLog() {
    const char* path = std::getenv("KIVU_AGENT_COMMAND_LOG");
    return path && *path ? std::optional<QString>(QString::fromLocal8Bit(path)) : std::nullopt;
}

} // namespace Tunables
