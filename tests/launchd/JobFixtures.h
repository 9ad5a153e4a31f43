#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Files the tests hand to launchctl.
namespace JobFixtures {

// A property list from strings, booleans, integers, string lists, lists and maps.
[[nodiscard]] QByteArray xmlPlist(const QVariant& value);
[[nodiscard]] QByteArray binaryPlist(const QVariant& value);

// Readable by all, changeable by its owner only (0644).
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& content);
// An executable /bin/sh script.
[[nodiscard]] bool writeScript(const QString& path, const QByteArray& body);

} // namespace JobFixtures
