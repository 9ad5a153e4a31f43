#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Files the application reads while the agent rewrites them. Each write goes to a temporary file
// in the same folder that replaces the old file in one rename, so a reader sees the old content
// or the new, never a part. The folder is created when it is missing, owner-only (0700) for an
// owner-only file.
namespace AtomicFile {

inline constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions readableByAll =
    ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// On failure, error (when given) says why, in words for a person.
[[nodiscard]] bool write(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions,
                         QString* error = nullptr);

// The whole file, at most maxBytes of it; absent when it cannot be read, is larger, or is not a
// regular file (a FIFO or a device in its place is never waited on).
[[nodiscard]] std::optional<QByteArray> read(const QString& path, qint64 maxBytes);

} // namespace AtomicFile
