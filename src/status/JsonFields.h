#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Typed reads from one JSON object for the strict decoders. Every function returns false when the
// key holds a value of the wrong type; a missing key or null leaves an optional field absent.
namespace JsonFields {

class Decoder {
public:
    explicit Decoder(QJsonObject object)
        : m_object(std::move(object)) {}

    [[nodiscard]] bool optionalString(const char* key, std::optional<QString>& out) const;
    [[nodiscard]] bool optionalNumber(const char* key, std::optional<double>& out) const;
    [[nodiscard]] bool optionalInteger(const char* key, std::optional<qint64>& out) const;
    [[nodiscard]] bool optionalStringList(const char* key, std::optional<QStringList>& out) const;

    [[nodiscard]] bool requiredString(const char* key, QString& out) const;
    [[nodiscard]] bool requiredNumber(const char* key, double& out) const;
    [[nodiscard]] bool requiredBool(const char* key, bool& out) const;

    template<typename T, typename Make>
    [[nodiscard]] bool optionalRecord(const char* key, std::optional<T>& out, Make make) const {
        const QJsonValue v = value(key);
        if (isAbsent(v))
            return true;
        out = make(v);
        return out.has_value();
    }

    template<typename T, typename Make>
    [[nodiscard]] bool optionalList(const char* key, std::optional<QList<T>>& out, Make make) const {
        const QJsonValue v = value(key);
        if (isAbsent(v))
            return true;
        if (!v.isArray())
            return false;
        QList<T> items;
        for (const QJsonValue& element : v.toArray()) {
            auto item = make(element);
            if (!item)
                return false;
            items.append(std::move(*item));
        }
        out = std::move(items);
        return true;
    }

private:
    [[nodiscard]] QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }
    [[nodiscard]] static bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    QJsonObject m_object;
};

// A whole number that fits a signed 64-bit integer, however it was written (4242, 4242.0, 4.242e3).
[[nodiscard]] std::optional<qint64> wholeNumber(const QJsonValue& v);

} // namespace JsonFields
