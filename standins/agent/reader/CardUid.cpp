/*
 * Brings UIDs from a reader's answer and from typed text into the same form, so that the two can
 * be compared as strings.
 */
#include "CardUid.h"

namespace CardUid {

std::optional<QString> fromResponse(const QByteArray& response) {
    // The cast matters where char is signed, as 0x90 would be negative there. 04 A1 B2 C3 90 00
    // gives "04A1B2C3"; a bare 90 00 is too short.
    if (response.size() < 3 || static_cast<unsigned char>(response[response.size() - 2]) != 0x90 ||
        response.back() != 0x00)
        return std::nullopt;
    return QString::fromLatin1(response.first(response.size() - 2).toHex().toUpper());
}

std::optional<QString> normalised(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char('\t'))
            continue;
        const QChar upper = c.toUpper();
        const bool hex = (upper >= QLatin1Char('0') && upper <= QLatin1Char('9')) ||
                         (upper >= QLatin1Char('A') && upper <= QLatin1Char('F'));
        if (!hex)
            return std::nullopt;
        digits.append(upper);
    }
    // "04:a1-b2" gives "04A1B2", while "4:a1" leaves three digits and is refused.
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    return digits;
}

} // namespace CardUid
