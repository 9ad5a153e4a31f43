#pragma once

#include "reader/ReaderWatcher.h"
#include "service/CheckIn.h"
#include "service/TapFolderWatch.h"
#include "service/TapInbox.h"
#include "status/BridgeStatus.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

// The running bridge: follows the readers, turns each badge tap into a check-in with the
// (simulated) service, and keeps status.json current: on a fixed period, and at once after every
// tap and every change of readers. A dropped tap is taken as soon as its file is complete; the
// folder is polled only while it cannot be watched (it does not exist yet, or inotify failed).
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
    void pollTaps();
    void tap(const QString& uid, const QString& source);
    void record(const TapOutcome& outcome, const QString& source);
    void setReaders(const QStringList& readers);

    ReaderWatcher m_readerWatcher;
    TapInbox m_inbox;
    TapFolderWatch m_tapWatch;
    QTimer m_statusTimer;
    QTimer m_tapTimer;
    QStringList m_readers;
    std::optional<LastScan> m_lastScan;
};
