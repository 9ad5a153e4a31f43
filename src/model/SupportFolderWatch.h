#pragma once

#include "Services.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <functional>

// Tells when an entry of the agent's support folder appears, goes or is replaced. The agent
// writes each file whole under another name and renames it into place, which a watch on the
// file itself would lose track of; the folder's own watch sees every such rename. Until the
// folder exists (before the first sign-in), its nearest existing parent is watched instead.
class SupportFolderWatch final : public QObject, public FileWatch {
    Q_OBJECT

public:
    SupportFolderWatch(QString folder, std::function<void()> changed);

    // The folder actually watched: the support folder, or the parent that waits for it.
    [[nodiscard]] QString watched() const;

private:
    void follow();
    void directoryChanged(const QString& path);

    QString m_folder;
    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
};
