#pragma once

#include "Services.h"
#include "platform/DirectoryWatch.h"

#include <QObject>
#include <QStringList>

#include <functional>

// Tells when one of the agent's files in its support folder is replaced or goes. The agent writes
// each file whole under another name and renames it into place: that rename is the one change
// worth waking for, and the folder's own watch sees it. Until the folder exists (before the first
// sign-in), its nearest existing parent is watched instead, for the folder to appear.
class SupportFolderWatch final : public QObject, public FileWatch {
    Q_OBJECT

public:
    SupportFolderWatch(QString folder, QStringList files, std::function<void()> changed);

    // The folder actually watched: the support folder, or the parent that waits for it.
    [[nodiscard]] QString watched() const;

private:
    void follow();
    void entriesChanged(const QStringList& names);

    QString m_folder;
    QStringList m_files;
    std::function<void()> m_changed;
    DirectoryWatch m_watch;
};
