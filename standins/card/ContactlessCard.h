#pragma once

#include "Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// An ISO 14443 type A badge as a contactless reader presents it through PC/SC: the reader makes
// up an ATR for such storage cards from a fixed pattern, and answers the pseudo-APDU
// FF CA 00 00 00 ("get data: UID") on the card's behalf. This class plays both the badge and that
// part of the reader, which is all a bridge needs to recognise a tap.
class ContactlessCard {
public:
    explicit ContactlessCard(Bytes uid);

    [[nodiscard]] const Bytes& uid() const { return m_uid; }
    [[nodiscard]] const Bytes& atr() const { return m_atr; }
    [[nodiscard]] bool powered() const { return m_powered; }

    struct Reply {
        std::optional<Bytes> answer; // what goes back to the reader; nothing for most control codes
        std::string note;            // one line for whoever watches the card; empty when routine
    };

    // One message from the reader: a one-byte control code, or a command APDU.
    [[nodiscard]] Reply respond(std::span<const std::uint8_t> message);

private:
    [[nodiscard]] Reply answerApdu(std::span<const std::uint8_t> apdu) const;

    Bytes m_uid;
    Bytes m_atr;
    bool m_powered = false;
};

// The ATR a PC/SC contactless reader reports for an ISO 14443-3 type A storage card with the given
// two-byte card name: 3B 8F 80 01, then 15 historical bytes (80 4F 0C, the PC/SC registered
// application identifier A0 00 00 03 06, the standard 03, the card name, four zero bytes), then the
// check byte.
[[nodiscard]] Bytes storageCardAtr(std::uint16_t cardName);

// The card name the ATR carries for a badge with a UID of this many bytes: 00 01 (a 1K storage
// badge) for four bytes, 00 03 (an ultra-light badge) for seven.
[[nodiscard]] std::uint16_t cardNameForUid(std::size_t uidSize);
