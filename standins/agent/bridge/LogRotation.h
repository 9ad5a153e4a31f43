#pragma once

#include <QtGlobal>

#include <initializer_list>

// Keeps the agent's log files bounded: one current file of at most limit bytes and the one before
// it as "<name>.1". The job runner opens the files and hands them over as standard output and
// error, so the rotation works on the descriptors, whatever their names are.
namespace LogRotation {

inline constexpr qint64 limit = 1024 * 1024;

// When incoming more bytes would take the file that fd writes to past limit, renames it to
// "<name>.1", replacing the previous one, and points fd, and every descriptor in sharing that
// writes to the same file, at a new empty file under the old name with the old file's mode.
// Leaves alone whatever is not a named regular file (a terminal, a pipe, a removed file), and an
// empty file, so that a single line longer than limit is still written. Not thread-safe.
void rotateIfFull(int fd, std::initializer_list<int> sharing, qint64 incoming, qint64 limit);

} // namespace LogRotation
