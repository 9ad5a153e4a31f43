/*
 * Holds one inotify descriptor for one folder and turns its events into two signals. A socket
 * notifier calls the reader when events are queued; the reader empties the queue, announces the
 * change and, if the folder itself went, stops watching. The descriptor and the notifier are set
 * up and torn down together.
 */
#include "TapFolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

TapFolderWatch::TapFolderWatch(QObject* parent)
    : QObject(parent) {}

TapFolderWatch::~TapFolderWatch() {
    close();
}

bool TapFolderWatch::watch(const QString& folder) {
    // Drops any earlier watch, so calling this again neither leaks a descriptor nor leaves two
    // notifiers.
    close();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    constexpr uint32_t events =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), events) < 0) {
        close();
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TapFolderWatch::readEvents);
    return true;
}

void TapFolderWatch::readEvents() {
    bool gone = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an emptied queue ends the loop with an error instead
        // of a wait.
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer + offset, sizeof event);
            // An overflow lost some events; the listing that changed() causes finds their files.
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                gone = true;
            // Events vary in size: a 16-byte header, then len bytes of padded name. With len 16
            // the next one starts 32 bytes on.
            offset += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    Q_EMIT changed();
    if (gone) {
        close();
        Q_EMIT lost();
    }
}

void TapFolderWatch::close() {
    if (m_notifier) {
        // Disabled before the descriptor closes, so it never polls a closed number. Deletion is
        // deferred because readEvents() may be running from this notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
