#include "AtomicFile.h"

#include "PrivateFiles.h"

#include "agent/SmallFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

bool write(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions,
           QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A missing folder for a private file is made private too: what it will hold is nobody
    // else's business, not even its names.
    const QString folder = QFileInfo(path).absolutePath();
    const bool privateFile = (permissions & ~ownerOnly) == QFileDevice::Permissions();
    if (privateFile && !QFileInfo::exists(folder)) {
        QString why;
        if (!PrivateFiles::makeFolder(folder, &why))
            return fail(why);
    } else {
        QString why;
        if (!PrivateFiles::makeReadableFolder(folder, &why))
            return fail(why);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Can't write %1: %2").arg(path, file.errorString()));
    // Narrow the permissions before any content is in the file, so a secret is never readable
    // by others, not even in the temporary file.
    if (!file.setPermissions(permissions))
        return fail(QStringLiteral("Can't set the permissions of %1: %2").arg(path, file.errorString()));
    if (file.write(content) != content.size() || !file.commit())
        return fail(QStringLiteral("Can't write %1: %2").arg(path, file.errorString()));
    return true;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes) {
    // The application's own reader: opened without blocking and its type checked, so a FIFO or a
    // device put in a file's place can neither hold the agent in open() nor feed it for ever.
    return Agent::readSmallFile(path, maxBytes);
}

} // namespace AtomicFile
