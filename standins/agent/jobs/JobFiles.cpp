#include "JobFiles.h"

#include "files/AtomicFile.h"
#include "files/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace JobFiles {

namespace {

constexpr qint64 largestJobFile = 1024 * 1024;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QFileDevice::Permissions permissionsOf(mode_t mode) {
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner},  {S_IWUSR, QFileDevice::WriteOwner},
        {S_IXUSR, QFileDevice::ExeOwner},   {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},  {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

} // namespace

std::optional<QString> makeFolder(const QString& path, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return QStringLiteral("Can't look at %1: %2").arg(path, systemError());
        const QString parent = QFileInfo(path).path();
        if (parent != path) {
            if (auto refused = makeFolder(parent, mode))
                return refused;
        }
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
            return QStringLiteral("Can't create %1: %2").arg(path, systemError());
        // mkdir's mode passed through the umask; the folder gets exactly the one asked for.
        if (::lstat(native.constData(), &info) != 0 || ::chmod(native.constData(), mode) != 0)
            return QStringLiteral("Can't set the mode of %1: %2").arg(path, systemError());
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(path);
    if (info.st_uid != ::getuid()) {
        // Above the user's own folders (/, /home, the home itself for root-owned homes) another
        // owner is normal, as long as others cannot change the folder.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX))
            return std::nullopt;
        return QStringLiteral(
                   "%1 belongs to %2 and others can change it; a job file there could be replaced.")
            .arg(path, PrivateFiles::ownerName(info.st_uid));
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) &&
        ::chmod(native.constData(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("Can't narrow the mode of %1: %2").arg(path, systemError());
    return std::nullopt;
}

std::optional<QString> write(const QString& path, const QByteArray& content, mode_t mode, bool* changed) {
    if (changed)
        *changed = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    const bool exists = ::lstat(native.constData(), &info) == 0;
    if (exists && info.st_uid != ::getuid()) {
        return QStringLiteral("%1 belongs to %2, not to you; remove it, then try again.")
            .arg(path, PrivateFiles::ownerName(info.st_uid));
    }
    // A file of ours with the right content but a mode others can use is written anew: the
    // manager would refuse it, or run what another user put in it.
    if (exists && S_ISREG(info.st_mode) && (info.st_mode & 07777) == mode &&
        AtomicFile::read(path, largestJobFile) == content)
        return std::nullopt;
    QString error;
    if (!AtomicFile::write(path, content, permissionsOf(mode), &error))
        return error;
    if (changed)
        *changed = true;
    return std::nullopt;
}

} // namespace JobFiles
