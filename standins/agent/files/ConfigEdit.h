#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

// Rewriting one setting of config.env while every other line stays byte for byte as it was.
// Lines are found the way the application's reader finds them, so what is written here reads
// back as the same key and value there.
namespace ConfigEdit {

struct Assignment {
    QString key;
    QString value; // empty: remove the key
};

// Keys are upper-case letters, digits and underscores, at least one of them.
[[nodiscard]] bool isValidKey(const QString& key);

// "KEY=VALUE" as one argument: the key ends at the first "=", the value is the rest unchanged.
// On a malformed argument, the reason in words for a person.
[[nodiscard]] std::variant<Assignment, QString> parseAssignment(const QString& argument);

// The value as it must appear after "=" so that the reader gives it back unchanged: in double
// quotes when the reader would otherwise strip its trailing spaces or a pair of quotes around it.
[[nodiscard]] QString encodedValue(const QString& value);

// The file with the key's line replaced (its first line, further duplicates removed), appended
// when the key has no line yet, or removed when the value is empty.
[[nodiscard]] QByteArray applied(const QByteArray& file, const Assignment& assignment);

} // namespace ConfigEdit
