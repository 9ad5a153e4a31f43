/*
 * Builds one HTTP/1.x request from bytes that arrive in pieces of any size. Bytes collect in a
 * buffer until the blank line ends the head; the head is then parsed once, and the body is awaited
 * by its declared length. Complete and Failed are final, so further bytes are ignored, and a
 * failure carries the HTTP status to answer with.
 */
#include "HttpRequest.h"

#include <QList>

namespace {

// Applied to the method and to header names. Space is not allowed, so "Host : x" and folded header
// lines are refused.
bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.' || c == '!' || c == '#' || c == '$' || c == '%' ||
                        c == '&' || c == '\'' || c == '*' || c == '+' || c == '^' || c == '`' || c == '|' ||
                        c == '~';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

HttpRequest::State HttpRequest::fail(int status) {
    m_failureStatus = status;
    m_state = State::Failed;
    m_buffer.clear();
    return m_state;
}

HttpRequest::State HttpRequest::feed(const QByteArray& bytes) {
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer += bytes;
    if (m_bodyStart < 0) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // A head of the largest size may still be followed by the start of its blank line. Only a
        // buffer too long to hold both fails: failing any sooner would make the outcome depend on
        // where the connection happened to cut the bytes.
        if (end < 0)
            return m_buffer.size() >= largestHead + 4 ? fail(431) : m_state;
        if (end > largestHead)
            return fail(431);
        if (parseHead(m_buffer.first(end)) == State::Failed)
            return m_state;
        // Marks the head as parsed, so later calls go straight to the body; the 4 skips the blank
        // line's bytes.
        m_bodyStart = end + 4;
    }
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return m_state;
    // Bytes beyond the declared length are dropped, not kept for another request.
    m_body = m_buffer.mid(m_bodyStart, m_bodyLength);
    m_buffer.clear();
    m_state = State::Complete;
    return m_state;
}

HttpRequest::State HttpRequest::parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    // Exactly three parts: a doubled space makes a fourth, empty one and fails. Targets such as
    // "*" or a full address fail too.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1."))
        return fail(400);
    m_method = requestLine[0];
    m_target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(400);
        // Stored in lower case, so "Host" and "host" count as the same header.
        const QByteArray name = line.first(colon).toLower();
        if (m_headers.contains(name) && (name == "content-length" || name == "host"))
            return fail(400); // two answers to one question smuggle requests past checks
        m_headers.insert(name, line.sliced(colon + 1).trimmed());
    }
    if (m_headers.contains("transfer-encoding"))
        return fail(501); // nothing this page receives needs chunked bodies
    if (m_headers.contains("content-length")) {
        const QByteArray text = m_headers.value("content-length");
        bool ok = !text.isEmpty();
        for (const char c : text)
            ok = ok && c >= '0' && c <= '9';
        // Digits only, so "+5" and "-1" fail. More than nine characters gives 400, even for
        // "0000000005"; a shorter number over the limit gives 413.
        const qint64 length = ok && text.size() <= 9 ? text.toLongLong() : -1;
        if (length < 0)
            return fail(400);
        if (length > largestBody)
            return fail(413);
        m_bodyLength = length;
    }
    return m_state;
}

// The target up to the first "?", not percent-decoded: "/a%20b?x=1" gives "/a%20b".
QByteArray HttpRequest::path() const {
    const qsizetype query = m_target.indexOf('?');
    return query < 0 ? m_target : m_target.first(query);
}

// The name must be given in lower case. An absent header and an empty one both give an empty
// result.
QByteArray HttpRequest::header(const QByteArray& name) const {
    return m_headers.value(name);
}
