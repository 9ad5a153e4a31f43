/*
 * Converts a job's state to "key=value" lines and back. Reading is lenient: unknown keys and lines
 * without '=' are skipped, and unusable numbers fall back to zero or absent.
 */
#include "JobState.h"

#include <charconv>

namespace {

// The whole text must be the number: "12" is accepted, while "12x", " 12" and a value too large
// for the type give nothing.
template<typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

template<typename Number> void appendLine(std::string& text, std::string_view key, Number value) {
    text += key;
    text += '=';
    text += std::to_string(value);
    text += '\n';
}

} // namespace

std::string JobState::serialise() const {
    std::string text;
    appendLine(text, "supervisor-pid", supervisor.pid);
    appendLine(text, "supervisor-start", supervisor.startTime);
    appendLine(text, "job-pid", job.pid);
    appendLine(text, "job-start", job.startTime);
    appendLine(text, "runs", runs);
    // Absent values get no line, so that they read back as absent and not as zero.
    if (lastExitCode)
        appendLine(text, "last-exit-code", *lastExitCode);
    if (lastSignal)
        appendLine(text, "last-signal", *lastSignal);
    return text;
}

JobState JobState::parse(std::string_view text) {
    JobState state;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline consumes the rest; adding 1 to npos would wrap to 0 and
        // the loop would never end.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "supervisor-pid" || key == "job-pid") {
            // Zero and negative numbers become 0, meaning no process; kill would take them for
            // process groups.
            const auto pid = number<pid_t>(value);
            (key == "job-pid" ? state.job : state.supervisor).pid = pid && *pid > 0 ? *pid : 0;
        } else if (key == "supervisor-start" || key == "job-start") {
            (key == "job-start" ? state.job : state.supervisor).startTime =
                number<std::uint64_t>(value).value_or(0);
        } else if (key == "runs") {
            state.runs = number<int>(value).value_or(0);
        } else if (key == "last-exit-code" || key == "last-signal") {
            // An unreadable code leaves the field as it was, since 0 would claim a clean exit.
            if (const auto code = number<int>(value))
                (key == "last-signal" ? state.lastSignal : state.lastExitCode) = *code;
        }
    }
    return state;
}
