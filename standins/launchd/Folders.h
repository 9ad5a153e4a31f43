#pragma once

#include <QString>

#include <sys/types.h>

// Folders the runner creates: its state folder, log folders and the login entry's folders. Each
// is made with the mode asked for and its missing parents 0755, so that none is ever writable by
// others, whatever the umask (the umask can only narrow them), and the runner's own trust rules
// accept them on the next command. Existing folders are left as they are.
namespace Folders {

// True when the folder exists afterwards.
[[nodiscard]] bool make(const QString& path, mode_t mode);

} // namespace Folders
