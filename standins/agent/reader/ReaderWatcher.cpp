#include "ReaderWatcher.h"

#include <QThread>

ReaderWatcher::ReaderWatcher(std::chrono::milliseconds retryInterval, QObject* parent)
    : QObject(parent) {
    // The callbacks run on the loop's thread; emitting there queues the signals to this
    // object's receivers on their own thread.
    m_loop = std::make_unique<PcscLoop>(
        PcscLoop::Callbacks{
            [this](const QStringList& readers) { Q_EMIT readersChanged(readers); },
            [this](const QString& reader, const QString& uid) { Q_EMIT cardRead(reader, uid); },
            [this](const QString& reader) { Q_EMIT cardUnreadable(reader); },
        },
        retryInterval);
}

ReaderWatcher::~ReaderWatcher() {
    if (!stop(std::chrono::seconds(5)) && m_thread) {
        // A PC/SC call that never returns: leaving the thread behind beats hanging forever, and
        // destroying a running QThread would abort the process.
        m_thread->setParent(nullptr);
        m_thread = nullptr;
        (void)m_loop.release();
    }
}

void ReaderWatcher::start() {
    if (m_thread)
        return;
    m_thread = QThread::create([loop = m_loop.get()] { loop->run(); });
    m_thread->setObjectName(QStringLiteral("PC/SC reader loop"));
    m_thread->setParent(this);
    m_thread->start();
}

bool ReaderWatcher::stop(std::chrono::milliseconds timeout) {
    if (!m_thread)
        return true;
    m_loop->stop();
    if (!m_thread->wait(QDeadlineTimer(timeout)))
        return false;
    delete m_thread;
    m_thread = nullptr;
    return true;
}
