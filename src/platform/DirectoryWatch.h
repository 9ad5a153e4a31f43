#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Tells what happens in one folder, from the event loop, waking it only for what was asked about:
// entries that took their final name (renamed into place) or went, or entries that came into
// being; and always the folder itself going away or moving, after which nothing is watched.
//
// A writer that replaces a file whole, as the agent does, is one event however many steps it
// takes (a new file under another name, filled, closed, renamed over the old one), where a watch
// on every change wakes the program for several and reads a file that is not ready yet.
class DirectoryWatch final : public QObject {
    Q_OBJECT

public:
    enum class Interest {
        entriesReplaced, // an entry renamed into place, renamed away or removed
        entriesAppearing // an entry made, or renamed into place
    };

    explicit DirectoryWatch(QObject* parent = nullptr);
    ~DirectoryWatch() override;

    // Watches `folder` (in place of any folder watched before); false when it cannot be watched.
    bool watch(const QString& folder, Interest interest);
    void clear();
    // The folder watched, or empty.
    [[nodiscard]] QString folder() const { return m_folder; }

Q_SIGNALS:
    // The names of the entries concerned; none when it was the folder itself, or when the
    // system does not say which.
    void changed(const QStringList& names);

private:
    struct System;
    QString m_folder;
    std::unique_ptr<System> m_system;
};
