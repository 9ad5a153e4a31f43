#pragma once

#include "AgentHarness.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <optional>

// A client of the agent's sign-in page, for the tests that run `signin --json`.

// The next line of output that is a JSON object.
[[nodiscard]] std::optional<QJsonObject> nextJsonLine(QProcess* process, int timeoutMs = 10000);

struct Response {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Sends raw bytes and reads until the server closes the connection.
[[nodiscard]] Response exchange(quint16 port, const QByteArray& request);

[[nodiscard]] QByteArray get(const QString& path, quint16 port, const QByteArray& host = {});
[[nodiscard]] QByteArray post(const QString& path, quint16 port, const QByteArray& body,
                              const QByteArray& type = "application/x-www-form-urlencoded");

struct SignIn {
    QProcess* process = nullptr;
    QUrl url;
    [[nodiscard]] quint16 port() const { return static_cast<quint16>(url.port()); }
    [[nodiscard]] QString path() const { return url.path(); }
};

// Starts `signin --json` in the sandbox and reads the address it prints.
[[nodiscard]] SignIn startSignIn(AgentSandbox& sandbox);
