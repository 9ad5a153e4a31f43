#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t othersBits = S_IRWXG | S_IRWXO;

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Takes away what group and others may do with the open file or folder, when it is ours.
bool narrow(int fd, mode_t ownerMode, QString* error, const QString& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(error, QStringLiteral("Can't examine %1: %2").arg(path, systemError()));
    if (info.st_uid != ::geteuid() || (info.st_mode & othersBits) == 0)
        return true;
    if (::fchmod(fd, ownerMode) != 0)
        return fail(error, QStringLiteral("Can't make %1 private: %2").arg(path, systemError()));
    return true;
}

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool makeFolder(const QString& path, QString* error) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(error, QStringLiteral("Can't create the folder %1").arg(parent));
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return fail(error, QStringLiteral("Can't create the folder %1: %2").arg(path, systemError()));
    const Descriptor folder{::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0)
        return fail(error, QStringLiteral("Can't open the folder %1: %2").arg(path, systemError()));
    return narrow(folder.fd, S_IRWXU, error, path);
}

bool makeReadableFolder(const QString& path, QString* error) {
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeReadableFolder(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0 &&
        errno != EEXIST)
        return fail(error, QStringLiteral("Can't create the folder %1: %2").arg(path, systemError()));
    return true;
}

bool makeFile(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const Descriptor file{
        ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR)};
    if (file.fd < 0)
        return fail(error, QStringLiteral("Can't create %1: %2").arg(path, systemError()));
    return narrow(file.fd, S_IRUSR | S_IWUSR, error, path);
}

void narrowIfSame(int fd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(QFile::encodeName(path).constData(), &named) != 0)
        return;
    if (S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        (void)narrow(fd, S_IRUSR | S_IWUSR, nullptr, path);
}

} // namespace PrivateFiles
