#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Text rules shared by the agent's file readers.
namespace TextRules {

// Space, tab and the other Unicode space separators; never a line break.
[[nodiscard]] bool isHorizontalSpace(QChar c);
[[nodiscard]] QStringView trimHorizontal(QStringView text);

// A base-10 integer: an optional sign and one or more ASCII digits, nothing else, within 64 bits.
[[nodiscard]] std::optional<qint64> parseInt64(QStringView text);

// Lenient UTF-8 decoding: each maximal invalid subsequence becomes one U+FFFD, the way the
// Unicode standard recommends, so one broken character never turns into a row of replacements.
[[nodiscard]] QString decodeUtf8Lenient(const QByteArray& bytes);

// Strict UTF-8 decoding: absent when the bytes are not valid UTF-8.
[[nodiscard]] std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace TextRules
