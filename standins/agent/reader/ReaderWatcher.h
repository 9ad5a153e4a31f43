#pragma once

#include "PcscLoop.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class QThread;

// Runs the PC/SC loop on a thread of its own, so that its blocking calls never hold up the event
// loop, and hands what it finds to the thread that created the watcher through queued signals.
class ReaderWatcher : public QObject {
    Q_OBJECT

public:
    explicit ReaderWatcher(std::chrono::milliseconds retryInterval, QObject* parent = nullptr);
    ~ReaderWatcher() override;

    void start();

    // Asks the loop to end and waits for it, at most timeout. False when it did not end in time.
    [[nodiscard]] bool stop(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void readersChanged(const QStringList& readers);
    void cardRead(const QString& reader, const QString& uid);
    void cardUnreadable(const QString& reader);

private:
    std::unique_ptr<PcscLoop> m_loop;
    QThread* m_thread = nullptr;
};
