/*
 * Turns the bytes of the two JSON files into typed records, or into nothing. Each public decoder
 * takes the top-level object from the parser and hands it to a Decoder, which fills a local record
 * field by field. The record is returned once the last field has been accepted, so a caller
 * doesn't see a half-filled one. Nested objects go through small builder functions that are passed
 * to the Decoder as callbacks.
 */
#include "BridgeStatus.h"

#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using JsonFields::Decoder;

namespace {

// The three texts are required, so an object without "end" is refused, and that refusal travels up
// through optionalList or optionalRecord until the whole status is dropped. start and end are
// checked for being text, not for being a date.
std::optional<Occurrence> occurrenceFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    Decoder d(value.toObject());
    Occurrence o;
    if (!d.requiredString("label", o.label) || !d.requiredString("start", o.start) ||
        !d.requiredString("end", o.end))
        return std::nullopt;
    return o;
}

std::optional<LastScan> lastScanFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    Decoder d(value.toObject());
    LastScan scan;
    if (!d.requiredNumber("at", scan.at) || !d.requiredBool("ok", scan.ok) ||
        !d.requiredString("message", scan.message))
        return std::nullopt;
    return scan;
}

// Empty or cut-off input fails as a parse error; a valid document with an array at the top is
// refused by isObject().
std::optional<QJsonObject> topLevelObject(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<BridgeStatus> decodeBridgeStatus(const QByteArray& json) {
    const auto object = topLevelObject(json);
    if (!object)
        return std::nullopt;
    Decoder d(*object);
    BridgeStatus s;
    // The chain stops at the first refusal and the partly filled s is dropped. Missing keys pass,
    // so "{}" decodes to a record with its fields absent, which is not the same as no record.
    const bool ok =
        d.optionalInteger("pid", s.pid) && d.optionalNumber("updated_at", s.updated_at) &&
        d.optionalString("auth", s.auth) && d.optionalString("mode", s.mode) &&
        d.optionalStringList("readers", s.readers) && d.optionalList("now", s.now, occurrenceFrom) &&
        d.optionalRecord("next", s.next, occurrenceFrom) && d.optionalString("event", s.event) &&
        d.optionalString("session_date", s.session_date) &&
        d.optionalRecord("last_scan", s.last_scan, lastScanFrom) &&
        d.optionalString("schedule_error", s.schedule_error) && d.optionalString("version", s.version);
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<Account> decodeAccount(const QByteArray& json) {
    const auto object = topLevelObject(json);
    if (!object)
        return std::nullopt;
    Decoder d(*object);
    Account a;
    if (!d.optionalString("user_email", a.user_email) || !d.optionalString("user_name", a.user_name) ||
        !d.optionalString("organization_name", a.organization_name) ||
        !d.optionalString("event_name", a.event_name))
        return std::nullopt;
    return a;
}

QString Account::target() const {
    // An empty text counts as absent: event "Gala" with organisation "" gives just "Gala", without
    // a stray separator.
    const bool hasOrganisation = organization_name && !organization_name->isEmpty();
    const bool hasEvent = event_name && !event_name->isEmpty();
    if (hasEvent && hasOrganisation)
        return *organization_name + QStringLiteral(" · ") + *event_name;
    if (hasEvent)
        return *event_name;
    if (hasOrganisation)
        return QStringLiteral("Door reader for ") + *organization_name;
    return QStringLiteral("Door reader for every organization you manage");
}
