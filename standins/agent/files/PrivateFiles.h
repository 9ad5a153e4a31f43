#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

// What the agent keeps for its user alone: the support folder holds the account, the settings
// and the names of the people who tapped, and the log files repeat those names. Other users of
// the machine must not read them, whatever the umask or an older version left behind.
namespace PrivateFiles {

// Why the folder, or a folder above it up to and including top, cannot hold what is ours alone:
// it belongs to another user (root may own the ones above), or others than its owner can change
// it, so that they could swap in a folder or file of their own. Names the folder and its owner,
// in words for a person; nothing when each is trusted or is not there yet (the agent creates it).
[[nodiscard]] std::optional<QString> untrustedFolder(const QString& folder, const QString& top);

// The folder, created owner-only (0700) when it is missing; its missing parents are made as
// makeReadableFolder makes them (0755 at most, whatever the umask). An existing folder of ours
// that others may enter is narrowed to 0700; one that belongs to someone else is left as it is.
// False, with why, when there is no such folder afterwards.
bool makeFolder(const QString& path, QString* error = nullptr);

// The folder and its missing parents, created readable by all but changeable by the owner only
// (0755) whatever the umask: the job runner, like launchd, refuses a log folder that others can
// change. An existing folder is left as it is.
bool makeReadableFolder(const QString& path, QString* error = nullptr);

// The file, created empty and owner-only (0600) when it is missing; an existing file of ours
// that others may read or write is narrowed to 0600. Never follows a symbolic link.
bool makeFile(const QString& path, QString* error = nullptr);

// Narrows the open file fd to 0600 when it is the file at path and ours: a log file that
// already existed when the job runner opened it as our output.
void narrowIfSame(int fd, const QString& path);

// "nobody (uid 65534)", or the bare number when the user database has no name for it.
[[nodiscard]] QString ownerName(uid_t uid);

} // namespace PrivateFiles
