#include "LogRotation.h"

#include <QByteArray>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LogRotation {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name the file open on fd has now; empty when it has none.
QByteArray nameOf(int fd, const struct stat& open) {
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
    if (length <= 0)
        return {};
    const QByteArray name(path, length);
    // A removed file reads as "NAME (deleted)"; checking the name's file tells that apart from a
    // file whose name really ends so.
    struct stat named {};
    if (!name.startsWith('/') || ::stat(name.constData(), &named) != 0 || !sameFile(named, open))
        return {};
    return name;
}

} // namespace

void rotateIfFull(int fd, std::initializer_list<int> sharing, qint64 incoming, qint64 most) {
    struct stat open {};
    if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode) || open.st_size == 0 ||
        open.st_size + incoming <= most)
        return;
    const QByteArray name = nameOf(fd, open);
    if (name.isEmpty() || ::rename(name.constData(), (name + ".1").constData()) != 0)
        return;
    // Whatever took the name meanwhile is written to only when it is a plain file, and never waited on.
    const int fresh =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               open.st_mode & 07777);
    if (fresh < 0)
        return; // writing on into the renamed file beats losing the lines
    struct stat made {};
    if (::fstat(fresh, &made) != 0 || !S_ISREG(made.st_mode))
        return static_cast<void>(::close(fresh));
    struct stat shared {};
    if (::dup2(fresh, fd) < 0)
        return static_cast<void>(::close(fresh));
    for (const int other : sharing) {
        if (other != fd && ::fstat(other, &shared) == 0 && sameFile(shared, open))
            ::dup2(fresh, other);
    }
    ::close(fresh);
}

} // namespace LogRotation
