#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Reading the runner's small files (job definitions, records, the login entry) without ever
// waiting: a FIFO or a device put in a file's place is refused, not opened for reading and left
// to hang. Free of Qt, like FileTrust.
namespace RegularFile {

// A descriptor open for reading on the regular file at path, or -1 with errno set (EINVAL for
// anything that is not a regular file). With followLink false, a symbolic link is refused too.
[[nodiscard]] int open(const std::string& path, bool followLink);

// The whole content of the open file; nothing when it cannot be read or is larger than limit.
[[nodiscard]] std::optional<std::string> read(int fd, std::size_t limit);

// Both at once; the descriptor is closed again.
[[nodiscard]] std::optional<std::string> readPath(const std::string& path, bool followLink,
                                                  std::size_t limit);

} // namespace RegularFile
