#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <winscard.h>

// The reader side of the bridge, on the PC/SC service (pcscd). It blocks in PC/SC calls, so it
// runs on a thread of its own; everything it finds goes out through the callbacks on that thread.
//
// It keeps going whatever the service does: while pcscd is not running, or after it stopped or
// failed, it drops its context and tries again after a pause, reporting no readers meanwhile.
// Each card presence is one tap: the UID is read once when a card arrives and not again until
// the card has left. A card that already lies on a reader when the reader is first seen is not a
// tap, so a badge forgotten on the reader is not checked in again on every restart.
class PcscLoop {
public:
    struct Callbacks {
        std::function<void(const QStringList& readers)> readersChanged;
        std::function<void(const QString& reader, const QString& uid)> cardRead;
        std::function<void(const QString& reader)> cardUnreadable;
    };

    PcscLoop(Callbacks callbacks, std::chrono::milliseconds retryInterval);

    // Runs until stop(); call on the loop's own thread.
    void run();

    // From any thread: makes run() return soon, interrupting a wait for readers or cards.
    void stop();

private:
    struct Slot {
        QByteArray name;
        DWORD currentState = SCARD_STATE_UNAWARE;
        bool seen = false;
        bool cardPresent = false;
        DWORD eventCount = 0; // pcscd counts a reader's card insertions and removals
    };

    [[nodiscard]] bool stopping();
    [[nodiscard]] bool establishContext();
    void releaseContext();
    void waitBeforeRetry();
    [[nodiscard]] std::optional<QList<QByteArray>> listReaders(SCARDCONTEXT context);
    void adoptReaders(const QList<QByteArray>& names);
    void handleEvent(Slot& slot, DWORD eventState, SCARDCONTEXT context);
    [[nodiscard]] std::optional<QString> readUid(SCARDCONTEXT context, const QByteArray& reader);
    void publishReaders(const QStringList& readers);

    Callbacks m_callbacks;
    std::chrono::milliseconds m_retryInterval;

    std::mutex m_mutex; // guards the three members below: stop() touches them from another thread
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::optional<SCARDCONTEXT> m_context;

    QList<Slot> m_slots;
    DWORD m_pnpState = SCARD_STATE_UNAWARE;
    std::optional<QStringList> m_published;
};
