#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Durations and switches that tests and demos change through the environment. A value that is
// missing, not a whole number or out of range gives the default.
namespace Tunables {

using std::chrono::milliseconds;

// KIVU_AGENT_STATUS_INTERVAL_MS: time between two writes of status.json (default 2 s).
[[nodiscard]] milliseconds statusInterval();

// KIVU_AGENT_TAP_POLL_MS: how often the folder of dropped taps is looked at (default 250 ms).
[[nodiscard]] milliseconds tapPollInterval();

// KIVU_AGENT_PCSC_RETRY_MS: pause before trying PC/SC again while its service is away (default 2 s).
[[nodiscard]] milliseconds pcscRetryInterval();

// KIVU_AGENT_SIGNIN_TIMEOUT_MS: how long the sign-in page waits for the user (default 10 min).
[[nodiscard]] milliseconds signInTimeout();

// KIVU_AGENT_SIGNIN_IDLE_MS: how long a connection to the sign-in page may stay silent before
// it is closed (default 5 s; a browser sends its request at once).
[[nodiscard]] milliseconds signInIdleTimeout();

// KIVU_AGENT_SIGNIN_PORT: loopback port of the sign-in page (default 0: any free port).
[[nodiscard]] quint16 signInPort();

// KIVU_AGENT_NO_BROWSER=1: print the sign-in address without opening a browser.
[[nodiscard]] bool openBrowser();

// KIVU_AGENT_COMMAND_LOG: a file that every agent process appends its command line to, with the
// time, for drills that count what the application asked of the agent.
[[nodiscard]] std::optional<QString> commandLog();

// KIVU_LAUNCHCTL: another launchctl than the bundle's, for tests only.
[[nodiscard]] std::optional<QString> launchctlOverride();

} // namespace Tunables
