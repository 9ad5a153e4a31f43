#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Wakes the bridge as soon as a dropped tap can be read: a file is closed after writing, renamed
// into the folder or linked there complete. Watched through inotify directly, because a
// directory watch that reports only creation would wake while a plain writer's file is still
// empty, and nothing would wake it again once the writer has finished.
class TapFolderWatch : public QObject {
    Q_OBJECT

public:
    explicit TapFolderWatch(QObject* parent = nullptr);
    ~TapFolderWatch() override;

    // Starts watching folder; false when it is missing or cannot be watched.
    bool watch(const QString& folder);
    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void changed(); // once for every burst of events read together
    void lost();    // the folder was removed or moved away; watch() again to follow its successor

private:
    void readEvents();
    void close();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr; // a child, so that it may go while it signals
};
