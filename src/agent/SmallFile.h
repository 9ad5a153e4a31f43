#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Agent {

// The agent's files are small. Anything larger than this counts as damaged.
inline constexpr qint64 smallFileLimit = 1024 * 1024;

// The whole content of a regular file of at most `limit` bytes; absent for anything else, so that
// a pipe, a device or a runaway file in its place can neither block nor flood the reader.
[[nodiscard]] std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit = smallFileLimit);

} // namespace Agent
