/*
 * Connects card reads and dropped tap files to check-ins and publishes the result as a status
 * file. Both sources end in record, which stores the last scan, logs it and writes the status;
 * reader changes and the status timer also lead to writeStatus. Dropped files are noticed by a
 * folder watch, with a poll timer filling in where the watch can't help.
 */
#include "Bridge.h"

#include "Log.h"
#include "StatusSnapshot.h"
#include "StatusWriter.h"
#include "files/SupportFiles.h"
#include "files/Tunables.h"
#include "service/ServiceFiles.h"

#include <QCoreApplication>
#include <QDateTime>

Bridge::Bridge(QObject* parent)
    : QObject(parent)
    , m_readerWatcher(Tunables::pcscRetryInterval()) {
    m_statusTimer.setInterval(Tunables::statusInterval());
    m_tapTimer.setInterval(Tunables::tapPollInterval());
    connect(&m_statusTimer, &QTimer::timeout, this, &Bridge::writeStatus);
    connect(&m_tapTimer, &QTimer::timeout, this, &Bridge::pollTaps);
    connect(&m_tapWatch, &TapFolderWatch::changed, this, &Bridge::takeDroppedTaps);
    // Without a watch no more events come, so polling resumes, and each poll tries to watch the
    // folder again.
    connect(&m_tapWatch, &TapFolderWatch::lost, &m_tapTimer, qOverload<>(&QTimer::start));
    connect(&m_readerWatcher, &ReaderWatcher::readersChanged, this, &Bridge::setReaders);
    connect(&m_readerWatcher, &ReaderWatcher::cardRead, this,
            [this](const QString& reader, const QString& uid) { tap(uid, reader); });
    connect(&m_readerWatcher, &ReaderWatcher::cardUnreadable, this,
            [this](const QString& reader) { record(CheckIn::unreadable(), reader); });
}

void Bridge::start() {
    // The last tap survives a restart, so the window keeps showing it.
    if (const auto previous = StatusWriter::previous())
        m_lastScan = previous->last_scan;
    // Comes after the previous scan is loaded; written earlier, the status would go out without
    // it.
    writeStatus();
    m_statusTimer.start();
    pollTaps();
    m_readerWatcher.start();
}

// The watch is disconnected before the tap timer stops, because its signals could start that timer
// again. Only then does it wait, for up to five seconds, for the reader loop.
bool Bridge::stop() {
    m_statusTimer.stop();
    m_tapWatch.disconnect();
    m_tapTimer.stop();
    return m_readerWatcher.stop(std::chrono::seconds(5));
}

// Builds the whole status afresh from the current members, so callers must update those first. A
// failed write is not retried here; the next tick, tap or reader change writes again.
void Bridge::writeStatus() {
    StatusSnapshot::Inputs inputs;
    inputs.pid = QCoreApplication::applicationPid();
    inputs.moment = QDateTime::currentDateTimeUtc();
    inputs.situation = Situation::current();
    inputs.readers = m_readers;
    inputs.lastScan = m_lastScan;
    (void)StatusWriter::write(StatusSnapshot::build(inputs));
}

// Watches first and reads the folder afterwards, so a file that lands in between is still picked
// up.
void Bridge::pollTaps() {
    if (!m_tapWatch.isWatching())
        static_cast<void>(m_tapWatch.watch(SupportFiles::tapsDirectory()));
    takeDroppedTaps();
}

// With a working watch and nothing waiting, the timer stops; one file still empty keeps it going.
// A timer already running is not started again, since that would restart its interval and frequent
// events could keep putting off the poll.
void Bridge::takeDroppedTaps() {
    for (const TapInbox::Tap& dropped : m_inbox.take()) {
        const QString source = QStringLiteral("dropped tap ") + dropped.fileName;
        if (dropped.uid)
            tap(*dropped.uid, source);
        else
            record(CheckIn::unreadable(), source);
    }
    // The poll goes on only for what no event will announce: a folder that cannot be watched, or
    // an empty file that its writer may yet fill or leave empty.
    if (m_tapWatch.isWatching() && !m_inbox.hasWaiting())
        m_tapTimer.stop();
    else if (!m_tapTimer.isActive())
        m_tapTimer.start();
}

// The situation is read once, so the holder lookup and the outcome agree on it. Without the
// service there is no lookup and the holder stays empty.
void Bridge::tap(const QString& uid, const QString& source) {
    const Situation situation = Situation::current();
    const auto holder = situation.usesService() ? ServiceFiles::badgeHolder(uid) : std::nullopt;
    record(CheckIn::outcome(uid, holder, situation, QDateTime::currentDateTimeUtc()), source);
}

void Bridge::record(const TapOutcome& outcome, const QString& source) {
    m_lastScan = LastScan{StatusSnapshot::secondsSinceEpoch(QDateTime::currentDateTimeUtc()), outcome.ok,
                          outcome.message};
    Log::info(QStringLiteral("Tap (%1): %2").arg(source, outcome.message));
    writeStatus();
}

// The comparison includes order, so the same readers listed differently count as a change. An
// identical list is neither logged nor written.
void Bridge::setReaders(const QStringList& readers) {
    if (readers == m_readers)
        return;
    m_readers = readers;
    Log::info(readers.isEmpty() ? QStringLiteral("No reader connected.")
                                : QStringLiteral("Readers: ") + readers.join(QStringLiteral(", ")));
    writeStatus();
}
