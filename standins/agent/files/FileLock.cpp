#include "FileLock.h"

#include "PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::FileLock(const QString& path, Wait wait) {
    // Lock files live in the support folder, which is the user's alone.
    if (!QFileInfo::exists(QFileInfo(path).absolutePath()))
        (void)PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    // Close on exec: a child started while the lock is held must not keep it after we end. Opened
    // without blocking and checked to be a plain file: a device in its place may wait in open().
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = QStringLiteral("%1 is not a regular file").arg(path);
        ::close(fd);
        return;
    }
    const int operation = LOCK_EX | (wait == Wait::DontWait ? LOCK_NB : 0);
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}
