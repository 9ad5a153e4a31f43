#include "ContactlessCard.h"

#include "VpcdFrames.h"

namespace {

const Bytes uidSuccessTrailer{0x90, 0x00};
const Bytes functionNotSupported{0x6A, 0x81};
const Bytes instructionNotSupported{0x6D, 0x00};

// Class FF is the reader's own commands; CA is its "get data".
constexpr std::uint8_t readerClass = 0xFF;
constexpr std::uint8_t getData = 0xCA;

} // namespace

Bytes storageCardAtr(std::uint16_t cardName) {
    // TS direct convention; T0: TD1 follows, 15 historical bytes; TD1: T=0, TD2 follows; TD2: T=1.
    Bytes atr{0x3B, 0x8F, 0x80, 0x01};
    // Historical bytes: category 80 (compact-TLV follows), then tag 4F with 12 bytes: the PC/SC
    // registered application provider A0 00 00 03 06, the standard 03 (ISO 14443-3 type A), the
    // card name, and four reserved zero bytes.
    const Bytes historical{0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03};
    atr.insert(atr.end(), historical.begin(), historical.end());
    atr.push_back(static_cast<std::uint8_t>(cardName >> 8));
    atr.push_back(static_cast<std::uint8_t>(cardName & 0xFF));
    atr.insert(atr.end(), 4, 0x00);
    // TCK makes the XOR of every byte from T0 on zero; readers check it because T=1 is offered.
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < atr.size(); ++i)
        check ^= atr[i];
    atr.push_back(check);
    return atr;
}

std::uint16_t cardNameForUid(std::size_t uidSize) {
    return uidSize == 7 ? 0x0003 : 0x0001;
}

ContactlessCard::ContactlessCard(Bytes uid)
    : m_uid(std::move(uid))
    , m_atr(storageCardAtr(cardNameForUid(m_uid.size()))) {}

ContactlessCard::Reply ContactlessCard::respond(std::span<const std::uint8_t> message) {
    if (message.empty())
        return {std::nullopt, "ignored an empty message"};
    if (message.size() > 1)
        return answerApdu(message);
    // vpcd expects no answer to power and reset, and the ATR for its request; it asks for the
    // ATR each time it polls whether the card is still there, so that one goes unnoted.
    switch (message[0]) {
    case Vpcd::powerOff:
        m_powered = false;
        return {std::nullopt, "powered off"};
    case Vpcd::powerOn:
        m_powered = true;
        return {std::nullopt, "powered on"};
    case Vpcd::reset:
        m_powered = true;
        return {std::nullopt, "reset"};
    case Vpcd::atrRequest:
        return {m_atr, {}};
    default:
        return {std::nullopt, "ignored control code " + std::to_string(message[0])};
    }
}

ContactlessCard::Reply ContactlessCard::answerApdu(std::span<const std::uint8_t> apdu) const {
    const auto refuse = [&apdu](const Bytes& status) {
        return Reply{status, "refused " + toHex(apdu) + " with " + toHex(status)};
    };
    if (apdu.size() < 4 || apdu[0] != readerClass || apdu[1] != getData)
        return refuse(instructionNotSupported);
    // P1 01 asks for the historical bytes of the ATS, which a type A storage card does not have;
    // any other P1 P2 is no "get data" this reader knows.
    if (apdu[2] != 0x00 || apdu[3] != 0x00 || apdu.size() > 5)
        return refuse(functionNotSupported);
    // Le 00 (or none) means "the whole UID"; a different length is answered with 6C and the
    // right one, so that a client can ask again.
    if (apdu.size() == 5 && apdu[4] != 0x00 && apdu[4] != m_uid.size())
        return Reply{Bytes{0x6C, static_cast<std::uint8_t>(m_uid.size())},
                     "asked for the UID with Le " + std::to_string(apdu[4])};
    Bytes answer = m_uid;
    answer.insert(answer.end(), uidSuccessTrailer.begin(), uidSuccessTrailer.end());
    return {answer, "uid read"};
}
