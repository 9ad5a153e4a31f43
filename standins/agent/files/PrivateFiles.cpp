#include "PrivateFiles.h"

#include "agent/Descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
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

} // namespace

QString ownerName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

namespace {

QString octal(mode_t mode) {
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Why one folder cannot be trusted; nothing when it can. A parent owned by root is as safe as one
// of our own: root can change anything anyway.
std::optional<QString> problemWith(const QString& path, const struct stat& info, bool parent) {
    const uid_t us = ::geteuid();
    if (info.st_uid != us && !(parent && info.st_uid == 0))
        return QStringLiteral("%1 belongs to %2, not to %3").arg(path, ownerName(info.st_uid), ownerName(us));
    // A sticky folder (such as /tmp) still lets others add entries of their own.
    if (info.st_mode & S_IWOTH)
        return QStringLiteral("%1, which belongs to %2, can be changed by every user (mode %3)")
            .arg(path, ownerName(info.st_uid), octal(info.st_mode));
    if (info.st_mode & S_IWGRP)
        return QStringLiteral("%1, which belongs to %2, can be changed by its group (mode %3)")
            .arg(path, ownerName(info.st_uid), octal(info.st_mode));
    return std::nullopt;
}

} // namespace

std::optional<QString> untrustedFolder(const QString& folder, const QString& top) {
    const QString highest = QDir::cleanPath(top);
    QString path = QDir::cleanPath(folder);
    const bool below = path == highest || path.startsWith(highest.endsWith(u'/') ? highest : highest + u'/');
    for (bool parent = false;; parent = true) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            if (const auto problem = problemWith(path, info, parent))
                return problem;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return QStringLiteral("%1 can't be examined: %2").arg(path, systemError());
        }
        const QString up = QFileInfo(path).path();
        if (!below || path == highest || up == path)
            return std::nullopt;
        path = up;
    }
}

bool makeFolder(const QString& path, QString* error) {
    // Parents are shared with other programs (~/Library, ~/Library/Application Support): readable
    // by all as usual, but never changeable by others, not even under a umask of 000.
    if (!makeReadableFolder(QFileInfo(path).absolutePath(), error))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return fail(error, QStringLiteral("Can't create the folder %1: %2").arg(path, systemError()));
    const Agent::Descriptor folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return fail(error, QStringLiteral("Can't open the folder %1: %2").arg(path, systemError()));
    return narrow(folder.get(), S_IRWXU, error, path);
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
    // Without blocking: a FIFO in the file's place would otherwise hold us until someone reads it.
    const Agent::Descriptor file(::open(
        name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
        S_IRUSR | S_IWUSR));
    if (file.get() < 0)
        return fail(error, QStringLiteral("Can't create %1: %2").arg(path, systemError()));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(error, QStringLiteral("Can't use %1: it is not a regular file").arg(path));
    return narrow(file.get(), S_IRUSR | S_IWUSR, error, path);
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
