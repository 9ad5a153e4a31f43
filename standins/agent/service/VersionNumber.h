#pragma once

#include <QList>
#include <QString>

#include <compare>
#include <optional>

// A dotted version such as 1.2.0, compared number by number: 1.10 is newer than 1.9, and missing
// trailing numbers count as zero, so 1.2 and 1.2.0 are the same version.
class VersionNumber {
public:
    // One to four whole numbers separated by dots, nothing else.
    [[nodiscard]] static std::optional<VersionNumber> parse(const QString& text);

    friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b);
    friend bool operator==(const VersionNumber& a, const VersionNumber& b) { return (a <=> b) == 0; }

private:
    QList<quint32> m_parts;
};
