/*
 * Parses dotted versions strictly and orders them number by number.
 */
#include "VersionNumber.h"

std::optional<VersionNumber> VersionNumber::parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return std::nullopt;
    VersionNumber version;
    for (const QString& part : parts) {
        // Empty parts reject "", "1." and "1..2". Nine digits at most keep each number within 32
        // bits: 999999999 fits, while ten digits might not.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        version.m_parts.append(part.toUInt());
    }
    return version;
}

std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
    const qsizetype length = std::max(a.m_parts.size(), b.m_parts.size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing part reads as 0, so 1.2 against 1.2.1 is decided at the third place, 0 < 1.
        const quint32 left = a.m_parts.value(i, 0);
        const quint32 right = b.m_parts.value(i, 0);
        if (left != right)
            return left <=> right;
    }
    return std::strong_ordering::equal;
}
