#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Records read from the agent's "status.json" and "credentials.json". Decoding is strict and
// all-or-nothing: any value of the wrong type, at any depth, means the whole file counts as missing.

struct Occurrence {
    QString label;
    QString start; // internet date-time text, turned into a date only for display
    QString end;
};

struct LastScan {
    double at = 0; // seconds since 1970-01-01 UTC
    bool ok = false;
    QString message;
    friend bool operator==(const LastScan&, const LastScan&) = default;
};

struct BridgeStatus {
    std::optional<qint64> pid;
    std::optional<double> updated_at;
    std::optional<QString> auth;
    std::optional<QString> mode;
    std::optional<QStringList> readers;
    std::optional<QList<Occurrence>> now;
    std::optional<Occurrence> next;
    std::optional<QString> event;
    std::optional<QString> session_date;
    std::optional<LastScan> last_scan;
    std::optional<QString> schedule_error;
    std::optional<QString> version;
};

struct Account {
    std::optional<QString> user_email;
    std::optional<QString> user_name;
    std::optional<QString> organization_name;
    std::optional<QString> event_name;

    // What this reader is set up for, from the organisation and the event.
    [[nodiscard]] QString target() const;
};

[[nodiscard]] std::optional<BridgeStatus> decodeBridgeStatus(const QByteArray& json);
[[nodiscard]] std::optional<Account> decodeAccount(const QByteArray& json);
