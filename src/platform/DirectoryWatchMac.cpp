/*
 * Watches at most one folder through Qt and emits changed without names, whichever Interest was
 * asked for.
 */
#include "DirectoryWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

// The system's own folder events, through Qt: they do not name the entries.
struct DirectoryWatch::System {
    QFileSystemWatcher watcher;
};

DirectoryWatch::DirectoryWatch(QObject* parent)
    : QObject(parent)
    , m_system(std::make_unique<System>()) {
    connect(&m_system->watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A folder removed or renamed away is no longer at this path. The watch is dropped before
        // the signal, so a receiver can call watch again from its slot.
        if (!QFileInfo(m_folder).isDir())
            clear();
        Q_EMIT changed({});
    });
}

DirectoryWatch::~DirectoryWatch() = default;

bool DirectoryWatch::watch(const QString& folder, Interest) {
    clear();
    if (!m_system->watcher.addPath(folder))
        return false;
    m_folder = folder;
    return true;
}

void DirectoryWatch::clear() {
    if (const QStringList folders = m_system->watcher.directories(); !folders.isEmpty())
        m_system->watcher.removePaths(folders);
    m_folder.clear();
}
