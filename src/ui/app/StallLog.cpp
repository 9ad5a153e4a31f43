/*
 * Measures how late the event loop runs a repeating timer and logs the worst lateness about once a
 * second; if the file does not open, the timer never starts.
 */
#include "StallLog.h"

#include <QDateTime>

#include <algorithm>

namespace {
constexpr int intervalMs = 20;
}

StallLog::StallLog(const QString& path, QObject* parent)
    : QObject(parent)
    , m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallLog::tick);
    m_since.start();
    m_expected = intervalMs;
    m_timer.start();
}

StallLog* StallLog::fromEnvironment(QObject* parent) {
    const QString path = qEnvironmentVariable("KIVU_STALL_LOG");
    return path.isEmpty() ? nullptr : new StallLog(path, parent);
}

void StallLog::tick() {
    const qint64 now = m_since.elapsed();
    m_longest = std::max(m_longest, static_cast<double>(now - m_expected));
    // Counted from now, so a stall is charged once: a tick due at 20 that runs at 70 records 50
    // and makes the next one due at 90.
    m_expected = now + intervalMs;
    if (now - m_reported < 1000)
        return;
    m_reported = now;
    m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\t' +
                 QByteArray::number(m_longest, 'f', 1) + '\n');
    m_file.flush();
    m_longest = 0;
}
