#pragma once

#include <QString>

// An exclusive flock on a lock file, held for the lifetime of the object and released by the
// kernel if the process dies. The lock file itself is never removed, so that every process locks
// the same file.
class FileLock {
public:
    enum class Wait { Block, DontWait };

    FileLock(const QString& path, Wait wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
