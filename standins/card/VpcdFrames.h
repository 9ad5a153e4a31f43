#pragma once

#include "Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// vpcd's wire format between the virtual reader (in pcscd) and a card: every message is a
// two-byte big-endian length, then that many bytes. One byte is a control code from the reader;
// more is a command APDU from the reader, or the card's answer.
namespace Vpcd {

inline constexpr std::uint8_t powerOff = 0;
inline constexpr std::uint8_t powerOn = 1;
inline constexpr std::uint8_t reset = 2;
inline constexpr std::uint8_t atrRequest = 4;

inline constexpr std::size_t largestPayload = 0xFFFF;

// One message ready to send; payload must not be longer than largestPayload.
[[nodiscard]] Bytes frame(std::span<const std::uint8_t> payload);

// Cuts the byte stream from the reader into messages, however TCP splits or joins them.
class FrameReader {
public:
    void append(std::span<const std::uint8_t> bytes);

    // The next whole message, if one has arrived.
    [[nodiscard]] std::optional<Bytes> next();

    [[nodiscard]] std::size_t pending() const { return m_pending.size(); }

private:
    Bytes m_pending;
};

} // namespace Vpcd
