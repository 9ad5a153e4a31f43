#include "AtomicFile.h"

#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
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
    } else if (!QDir().mkpath(folder)) {
        return fail(QStringLiteral("Can't create the folder %1").arg(folder));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

} // namespace AtomicFile
