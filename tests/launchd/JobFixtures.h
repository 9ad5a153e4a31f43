#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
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

// What one run of a command gave; exit code -1 when it crashed or did not end within `patienceMs`.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};
[[nodiscard]] Outcome run(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment, int patienceMs);

} // namespace JobFixtures
