/*
 * Builds the sign-in pages as UTF-8 HTML: the form, the success page and the failure page. Each
 * assembles its own content, escaping the text it was given, and hands it to one shared shell that
 * adds the head and style. The shell inserts that content as it is, so escaping must be done by
 * then. Nothing is kept between calls: the form shows earlier input again only when the caller
 * passes it back.
 */
#include "SignInPage.h"

namespace SignInPage {

namespace {

// Takes the title as plain text but content as finished markup. Both go in with one arg call,
// which fills the places in a single pass, so a title containing "%2" does not pull in the
// content.
QString page(const QString& title, const QString& content) {
    return QStringLiteral(
               "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>"
               "body{font:15px/1.45 -apple-system,'Inter',system-ui,sans-serif;background:#ececec;color:#222;"
               "margin:0;padding:48px 16px}"
               "main{max-width:420px;margin:auto;background:#fff;border-radius:12px;padding:28px 32px;"
               "box-shadow:0 1px 4px rgba(0,0,0,.12)}"
               "h1{font-size:20px;margin:0 0 12px}label{display:block;margin:14px 0 4px;font-weight:600}"
               "small{font-weight:400;color:#777}"
               "input{box-sizing:border-box;width:100%;font:inherit;padding:7px 9px;border:1px solid #bbb;"
               "border-radius:6px}"
               "button{margin-top:22px;width:100%;font:inherit;font-weight:600;padding:9px;border:0;"
               "border-radius:6px;background:#007aff;color:#fff;cursor:pointer}"
               ".problem{color:#c62828;font-weight:600}.note{color:#777;font-size:13px;margin-top:20px}"
               "</style></head><body><main>%2</main></body></html>\n")
        .arg(escaped(title), content);
}

// The name serves as the label's target, the id and the posted field name. The value is escaped
// for its double-quoted attribute, while extra is raw markup and must start with a space. Here too
// a single pass matters: a typed "%5" stays text and is not replaced by extra.
QString field(const char* name, const QString& label, const QString& hint, const QString& value,
              const char* extra) {
    return QStringLiteral("<label for=\"%1\">%2%3</label><input id=\"%1\" name=\"%1\" value=\"%4\"%5>")
        .arg(QLatin1String(name), escaped(label),
             hint.isEmpty() ? QString() : QStringLiteral(" <small>%1</small>").arg(escaped(hint)),
             escaped(value), QLatin1String(extra));
}

} // namespace

// Each character is replaced once, in one pass, so the ampersands it adds are not escaped again:
// "a<b&c" becomes "a&lt;b&amp;c". Applying it twice would show the entities to the reader. Both
// quote marks are covered, so the result also fits inside a quoted attribute.
QString escaped(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '\'':
            result += QLatin1String("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QByteArray form(const QByteArray& action, const SignInForm::Fields& values, const QString& problem) {
    QString content =
        QStringLiteral("<h1>Connect this reader to Kivu</h1>"
                       "<p>Sign in with a Kivu organization owner or admin account. "
                       "Taps on this reader then check people in for what you choose here.</p>");
    if (!problem.isEmpty())
        content += QStringLiteral("<p class=\"problem\">%1</p>").arg(escaped(problem));
    content +=
        QStringLiteral("<form method=\"post\" action=\"%1\">").arg(escaped(QString::fromLatin1(action)));
    // The field names here must match those that SignInForm::parse compares, since it ignores
    // unknown ones. The required and email checks run only in the browser; SignInForm::validate
    // decides on the server.
    content +=
        field("email", QStringLiteral("E-mail"), {}, values.email, " type=\"email\" required autofocus");
    content += field("name", QStringLiteral("Name"), QStringLiteral("optional"), values.name, "");
    content += field("organization", QStringLiteral("Organization"),
                     QStringLiteral("empty: every organization you manage"), values.organization, "");
    content += field("event", QStringLiteral("Event"), QStringLiteral("optional"), values.event, "");
    content += QStringLiteral("<button type=\"submit\">Connect reader</button></form>"
                              "<p class=\"note\">This page only works once and only on this computer.</p>");
    return page(QStringLiteral("Connect this reader to Kivu"), content).toUtf8();
}

QByteArray connected(const QString& target, const QString& email) {
    return page(QStringLiteral("Reader connected"),
                QStringLiteral("<h1>Reader connected</h1><p><strong>%1</strong></p>"
                               "<p>Signed in as %2. You can close this window.</p>")
                    .arg(escaped(target), escaped(email)))
        .toUtf8();
}

// Takes the reason as plain text and escapes it here, so callers must not pass markup or text
// already escaped.
QByteArray failed(const QString& reason) {
    return page(QStringLiteral("Couldn't connect the reader"),
                QStringLiteral("<h1>Couldn't connect the reader</h1><p>%1</p>"
                               "<p>Close this window and start signing in again from the app.</p>")
                    .arg(escaped(reason)))
        .toUtf8();
}

} // namespace SignInPage
