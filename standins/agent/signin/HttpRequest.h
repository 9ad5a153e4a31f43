#pragma once

#include <QByteArray>
#include <QMap>

// One HTTP/1.1 request read from a connection in pieces, with hard limits: the sign-in page
// listens on loopback, where any local program, or a web page through the browser, may talk to
// it, so nothing it is sent may grow without bound.
class HttpRequest {
public:
    enum class State { Incomplete, Complete, Failed };

    static constexpr qsizetype largestHead = 8 * 1024;
    static constexpr qsizetype largestBody = 4 * 1024;

    // Adds bytes received; says whether the request is whole, needs more, or cannot be served.
    State feed(const QByteArray& bytes);

    [[nodiscard]] State state() const { return m_state; }
    // The status to answer with when the request failed: 400, 413, 431 or 501.
    [[nodiscard]] int failureStatus() const { return m_failureStatus; }

    [[nodiscard]] const QByteArray& method() const { return m_method; }
    [[nodiscard]] QByteArray path() const;                         // the target without its query
    [[nodiscard]] QByteArray header(const QByteArray& name) const; // by lower-case name; empty if absent
    [[nodiscard]] bool hasHeader(const QByteArray& name) const { return m_headers.contains(name); }
    [[nodiscard]] const QByteArray& body() const { return m_body; }

private:
    State fail(int status);
    State parseHead(const QByteArray& head);

    QByteArray m_buffer;
    State m_state = State::Incomplete;
    int m_failureStatus = 0;
    qsizetype m_bodyStart = -1;
    qsizetype m_bodyLength = 0;
    QByteArray m_method;
    QByteArray m_target;
    QMap<QByteArray, QByteArray> m_headers;
    QByteArray m_body;
};
