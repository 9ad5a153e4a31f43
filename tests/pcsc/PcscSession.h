#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <winscard.h>

// Tests here need the private pcscd that scripts/pcscd.sh starts. It is one per machine and runs
// as root, so no test starts it: the caller does, and says so with KIVU_PCSCD_RUNNING=1. The
// reason to skip when it has not, or nothing.
[[nodiscard]] std::optional<QString> privatePcscdMissing();

// vpcd's two readers and their ports. Readers are matched loosely by name, as the bridge does:
// a real desk reader of this model is named a little differently under another driver.
inline constexpr quint16 firstReaderPort = 35963;  // "… 00 00"
inline constexpr quint16 secondReaderPort = 35964; // "… 00 01"
[[nodiscard]] bool isVirtualReader(const QString& name, const QString& slot = QStringLiteral("00 00"));

// A PC/SC client context on the machine's pcscd, as small as the tests need.
class PcscSession {
public:
    PcscSession();
    ~PcscSession();
    PcscSession(const PcscSession&) = delete;
    PcscSession& operator=(const PcscSession&) = delete;

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] LONG error() const { return m_error; }

    [[nodiscard]] QStringList readers();

    // The virtual reader with this slot, looked for until timeoutMs has passed.
    [[nodiscard]] std::optional<QString> waitForVirtualReader(const QString& slot, int timeoutMs);

    struct CardState {
        bool present = false;
        QByteArray atr;
    };
    // Waits until a card is (or is not) on the reader, at most timeoutMs; absent on timeout or
    // error. Waiting is pcscd's own: each call blocks until the reader changes.
    [[nodiscard]] std::optional<CardState> waitForCard(const QString& reader, bool present, int timeoutMs);

    // Connects to the card on the reader, sends one APDU and returns the answer.
    [[nodiscard]] std::optional<QByteArray> transmit(const QString& reader, const QByteArray& apdu);

private:
    SCARDCONTEXT m_context = 0;
    bool m_valid = false;
    LONG m_error = SCARD_S_SUCCESS;
};

// A PC/SC result code as pcsc-lite writes it, for failure messages.
[[nodiscard]] QString pcscError(LONG code);
