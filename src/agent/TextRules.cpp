/*
 * Trims and parses short pieces of text and decodes UTF-8 in two ways, all without shared state.
 * The integer parser checks every character itself before handing the digits to the standard
 * library. The lenient decoder walks the bytes with a private sequence checker, copying valid runs
 * whole and replacing what breaks off, while the strict one leaves the judgement to Qt and gives
 * nothing on an error.
 */
#include "TextRules.h"

#include <QStringDecoder>

#include <charconv>
#include <string>

namespace TextRules {

bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimHorizontal(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<qint64> parseInt64(QStringView text) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        // The narrowing is lossless because anything above 0x7f has already been refused, which
        // also keeps out non-ASCII digits.
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    std::string_view digits = ascii;
    const bool negative = !digits.empty() && digits.front() == '-';
    // A plus sign is dropped here for good, since std::from_chars does not accept one; a minus
    // sign is put back below. A sign alone leaves no digits and is refused.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Parse with the sign in place so that the most negative value is still in range.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    qint64 value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Overflow is reported through the error: 9223372036854775808 is refused, while the same
    // digits after a minus sign parse.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

namespace {

// Length of the valid sequence starting at bytes[i], or of the maximal subpart of one that
// breaks off, as a negative number.
qsizetype utf8SequenceAt(const QByteArray& bytes, qsizetype i) {
    const auto byte = [&](qsizetype k) {
        return static_cast<unsigned char>(bytes[k]);
    };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return -1;
    }
    // The result is negative by the number of bytes that were still good. For E2 82 41, the third
    // byte fails at k = 2, so -2 is returned and 41 is left to be decoded as "A".
    for (int k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return -k;
        const unsigned char next = byte(i + k);
        // Only the second byte has a range narrowed by the lead byte; later ones take the full 80
        // to BF.
        const bool inRange = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!inRange)
            return -k;
    }
    return length;
}

} // namespace

QString decodeUtf8Lenient(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0; // first byte of the current run of valid sequences
    qsizetype i = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start)
            text += QString::fromUtf8(bytes.constData() + start, end - start);
    };
    while (i < bytes.size()) {
        const qsizetype length = utf8SequenceAt(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        flush(i);
        text += QChar::ReplacementCharacter;
        // The length is at least 1 in size even for a bad lead byte, so the loop always advances.
        i += -length;
        start = i;
    }
    flush(i);
    return text;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so hasError() has to be asked after
    // this line. Stateless makes a sequence cut off at the end count as an error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace TextRules
