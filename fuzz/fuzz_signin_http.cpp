// The sign-in page's side of a connection: one HTTP request read in pieces, and the form the
// browser posts. The input is what the connection delivers. The request must read the same
// however the bytes arrive, and a form must read back as the same fields once written again.
#include "AgentHome.h"
#include "files/Credentials.h"
#include "files/SupportFiles.h"
#include "signin/HttpRequest.h"
#include "signin/SignInForm.h"

#include <QByteArray>
#include <QDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <variant>

namespace {

HttpRequest inPieces(const QByteArray& bytes, qsizetype piece) {
    HttpRequest request;
    for (qsizetype i = 0; i < bytes.size() && request.state() == HttpRequest::State::Incomplete; i += piece)
        (void)request.feed(bytes.mid(i, piece));
    return request;
}

bool same(const HttpRequest& a, const HttpRequest& b) {
    if (a.state() != b.state() || a.failureStatus() != b.failureStatus())
        return false;
    if (a.state() != HttpRequest::State::Complete)
        return true;
    for (const char* name : {"host", "origin", "content-type", "content-length", "sec-fetch-site"}) {
        if (a.header(name) != b.header(name) || a.hasHeader(name) != b.hasHeader(name))
            return false;
    }
    return a.method() == b.method() && a.path() == b.path() && a.body() == b.body();
}

QByteArray encoded(const SignInForm::Fields& fields) {
    const auto field = [](const char* name, const QString& value) {
        return QByteArray(name) + '=' + value.toUtf8().toPercentEncoding();
    };
    return field("email", fields.email) + '&' + field("name", fields.name) + '&' +
           field("organization", fields.organization) + '&' + field("event", fields.event);
}

void form(const QByteArray& body) {
    const auto fields = SignInForm::parse(body);
    if (!fields)
        return;
    const auto again = SignInForm::parse(encoded(*fields));
    if (!again || again->email != fields->email || again->name != fields->name ||
        again->organization != fields->organization || again->event != fields->event)
        __builtin_trap();
    const auto checked = SignInForm::validate(*fields);
    const auto* account = std::get_if<Account>(&checked);
    if (!account)
        return;
    if (!account->user_email || !account->user_email->contains(QLatin1Char('@')))
        __builtin_trap();
    // The account the agent saves is the one the application then reads.
    QString error;
    if (!Credentials::write(*account, &error))
        std::abort(); // the fuzzer's own folder must be writable
    const auto saved = Credentials::read();
    if (!saved || saved->user_email != account->user_email || saved->user_name != account->user_name ||
        saved->organization_name != account->organization_name || saved->event_name != account->event_name)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    useAgentHomeOfOwn();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const HttpRequest whole = inPieces(bytes, std::max<qsizetype>(bytes.size(), 1));
    const qsizetype piece = size == 0 ? 1 : data[size - 1] % 31 + 1;
    if (!same(whole, inPieces(bytes, piece)))
        __builtin_trap();
    if (whole.state() == HttpRequest::State::Complete) {
        (void)whole.header("content-type");
        form(whole.body());
    } else {
        // Most inputs never make a whole request; the form reader gets them as a body.
        form(bytes);
    }
    return 0;
}
