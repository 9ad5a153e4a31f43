/*
 * Wraps the few PC/SC client calls the tests use, all on one context that lives as long as the
 * session. Each method leaves the result of its last deciding call in m_error, so a caller that
 * gets nothing back can ask error() for the reason. Both waits use a deadline and let
 * SCardGetStatusChange block in short slices, so that the deadline is looked at again between
 * them.
 */
#include "PcscSession.h"

#include <QDeadlineTimer>

#include <array>

std::optional<QString> privatePcscdMissing() {
    if (qgetenv("KIVU_PCSCD_RUNNING") == "1")
        return std::nullopt;
    return QStringLiteral("needs the private pcscd with its virtual readers: run `scripts/pcscd.sh start` as "
                          "root, then the tests with KIVU_PCSCD_RUNNING=1, then `scripts/pcscd.sh stop`");
}

bool isVirtualReader(const QString& name, const QString& slot) {
    // Both virtual readers carry the same model name, so only the slot at the end tells "00 00"
    // from "00 01".
    return name.contains(QLatin1String("ACR122U")) && name.endsWith(slot);
}

QString pcscError(LONG code) {
    // The cast keeps the code to 32 bits, so that it prints as eight digits:
    // SCARD_E_NO_READERS_AVAILABLE reads 0x8010002e.
    return QStringLiteral("0x%1 (%2)")
        .arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0'))
        .arg(QString::fromUtf8(pcsc_stringify_error(code)));
}

PcscSession::PcscSession() {
    m_error = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &m_context);
    m_valid = m_error == SCARD_S_SUCCESS;
}

PcscSession::~PcscSession() {
    if (m_valid)
        SCardReleaseContext(m_context);
}

QStringList PcscSession::readers() {
    DWORD size = 0;
    // Asked without a buffer, the call gives only the size needed; the second call fills the
    // buffer.
    m_error = SCardListReaders(m_context, nullptr, nullptr, &size);
    if (m_error != SCARD_S_SUCCESS)
        return {};
    QByteArray buffer(static_cast<qsizetype>(size), '\0');
    m_error = SCardListReaders(m_context, nullptr, buffer.data(), &size);
    if (m_error != SCARD_S_SUCCESS)
        return {};
    QStringList names;
    // The names come as one block, each ended by a null and the whole by one more, so the split
    // also yields empty pieces to drop.
    for (const QByteArray& name : buffer.split('\0')) {
        if (!name.isEmpty())
            names.append(QString::fromUtf8(name));
    }
    return names;
}

std::optional<QString> PcscSession::waitForVirtualReader(const QString& slot, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const QStringList names = readers();
        // No readers yet is what this method waits out; other errors end it at once.
        if (m_error != SCARD_S_SUCCESS && m_error != SCARD_E_NO_READERS_AVAILABLE)
            return std::nullopt;
        for (const QString& name : names) {
            if (isVirtualReader(name, slot))
                return name;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        // Readers come and go with pcscd's notice; wait for it rather than ask again at once.
        // pcsc-lite counts readers in the high word of this special reader's state.
        SCARD_READERSTATE pnp{};
        pnp.szReader = "\\\\?PnP?\\Notification";
        // Two known readers give 2 << 16 = 0x20000, and the call returns once the count differs.
        // Its result is not needed, since the list is read again in any case, at the latest after
        // 250 ms.
        pnp.dwCurrentState = static_cast<DWORD>(names.size()) << 16;
        SCardGetStatusChange(m_context, static_cast<DWORD>(std::min<qint64>(deadline.remainingTime(), 250)),
                             &pnp, 1);
    }
}

std::optional<PcscSession::CardState> PcscSession::waitForCard(const QString& reader, bool present,
                                                               int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray name = reader.toUtf8();
    SCARD_READERSTATE state{};
    // szReader only points into `name`, which therefore has to outlive the loop.
    state.szReader = name.constData();
    state.dwCurrentState = SCARD_STATE_UNAWARE; // the first call reports the state as it is
    while (true) {
        const auto wait = static_cast<DWORD>(std::clamp<qint64>(deadline.remainingTime(), 0, 1000));
        m_error = SCardGetStatusChange(m_context, state.dwCurrentState == SCARD_STATE_UNAWARE ? 0 : wait,
                                       &state, 1);
        if (m_error != SCARD_S_SUCCESS && m_error != SCARD_E_TIMEOUT)
            return std::nullopt;
        if (m_error == SCARD_S_SUCCESS) {
            const bool isPresent = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
            if (isPresent == present) {
                CardState found{isPresent, {}};
                if (isPresent)
                    found.atr =
                        QByteArray(reinterpret_cast<const char*>(state.rgbAtr),
                                   static_cast<qsizetype>(std::min<DWORD>(state.cbAtr, MAX_ATR_SIZE)));
                return found;
            }
            // The state just seen becomes the one to wait against. If it stayed at
            // SCARD_STATE_UNAWARE, each call would return at once and the loop would spin until
            // the deadline.
            state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
        }
        if (deadline.hasExpired())
            return std::nullopt;
    }
}

std::optional<QByteArray> PcscSession::transmit(const QString& reader, const QByteArray& apdu) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    m_error = SCardConnect(m_context, reader.toUtf8().constData(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (m_error != SCARD_S_SUCCESS)
        return std::nullopt;
    // The answer to a short APDU is at most 256 data bytes and two status bytes, 258 in all.
    std::array<unsigned char, 258> response{};
    DWORD length = response.size();
    m_error = SCardTransmit(card, protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1,
                            reinterpret_cast<const unsigned char*>(apdu.constData()),
                            static_cast<DWORD>(apdu.size()), nullptr, response.data(), &length);
    // Done before the result is looked at, so the handle is released on failure too, and m_error
    // keeps the result of the transmit. SCARD_LEAVE_CARD means the card is not reset.
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    if (m_error != SCARD_S_SUCCESS)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(response.data()),
                      static_cast<qsizetype>(std::min<DWORD>(length, response.size())));
}
