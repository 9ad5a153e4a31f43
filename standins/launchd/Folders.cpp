/*
 * Creates a folder after recursing into its missing parents; the requested mode applies to the
 * last folder only.
 */
#include "Folders.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace Folders {

bool make(const QString& path, mode_t mode) {
    if (path.isEmpty() || QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !make(parent, S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH))
        return false;
    // EEXIST succeeds if another process just made the folder, not for a file.
    return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 ||
           (errno == EEXIST && QFileInfo(path).isDir());
}

} // namespace Folders
