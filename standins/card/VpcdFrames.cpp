/*
 * Puts the length in front of outgoing payloads, and buffers received bytes until next() can take
 * whole messages from the front.
 */
#include "VpcdFrames.h"

#include <cassert>

namespace Vpcd {

Bytes frame(std::span<const std::uint8_t> payload) {
    assert(payload.size() <= largestPayload);
    Bytes message;
    message.reserve(payload.size() + 2);
    message.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    message.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> FrameReader::next() {
    if (m_pending.size() < 2)
        return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(m_pending[0]) << 8 | m_pending[1];
    // Length bytes 01 04 mean 260, so 262 bytes must be here; until then nothing is consumed.
    if (m_pending.size() < 2 + size)
        return std::nullopt;
    const auto begin = m_pending.begin() + 2;
    const auto end = begin + static_cast<std::ptrdiff_t>(size);
    Bytes message(begin, end);
    // Erased only after the copy, since this invalidates both iterators; a following message's
    // bytes move to the front.
    m_pending.erase(m_pending.begin(), end);
    return message;
}

} // namespace Vpcd
