/*
 * Stores the status as one line of compact JSON through AtomicFile and reads it back; a failed
 * write is logged here as well as returned to the caller.
 */
#include "StatusWriter.h"

#include "Log.h"
#include "files/AtomicFile.h"
#include "files/SupportFiles.h"

#include <QJsonDocument>

namespace StatusWriter {

bool write(const QJsonObject& status) {
    QString error;
    if (AtomicFile::write(SupportFiles::statusFile(),
                          QJsonDocument(status).toJson(QJsonDocument::Compact) + '\n', AtomicFile::ownerOnly,
                          &error))
        return true;
    Log::error(error);
    return false;
}

std::optional<BridgeStatus> previous() {
    const auto content = AtomicFile::read(SupportFiles::statusFile(), 1024 * 1024);
    // Unreadable and undecodable content both give nullopt, so callers can't tell them apart.
    return content ? decodeBridgeStatus(*content) : std::nullopt;
}

} // namespace StatusWriter
