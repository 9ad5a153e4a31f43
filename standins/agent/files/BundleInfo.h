#pragma once

#include <QString>

#include <optional>

// The application bundle's Contents/Info.plist, where its version lives.
namespace BundleInfo {

// CFBundleShortVersionString.
[[nodiscard]] std::optional<QString> shortVersion(const QString& infoPlist);

// Replaces the version in place, as installing a newer bundle at the same path would:
// CFBundleShortVersionString, and CFBundleVersion when the file has one. Every other key stays.
[[nodiscard]] bool setVersion(const QString& infoPlist, const QString& version, QString* error);

} // namespace BundleInfo
