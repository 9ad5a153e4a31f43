/*
 * Judges a file or folder by its owner and write bits and words the verdict. The three checks
 * differ only in how they fetch the metadata; one shared rule then decides. An empty optional
 * means no objection, and a text is the reason.
 */
#include "FileTrust.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace FileTrust {

namespace {

// The mask drops the file type bits, so 0100666 gives "0666"; four digits and the terminator fit
// the buffer.
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Others are tested before the group, so mode 0666 is reported as writable by others.
std::optional<std::string> problemWith(const struct stat& info) {
    const uid_t caller = ::getuid();
    if (info.st_uid != caller)
        return "owned by uid " + std::to_string(info.st_uid) + ", not by uid " + std::to_string(caller);
    // A sticky folder (such as /tmp) still lets others add entries of their own.
    if (info.st_mode & S_IWOTH)
        return "writable by others (mode " + octal(info.st_mode) + ")";
    if (info.st_mode & S_IWGRP)
        return "writable by its group (mode " + octal(info.st_mode) + ")";
    return std::nullopt;
}

} // namespace

std::optional<std::string> problemWithOpen(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return "cannot be examined: " + std::string(std::strerror(errno));
    return problemWith(info);
}

std::optional<std::string> problemWithPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT
                   ? std::nullopt
                   : std::optional<std::string>("cannot be examined: " + std::string(std::strerror(errno)));
    return problemWith(info);
}

// Since lstat examines the link itself, and Linux gives links mode 0777, even the caller's own
// link is reported.
std::optional<std::string> problemWithEntry(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT
                   ? std::nullopt
                   : std::optional<std::string>("cannot be examined: " + std::string(std::strerror(errno)));
    return problemWith(info);
}

std::string refusal(const std::string& path, const std::string& problem) {
    return path + ": Path had bad ownership/permissions: " + problem;
}

} // namespace FileTrust
