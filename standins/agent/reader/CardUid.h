#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A badge is known by its UID, written as upper-case hex digits without separators.
namespace CardUid {

// The reader's "get data" command for the UID of the card in its field, as PC/SC defines it for
// contactless readers.
inline constexpr unsigned char getUidCommand[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};

// The UID in the reader's answer: the bytes before the closing status word 90 00. Absent when
// the status word says the command failed or no UID came with it.
[[nodiscard]] std::optional<QString> fromResponse(const QByteArray& response);

// A UID typed or written by a person: hex digits, optionally split by spaces, colons or dashes,
// in either case. Absent for anything else, or an odd number of digits.
[[nodiscard]] std::optional<QString> normalised(const QString& text);

} // namespace CardUid
