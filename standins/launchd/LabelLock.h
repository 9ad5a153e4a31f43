#pragma once

#include <QString>

// An exclusive flock on a job's lock file, held for the lifetime of the object. Every change to
// a job's record happens under it, and nobody holds it while waiting for another process.
class LabelLock {
public:
    explicit LabelLock(const QString& path);
    ~LabelLock();
    LabelLock(const LabelLock&) = delete;
    LabelLock& operator=(const LabelLock&) = delete;

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
