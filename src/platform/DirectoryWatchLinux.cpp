#include "DirectoryWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

struct DirectoryWatch::System {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;
    QSocketNotifier* notifier = nullptr;

    ~System() {
        if (fd >= 0)
            ::close(fd);
    }

    // What the events read now say: the entries named, and whether the folder itself (or an
    // unknown part of it) changed.
    void read(const int watched, QStringList& names, bool& folderItself) const {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                at += static_cast<ssize_t>(sizeof event + event.len);
                if (event.mask & IN_Q_OVERFLOW) {
                    folderItself = true; // events were lost: which entries changed is not known
                } else if (event.wd != watched || watched < 0) {
                    continue; // left over from a folder watched before
                } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    folderItself = true;
                } else if (event.len > 0) {
                    const QString entry = QFile::decodeName(QByteArray(name, qstrnlen(name, event.len)));
                    if (!names.contains(entry))
                        names.append(entry);
                }
            }
        }
    }
};

DirectoryWatch::DirectoryWatch(QObject* parent)
    : QObject(parent)
    , m_system(std::make_unique<System>()) {
    if (m_system->fd < 0)
        return;
    m_system->notifier = new QSocketNotifier(m_system->fd, QSocketNotifier::Read, this);
    connect(m_system->notifier, &QSocketNotifier::activated, this, [this] {
        QStringList names;
        bool folderItself = false;
        m_system->read(m_system->watch, names, folderItself);
        if (folderItself) {
            // The watch would follow the folder wherever it went; what is watched is a path.
            clear();
            Q_EMIT changed({});
        } else if (!names.isEmpty()) {
            Q_EMIT changed(names);
        }
    });
}

DirectoryWatch::~DirectoryWatch() = default;

bool DirectoryWatch::watch(const QString& folder, Interest interest) {
    clear();
    if (m_system->fd < 0)
        return false;
    // Not the steps of a writer on its way (a file made under another name, written, closed):
    // only the name it ends under, once it is there.
    const uint32_t entries = interest == Interest::entriesReplaced ? IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                                                                   : IN_CREATE | IN_MOVED_TO;
    m_system->watch = ::inotify_add_watch(m_system->fd, QFile::encodeName(folder).constData(),
                                          entries | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (m_system->watch < 0)
        return false;
    m_folder = folder;
    return true;
}

void DirectoryWatch::clear() {
    if (m_system->watch >= 0)
        ::inotify_rm_watch(m_system->fd, m_system->watch);
    m_system->watch = -1;
    m_folder.clear();
}
