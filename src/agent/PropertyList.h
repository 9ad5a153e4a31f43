#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Small, read-only look-ups in property lists (XML or binary).
namespace PropertyList {

// The text stored under key in a top-level dictionary; absent when the data is not a property
// list, the top level is not a dictionary, the key is missing or its value is not text.
[[nodiscard]] std::optional<QString> stringForKey(const QByteArray& data, const char* key);

// The first element of the array stored under key, when that array is non-empty and holds only text.
[[nodiscard]] std::optional<QString> firstStringOfArray(const QByteArray& data, const char* key);

} // namespace PropertyList
