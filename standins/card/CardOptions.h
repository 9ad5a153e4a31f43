#pragma once

#include "Bytes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// What one run of the card does, from its command line.
struct CardOptions {
    Bytes uid;                  // 4 or 7 bytes, as ISO 14443 type A badges carry
    std::uint16_t port = 35963; // vpcd's port for the reader named "… 00 00"; 35964 is "… 00 01"
    // How long the card stays on the reader once the reader has noticed it. Absent: until the
    // program is asked to stop (SIGTERM or SIGINT), which also takes it off the reader.
    std::optional<std::chrono::milliseconds> hold;
    int taps = 1;
    std::chrono::milliseconds gap{500}; // off the reader between two taps
    // How long to keep trying while nothing listens on the port yet (pcscd still starting, or
    // another card still on the reader).
    std::chrono::milliseconds wait{10000};
};

struct UsageError {
    std::string message;
};

struct HelpWanted {};

using CommandLine = std::variant<CardOptions, UsageError, HelpWanted>;

// The arguments after the program name.
[[nodiscard]] CommandLine parseCardOptions(std::span<const std::string_view> arguments);

[[nodiscard]] std::string_view cardUsage();
