/*
 * Converts bytes to hex text and back; decoding first gathers the digits as half-bytes, then joins
 * them in pairs.
 */
#include "Bytes.h"

namespace {

std::optional<std::uint8_t> digitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

} // namespace

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::optional<Bytes> fromHex(std::string_view text) {
    // Separators drop out before pairing, so they may stand anywhere: 0:4A1 gives 0, 4, A, 1 and
    // so the bytes 04 A1.
    std::vector<std::uint8_t> nibbles;
    for (const char c : text) {
        if (c == ':' || c == '-' || c == ' ')
            continue;
        const auto value = digitValue(c);
        if (!value)
            return std::nullopt;
        nibbles.push_back(*value);
    }
    // Text without digits passes this check and gives an empty but present result, which is why
    // parseCardOptions checks the length itself.
    if (nibbles.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < nibbles.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    return bytes;
}
