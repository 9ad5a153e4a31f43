/*
 * Turns the command line into a CardOptions, a request for help or a message about what is wrong
 * with it. The arguments are walked once from left to right, and the first problem ends the walk,
 * so later arguments are not looked at. A value is range-checked before it is stored. Rules that
 * span several options are checked after the loop, so the options may come in any order; when one
 * is repeated, the last value counts.
 */
#include "CardOptions.h"

#include <charconv>
#include <limits>

namespace {

constexpr long long aDayMs = 24LL * 60 * 60 * 1000;

// Both bounds are included. from_chars stops at the first character that is no digit, so the end
// check is what refuses 12x; empty text, a leading plus sign and a number too big for long long
// come back as errors.
std::optional<long long> wholeNumber(std::string_view text, long long lowest, long long highest) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

UsageError notANumber(std::string_view option, long long lowest, long long highest) {
    return {std::string(option) + " takes a whole number from " + std::to_string(lowest) + " to " +
            std::to_string(highest)};
}

} // namespace

std::string_view cardUsage() {
    return "Usage: kivu-virtual-card --uid HEX [--port N] [--hold-ms N] [--taps N --gap-ms N] [--wait-ms N]\n"
           "\n"
           "Puts a contactless badge on a vpcd virtual reader of this machine by connecting to\n"
           "127.0.0.1:PORT, and takes it off again by disconnecting.\n"
           "\n"
           "  --uid HEX     the badge's UID: 4 or 7 bytes in hex (colons, dashes allowed)\n"
           "  --port N      the reader's vpcd port (default 35963, the reader \"... 00 00\";\n"
           "                35964 is \"... 00 01\")\n"
           "  --hold-ms N   stay on the reader for N ms after it noticed the card, then leave\n"
           "                (default: stay until SIGTERM or SIGINT)\n"
           "  --taps N      put the badge on the reader N times (needs --hold-ms when N > 1)\n"
           "  --gap-ms N    time off the reader between two taps (default 500)\n"
           "  --wait-ms N   keep trying to reach the reader for N ms (default 10000)\n"
           "\n"
           "Prints one line per event: waiting (nothing listens on the port yet), connected,\n"
           "inserted (the reader noticed the card), powered on, powered off, reset, uid read,\n"
           "refused ..., removed.\n"
           "Exit status: 0 the badge left the reader as asked (also on SIGTERM/SIGINT),\n"
           "1 the reader could not be reached or went away, 2 a usage error.\n";
}

CommandLine parseCardOptions(std::span<const std::string_view> arguments) {
    CardOptions options;
    bool haveUid = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // Only seen where an option name is expected: in --uid --help the second word is taken as
        // the UID and refused as bad hex.
        if (name == "--help" || name == "-h")
            return HelpWanted{};
        std::optional<std::string_view> value;
        // For --port=35964 the value becomes 35964 and the name --port. The value is cut out first
        // because the next line shortens name. An empty value, as in --uid=, counts as given and
        // is left to the option's own check.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const bool known = name == "--uid" || name == "--port" || name == "--hold-ms" || name == "--taps" ||
                           name == "--gap-ms" || name == "--wait-ms";
        // Tested before the value is looked for, so an unknown last argument is reported as
        // unknown rather than as lacking a value.
        if (!known)
            return UsageError{"unknown argument " + std::string(arguments[i])};
        if (!value) {
            if (i + 1 == arguments.size())
                return UsageError{std::string(name) + " needs a value"};
            // Moves i past the value so that the loop does not read it again as an option name.
            value = arguments[++i];
        }

        if (name == "--uid") {
            const auto uid = fromHex(*value);
            if (!uid || (uid->size() != 4 && uid->size() != 7))
                return UsageError{
                    "--uid takes 4 or 7 bytes in hex, such as 04A1B2C3 or 04:11:22:33:44:55:66"};
            options.uid = *uid;
            haveUid = true;
        } else if (name == "--port") {
            const auto port = wholeNumber(*value, 1, std::numeric_limits<std::uint16_t>::max());
            if (!port)
                return notANumber(name, 1, std::numeric_limits<std::uint16_t>::max());
            options.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--taps") {
            const auto taps = wholeNumber(*value, 1, 10000);
            if (!taps)
                return notANumber(name, 1, 10000);
            options.taps = static_cast<int>(*taps);
        } else {
            // The three remaining options are durations and share one range, 0 to 86400000 ms.
            const auto ms = wholeNumber(*value, 0, aDayMs);
            if (!ms)
                return notANumber(name, 0, aDayMs);
            const std::chrono::milliseconds duration(*ms);
            if (name == "--hold-ms")
                options.hold = duration;
            else if (name == "--gap-ms")
                options.gap = duration;
            else
                options.wait = duration;
        }
    }
    if (!haveUid)
        return UsageError{"--uid is required"};
    // Only the presence of a hold matters: --hold-ms 0 is enough for several taps.
    if (options.taps > 1 && !options.hold)
        return UsageError{"--taps above 1 needs --hold-ms: a badge that stays until it is stopped taps once"};
    return options;
}
