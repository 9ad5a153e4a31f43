#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Upper-case hex digits without separators, as the card's notes and the tests write bytes.
[[nodiscard]] std::string toHex(std::span<const std::uint8_t> bytes);

// Hex digits in either case, optionally split by colons, dashes or spaces as UIDs are often
// copied from reader tools. Absent for any other character or an odd number of digits.
[[nodiscard]] std::optional<Bytes> fromHex(std::string_view text);
