/*
 * Watches the PC/SC readers and reports each card that arrives. Each round of run() makes sure
 * there is a context, lists the readers, matches them to the slots kept from earlier rounds, and
 * waits for a change that handleEvent() then judges. A lost service sends the loop back to a fresh
 * context after a pause. Slots and published names belong to the loop's thread alone; the context
 * and the stop flag are shared with stop() under m_mutex.
 */
#include "PcscLoop.h"

#include "CardUid.h"
#include "bridge/Log.h"

#include <array>

namespace {

// How long one wait for a change lasts; a stop() interrupts it sooner.
constexpr DWORD waitTimeoutMs = 1000;

// The special reader name that makes a wait end when readers come or go.
constexpr char pnpNotification[] = "\\\\?PnP?\\Notification";

// LONG can be wider than 32 bits, and a negative code would then print with extra leading digits;
// the cast keeps the usual eight, as in 0x8010000a.
QString hex(LONG code) {
    return QStringLiteral("0x%1").arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0'));
}

} // namespace

PcscLoop::PcscLoop(Callbacks callbacks, std::chrono::milliseconds retryInterval)
    : m_callbacks(std::move(callbacks))
    , m_retryInterval(retryInterval) {}

bool PcscLoop::stopping() {
    const std::lock_guard lock(m_mutex);
    return m_stopping;
}

// The cancel happens under the lock, so releaseContext() can't free the context in between. A
// cancel that comes while no wait is running may have no effect; the loop then sees m_stopping at
// its next check, after one waitTimeoutMs at the latest if a wait has just begun.
void PcscLoop::stop() {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    if (m_context)
        SCardCancel(*m_context);
    m_wake.notify_all();
}

bool PcscLoop::establishContext() {
    const std::lock_guard lock(m_mutex);
    if (m_context)
        return true;
    // Checked under the same lock that stop() takes, so no new context is opened once a stop was
    // asked for.
    if (m_stopping)
        return false;
    SCARDCONTEXT context = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS)
        return false; // typically SCARD_E_NO_SERVICE: pcscd is not running (yet)
    m_context = context;
    return true;
}

void PcscLoop::releaseContext() {
    const std::lock_guard lock(m_mutex);
    if (!m_context)
        return;
    // Released and reset in one locked step, so stop() never cancels a handle that is no longer
    // valid.
    SCardReleaseContext(*m_context);
    m_context.reset();
}

void PcscLoop::waitBeforeRetry() {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before sleeping, so a stop() that came first ends the pause at once,
    // and a spurious wake-up doesn't cut it short.
    m_wake.wait_for(lock, m_retryInterval, [this] { return m_stopping; });
}

void PcscLoop::publishReaders(const QStringList& readers) {
    // m_published starts out absent, which differs from an empty list, so "no readers" is reported
    // once at the start too.
    if (m_published == readers)
        return;
    m_published = readers;
    m_callbacks.readersChanged(readers);
}

std::optional<QList<QByteArray>> PcscLoop::listReaders(SCARDCONTEXT context) {
    // A reader that arrives between asking for the size and fetching the names makes the buffer
    // too small; ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The first call, without a buffer, only asks for the size. No readers is a normal answer
        // and gives an empty list; an absent result makes run() drop the context.
        DWORD size = 0;
        LONG result = SCardListReaders(context, nullptr, nullptr, &size);
        if (result == SCARD_E_NO_READERS_AVAILABLE)
            return QList<QByteArray>{};
        if (result != SCARD_S_SUCCESS)
            return std::nullopt;
        QByteArray buffer(static_cast<qsizetype>(size), '\0');
        result = SCardListReaders(context, nullptr, buffer.data(), &size);
        if (result == SCARD_E_INSUFFICIENT_BUFFER)
            continue;
        if (result == SCARD_E_NO_READERS_AVAILABLE)
            return QList<QByteArray>{};
        if (result != SCARD_S_SUCCESS)
            return std::nullopt;
        // A multi-string: names ended by NUL, the list ended by an empty name.
        QList<QByteArray> names;
        // The bytes "A", NUL, "B", NUL, NUL split into "A", "B" and empty pieces, which are
        // dropped. The second call may have lowered size, so only that part of the buffer is read.
        for (const QByteArray& name : buffer.first(std::min<qsizetype>(buffer.size(), size)).split('\0')) {
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    }
    // The names kept changing through every attempt. Returning the known readers keeps their slots
    // and the context; the next round asks again.
    QList<QByteArray> unchanged;
    for (const Slot& slot : m_slots)
        unchanged.append(slot.name);
    return unchanged;
}

void PcscLoop::adoptReaders(const QList<QByteArray>& names) {
    QList<Slot> slots;
    for (const QByteArray& name : names) {
        // A known reader keeps its slot, and with it the memory of the card on it. A new one, or
        // one that was unplugged for a round, starts unseen, so a card already on it is no tap.
        Slot slot{name};
        for (const Slot& old : m_slots) {
            if (old.name == name)
                slot = old;
        }
        slots.append(slot);
    }
    m_slots = slots;
    QStringList readers;
    for (const Slot& slot : m_slots)
        readers.append(QString::fromUtf8(slot.name));
    publishReaders(readers);
}

std::optional<QString> PcscLoop::readUid(SCARDCONTEXT context, const QByteArray& reader) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    // Shared access leaves other programs able to use the card, and either protocol will do; the
    // one chosen picks the matching header for the transmit below.
    LONG result = SCardConnect(context, reader.constData(), SCARD_SHARE_SHARED,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (result != SCARD_S_SUCCESS) {
        Log::error(QStringLiteral("Can't connect to the card on %1: %2")
                       .arg(QString::fromUtf8(reader), hex(result)));
        return std::nullopt;
    }
    // Room for 256 bytes of data and the two status bytes.
    std::array<unsigned char, 258> response{};
    DWORD length = response.size();
    result = SCardTransmit(card, protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1,
                           CardUid::getUidCommand, sizeof CardUid::getUidCommand, nullptr, response.data(),
                           &length);
    // Disconnects before the result is checked, so a failed transmit doesn't leave the handle
    // open. The card is left as it is, without a reset.
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    if (result != SCARD_S_SUCCESS) {
        Log::error(
            QStringLiteral("Can't read the card on %1: %2").arg(QString::fromUtf8(reader), hex(result)));
        return std::nullopt;
    }
    const QByteArray answer(reinterpret_cast<const char*>(response.data()),
                            static_cast<qsizetype>(std::min<DWORD>(length, response.size())));
    return CardUid::fromResponse(answer);
}

void PcscLoop::handleEvent(Slot& slot, DWORD eventState, SCARDCONTEXT context) {
    // The state is kept for the next wait, without the changed flag. From 0x00050022 it keeps
    // 0x00050020: a card is present (0x20) and the count in the upper half is 5.
    slot.currentState = eventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    const bool present = (eventState & SCARD_STATE_PRESENT) != 0;
    const DWORD count = eventState >> 16;
    // A new presence: the card arrived, or left and came back between two looks.
    const bool arrived = slot.seen && present && (!slot.cardPresent || count != slot.eventCount);
    // Updated before the card is read, so a failed read isn't repeated while the card stays. If
    // the count goes from 5 to 7 with a card present both times, the card was away in between, and
    // that is a new tap.
    slot.seen = true;
    slot.cardPresent = present;
    slot.eventCount = count;
    if (!arrived)
        return;
    const QString reader = QString::fromUtf8(slot.name);
    if (const auto uid = readUid(context, slot.name))
        m_callbacks.cardRead(reader, *uid);
    else
        m_callbacks.cardUnreadable(reader);
}

void PcscLoop::run() {
    while (!stopping()) {
        // Also false once stop() was called; the pause then ends at once and the loop condition
        // finishes the run.
        if (!establishContext()) {
            publishReaders({});
            waitBeforeRetry();
            continue;
        }
        const SCARDCONTEXT context = *m_context; // only this thread changes it
        const auto names = listReaders(context);
        if (!names) {
            releaseContext();
            publishReaders({});
            waitBeforeRetry();
            continue;
        }
        adoptReaders(*names);

        QList<SCARD_READERSTATE> states;
        // szReader points into the slot's own name, so m_slots must not change until the wait has
        // returned. A new slot's state is SCARD_STATE_UNAWARE, which makes the wait return at once
        // with the reader's present state.
        for (const Slot& slot : m_slots) {
            SCARD_READERSTATE state{};
            state.szReader = slot.name.constData();
            state.dwCurrentState = slot.currentState;
            states.append(state);
        }
        // Added last, so that the indexes before it match those of m_slots. It also gives the wait
        // something to watch when there are no readers.
        SCARD_READERSTATE pnp{};
        pnp.szReader = pnpNotification;
        pnp.dwCurrentState = m_pnpState;
        states.append(pnp);

        const LONG result =
            SCardGetStatusChange(context, waitTimeoutMs, states.data(), static_cast<DWORD>(states.size()));
        // Nothing to handle: go round again, which checks for a stop and lists the readers afresh.
        if (result == SCARD_E_TIMEOUT || result == SCARD_E_CANCELLED)
            continue;
        if (result == SCARD_E_UNKNOWN_READER || result == SCARD_E_READER_UNAVAILABLE)
            continue; // a reader left between listing and waiting; list again
        if (result != SCARD_S_SUCCESS) {
            // SCARD_E_NO_SERVICE, SCARD_E_SERVICE_STOPPED, SCARD_F_COMM_ERROR and the like: the
            // service went away. A fresh context is the only way back.
            Log::error(
                QStringLiteral("The smart-card service stopped answering (%1); retrying.").arg(hex(result)));
            releaseContext();
            // The readers count as unseen when the service is back, so a card that lay there all
            // along isn't reported as a tap.
            m_slots.clear();
            m_pnpState = SCARD_STATE_UNAWARE;
            publishReaders({});
            waitBeforeRetry();
            continue;
        }
        // Remembered so that the next wait ends only for a later change in the set of readers.
        m_pnpState = states.back().dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
        // The wait can end because of one reader or the notification entry alone, so slots without
        // the changed flag are passed over.
        for (qsizetype i = 0; i < m_slots.size(); ++i) {
            if (states[i].dwEventState & SCARD_STATE_CHANGED)
                handleEvent(m_slots[i], states[i].dwEventState, context);
        }
    }
    releaseContext();
}
