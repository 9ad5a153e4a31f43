#include "AutostartEntry.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AutostartEntry {

namespace {

constexpr qint64 largestEntry = 64 * 1024;

QString configHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative value.
    return config.isEmpty() || QDir::isRelativePath(config) ? QDir::homePath() + QStringLiteral("/.config")
                                                            : config;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Desktop entries reserve these characters in an Exec argument unless it is quoted.
bool needsQuotes(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

// The folder, made owner-only if it is new, and trusted only if this user alone can change it.
std::optional<QString> prepareFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken bits away, never added any; set exactly what is meant.
        if (::chmod(native.constData(), 0700) != 0)
            return QStringLiteral("%1: %2").arg(path, systemError(errno));
    } else if (errno != EEXIST) {
        return QStringLiteral("%1: %2").arg(path, systemError(errno));
    }
    if (const auto problem = problemWithFolder(path))
        return QStringLiteral("%1 is %2").arg(path, *problem);
    return std::nullopt;
}

std::optional<QString> prepare() {
    if (auto problem = prepareFolder(configHome()))
        return problem;
    return prepareFolder(folder());
}

} // namespace

QString folder() {
    return configHome() + QStringLiteral("/autostart");
}

std::optional<QString> execLine(const QString& program, const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : QStringList{program} + arguments) {
        QString part;
        for (const QChar c : argument) {
            if (c.category() == QChar::Other_Control)
                return std::nullopt;
            // Inside quotes these four are escaped with a backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                part += u'\\';
            part += c;
        }
        if (needsQuotes(argument))
            part = u'"' + part + u'"';
        // Field codes start with %; then the desktop file's own escaping of backslashes.
        part.replace(u'%', QStringLiteral("%%"));
        part.replace(u'\\', QStringLiteral("\\\\"));
        parts.append(part);
    }
    return parts.join(u' ');
}

std::optional<QString> problemWithFolder(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("not readable: %1").arg(systemError(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a folder");
    const uid_t self = ::getuid();
    if (info.st_uid != self)
        return QStringLiteral("owned by uid %1, not by uid %2").arg(info.st_uid).arg(self);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("writable by %1 (mode %2)")
            .arg(info.st_mode & S_IWOTH ? QStringLiteral("others") : QStringLiteral("its group"))
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

std::optional<QByteArray> read(const QString& fileName) {
    QFile file(folder() + u'/' + fileName);
    // Not blocking, and only a regular file: anything else in its place is no entry of ours.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestEntry) {
        ::close(fd);
        return std::nullopt;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(largestEntry);
}

Outcome write(const QString& fileName, const QByteArray& text) {
    if (const auto problem = prepare())
        return {false, *problem};
    const QString target = folder() + u'/' + fileName;
    // An entry that reads right but that others could change is written anew.
    struct stat current {};
    if (read(fileName) == text && ::lstat(QFile::encodeName(target).constData(), &current) == 0 &&
        current.st_uid == ::getuid() && (current.st_mode & 07777) == 0600)
        return {true, {}};

    QByteArray temporary =
        QFile::encodeName(folder() + QStringLiteral("/.") + fileName + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return {false, QStringLiteral("%1: %2").arg(folder(), systemError(errno))};
    bool ok = ::fchmod(fd, 0600) == 0;
    qint64 done = 0;
    while (ok && done < text.size()) {
        const ssize_t written = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        done += ok ? written : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    // The rename replaces whatever name was there, a link included, never what a link points to.
    if (!ok || ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int failure = ok ? errno : error;
        ::unlink(temporary.constData());
        return {false, QStringLiteral("%1: %2").arg(target, systemError(failure))};
    }
    return {true, {}};
}

Outcome remove(const QString& fileName) {
    const QString target = folder() + u'/' + fileName;
    if (::unlink(QFile::encodeName(target).constData()) != 0 && errno != ENOENT)
        return {false, QStringLiteral("%1: %2").arg(target, systemError(errno))};
    return {true, {}};
}

} // namespace AutostartEntry
