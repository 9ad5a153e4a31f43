/*
 * Checks the JSON type of one value at a time and copies it out once it fits. The optional readers
 * accept a missing key or null and leave the output as it was; the required readers have no such
 * step, so both cases fail their type test. Text is not converted to a number, nor a number to
 * text.
 */
#include "JsonFields.h"

namespace JsonFields {

std::optional<qint64> wholeNumber(const QJsonValue& v) {
    // toInteger() falls back to its argument when the value is not a whole number within 64 bits;
    // asking with two different fallbacks tells a real answer from the fallback.
    const qint64 first = v.toInteger(0);
    const qint64 second = v.toInteger(1);
    // For 4242.5 the answers are 0 and 1, so it is refused; a real 0 answers 0 twice and is kept.
    if (first != second)
        return std::nullopt;
    return first;
}

bool Decoder::optionalString(const char* key, std::optional<QString>& out) const {
    const QJsonValue v = value(key);
    if (isAbsent(v))
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool Decoder::optionalNumber(const char* key, std::optional<double>& out) const {
    const QJsonValue v = value(key);
    if (isAbsent(v))
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool Decoder::optionalInteger(const char* key, std::optional<qint64>& out) const {
    const QJsonValue v = value(key);
    if (isAbsent(v))
        return true;
    // A value that is not a whole number empties out as well as failing.
    out = wholeNumber(v);
    return out.has_value();
}

bool Decoder::optionalStringList(const char* key, std::optional<QStringList>& out) const {
    const QJsonValue v = value(key);
    if (isAbsent(v))
        return true;
    if (!v.isArray())
        return false;
    // Collected apart from out, which stays untouched if a later element is refused. An empty
    // array gives a present but empty list, unlike a missing key.
    QStringList list;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isString())
            return false;
        list.append(element.toString());
    }
    out = std::move(list);
    return true;
}

bool Decoder::requiredString(const char* key, QString& out) const {
    const QJsonValue v = value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool Decoder::requiredNumber(const char* key, double& out) const {
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool Decoder::requiredBool(const char* key, bool& out) const {
    const QJsonValue v = value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

} // namespace JsonFields
