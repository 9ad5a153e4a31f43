#include "SupportFolderWatch.h"

#include <QDir>
#include <QFileInfo>

SupportFolderWatch::SupportFolderWatch(QString folder, std::function<void()> changed)
    : m_folder(QDir::cleanPath(folder))
    , m_changed(std::move(changed)) {
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SupportFolderWatch::directoryChanged);
    follow();
}

QString SupportFolderWatch::watched() const {
    const QStringList folders = m_watcher.directories();
    return folders.isEmpty() ? QString() : folders.first();
}

void SupportFolderWatch::follow() {
    // Again until it holds still: a level created between the look and the watch would otherwise
    // go unseen, and with it every later change below.
    for (;;) {
        QString target = m_folder;
        while (!QFileInfo(target).isDir()) {
            const QString parent = QFileInfo(target).path();
            if (parent == target)
                break;
            target = parent;
        }
        if (watched() == target)
            return;
        if (const QStringList folders = m_watcher.directories(); !folders.isEmpty())
            m_watcher.removePaths(folders);
        if (!QFileInfo(target).isDir() || !m_watcher.addPath(target))
            return;
    }
}

void SupportFolderWatch::directoryChanged(const QString& path) {
    const bool wasTheFolder = path == m_folder;
    // The folder may have come into being, or gone with everything in it.
    follow();
    if (wasTheFolder || watched() == m_folder)
        m_changed();
}
