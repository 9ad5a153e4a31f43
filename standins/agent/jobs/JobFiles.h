#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// The files that tell a service manager what to run: a job definition is only written where the
// user alone can change it, since the manager runs whatever it names.
namespace JobFiles {

// The folder and its missing parents, created with `mode` whatever the umask. An existing folder
// of ours that others can change is narrowed to `mode`; one that belongs to another user, or
// that is not a folder, is refused. Returns why, or nothing when the folder is fit.
[[nodiscard]] std::optional<QString> makeFolder(const QString& path, mode_t mode);

// Writes `content` at `path` with `mode` in one rename, unless the file already holds exactly
// that with that mode. A file that belongs to another user is refused, not replaced. Sets
// `changed` when the file was written. Returns why it failed, or nothing.
[[nodiscard]] std::optional<QString> write(const QString& path, const QByteArray& content, mode_t mode,
                                           bool* changed = nullptr);

} // namespace JobFiles
