#pragma once

#include <QByteArray>

// Whole HTTP/1.1 responses for the sign-in page. Every one closes the connection and forbids
// caching, framing and referrers: the page's address carries its one-time token.
namespace HttpResponse {

[[nodiscard]] QByteArray html(int status, const QByteArray& body);
[[nodiscard]] QByteArray text(int status, const QByteArray& body);

// With extra header lines, each ending in CR LF.
[[nodiscard]] QByteArray build(int status, const QByteArray& contentType, const QByteArray& body,
                               const QByteArray& extraHeaders = {});

[[nodiscard]] QByteArray reasonPhrase(int status);

} // namespace HttpResponse
