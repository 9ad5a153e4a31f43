#include "SmallFile.h"

#include "Descriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Agent {

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    // Opened without blocking and only then checked: a FIFO or device swapped in between a
    // check and an open would otherwise hold the caller in open() for as long as it likes.
    const Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    // The file may have grown since it was measured: reading up to one byte past the limit
    // notices a file that has become too large.
    const qsizetype ceiling = static_cast<qsizetype>(limit) + 1;
    QByteArray bytes;
    bytes.resize(std::min<qsizetype>(static_cast<qsizetype>(info.st_size) + 1, ceiling));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() == ceiling)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, ceiling));
        }
        const ssize_t got =
            ::read(file.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

} // namespace Agent
