#pragma once

#include "CheckIn.h"
#include "ReaderWatcher.h"
#include "TapInbox.h"
#include "status/BridgeStatus.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

// The running bridge: follows the readers, turns each badge tap into a check-in with the
// (simulated) service, and keeps status.json current: on a fixed period, and at once after every
// tap and every change of readers.
class Bridge : public QObject {
    Q_OBJECT

public:
    explicit Bridge(QObject* parent = nullptr);

    void start();

    // Stops the reader loop; false when it did not end in time.
    [[nodiscard]] bool stop();

private:
    void writeStatus();
    void takeDroppedTaps();
    void tap(const QString& uid, const QString& source);
    void record(const TapOutcome& outcome, const QString& source);
    void setReaders(const QStringList& readers);

    ReaderWatcher m_readerWatcher;
    TapInbox m_inbox;
    QTimer m_statusTimer;
    QTimer m_tapTimer;
    QStringList m_readers;
    std::optional<LastScan> m_lastScan;
};
