/*
 * Opens, vets and reads small files without blocking on whatever stands at the path; readPath runs
 * open and read in turn and owns the descriptor between them.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

int open(const std::string& path, bool followLink) {
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Checked on the descriptor rather than the path, so the file that is judged is the one that
    // gets read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set last, because fstat succeeds on a wrong file type and close may overwrite errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<std::string> read(int fd, std::size_t limit) {
    std::string content;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
        // Exactly limit bytes still pass; one more discards everything instead of returning a
        // cut-off file.
        if (content.size() > limit)
            return std::nullopt;
    }
}

std::optional<std::string> readPath(const std::string& path, bool followLink, std::size_t limit) {
    const int fd = open(path, followLink);
    if (fd < 0)
        return std::nullopt;
    auto content = read(fd, limit);
    ::close(fd);
    return content;
}

} // namespace RegularFile
