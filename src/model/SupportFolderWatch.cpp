#include "SupportFolderWatch.h"

#include <QDir>
#include <QFileInfo>

SupportFolderWatch::SupportFolderWatch(QString folder, QStringList files, std::function<void()> changed)
    : m_folder(QDir::cleanPath(folder))
    , m_files(std::move(files))
    , m_changed(std::move(changed)) {
    connect(&m_watch, &DirectoryWatch::changed, this, &SupportFolderWatch::entriesChanged);
    follow();
}

QString SupportFolderWatch::watched() const {
    return m_watch.folder();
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
        const auto interest = target == m_folder ? DirectoryWatch::Interest::entriesReplaced
                                                 : DirectoryWatch::Interest::entriesAppearing;
        if (!QFileInfo(target).isDir() || !m_watch.watch(target, interest))
            return;
    }
}

void SupportFolderWatch::entriesChanged(const QStringList& names) {
    const bool wasTheFolder = watched() == m_folder;
    if (wasTheFolder && !names.isEmpty()) {
        // Only the agent's own files are news; where the system does not name them, anything is.
        for (const QString& name : names) {
            if (m_files.contains(name)) {
                m_changed();
                return;
            }
        }
        return;
    }
    // The folder may have come into being, or gone with everything in it.
    follow();
    if (wasTheFolder || watched() == m_folder)
        m_changed();
}
