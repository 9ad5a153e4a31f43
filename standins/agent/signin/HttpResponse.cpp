/*
 * Puts together a complete HTTP/1.1 response as one byte array: status line, fixed headers, the
 * caller's extra headers, a blank line and the body. The HTML and plain text variants only choose
 * the content type and leave the rest to the general builder.
 */
#include "HttpResponse.h"

namespace HttpResponse {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray build(int status, const QByteArray& contentType, const QByteArray& body,
                 const QByteArray& extraHeaders) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    // Counts bytes, not characters, so the body must already be encoded.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Inline styles are allowed because the page carries its own style element, and form-action
    // lets the form post back here.
    response += "Connection: close\r\n"
                "Cache-Control: no-store\r\n"
                "Referrer-Policy: no-referrer\r\n"
                "X-Content-Type-Options: nosniff\r\n"
                "X-Frame-Options: DENY\r\n"
                "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                "frame-ancestors 'none'; base-uri 'none'\r\n";
    // Inserted as given: without its closing CR LF, the next one would end that header instead of
    // the head.
    response += extraHeaders;
    response += "\r\n";
    response += body;
    return response;
}

QByteArray html(int status, const QByteArray& body) {
    return build(status, "text/html; charset=utf-8", body);
}

QByteArray text(int status, const QByteArray& body) {
    return build(status, "text/plain; charset=utf-8", body);
}

} // namespace HttpResponse
