#pragma once

#include <optional>
#include <string>

// What the runner trusts: as launchd does, it runs a job only from files that the calling user
// owns and nobody else can change. A job definition, a state record or a log folder that
// another user owns, or that its group or others can write, could make the runner start any
// program as this user, signal any of this user's processes, or append a job's output to any
// of this user's files. Free of Qt, so that the quickest commands can use it too.
namespace FileTrust {

// Why the open file or folder cannot be trusted ("owned by uid 65534, not by uid 1000",
// "writable by others (mode 0666)"); nothing when it can.
[[nodiscard]] std::optional<std::string> problemWithOpen(int fd);

// The same for what path names (following links); nothing, too, when there is nothing there:
// whatever the runner then creates is its user's own.
[[nodiscard]] std::optional<std::string> problemWithPath(const std::string& path);

// The same for what path names itself, a symbolic link included rather than followed.
[[nodiscard]] std::optional<std::string> problemWithEntry(const std::string& path);

// The line that refuses the file: "PATH: Path had bad ownership/permissions: REASON".
[[nodiscard]] std::string refusal(const std::string& path, const std::string& problem);

} // namespace FileTrust
