/*
 * Keeps the signed-in account as one JSON file, whose presence and readability are the whole
 * state: write() replaces it and remove() signs out by deleting it. Nothing is cached here, so
 * each read() goes back to the file.
 */
#include "Credentials.h"

#include "AtomicFile.h"
#include "SupportFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Credentials {

namespace {
constexpr qint64 largestCredentialsFile = 64 * 1024;

void putIfNotEmpty(QJsonObject& object, const char* key, const std::optional<QString>& value) {
    if (value && !value->isEmpty())
        object.insert(QLatin1String(key), *value);
}
} // namespace

std::optional<Account> read() {
    // A missing, oversized (over 64 KiB) or undecodable file gives the same empty result, so a
    // caller can't tell these apart.
    const auto content = AtomicFile::read(SupportFiles::credentialsFile(), largestCredentialsFile);
    return content ? decodeAccount(*content) : std::nullopt;
}

bool write(const Account& account, QString* error) {
    QJsonObject object;
    putIfNotEmpty(object, "user_email", account.user_email);
    putIfNotEmpty(object, "user_name", account.user_name);
    putIfNotEmpty(object, "organization_name", account.organization_name);
    putIfNotEmpty(object, "event_name", account.event_name);
    return AtomicFile::write(SupportFiles::credentialsFile(), QJsonDocument(object).toJson(),
                             AtomicFile::ownerOnly, error);
}

bool remove(QString* error) {
    QFile file(SupportFiles::credentialsFile());
    // A file that is already gone counts as success, so removing twice is not an error.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("Can't remove %1: %2").arg(file.fileName(), file.errorString());
    return false;
}

} // namespace Credentials
