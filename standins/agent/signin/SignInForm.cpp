#include "SignInForm.h"

#include <QList>
#include <QStringDecoder>

namespace SignInForm {

namespace {

// A field is text the person typed, not a file: a byte order mark at its start is a character
// like any other and is kept, so that the value reads the same however often it is written and
// read again. (A decoder that drops a leading mark would turn two marks into one on each pass.)
std::optional<QString> decode(QByteArray encoded) {
    encoded.replace('+', ' '); // a literal plus sign arrives as %2B
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArray::fromPercentEncoding(encoded));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

std::optional<QString> optionalText(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Spaces at either end go, and so does every byte order mark (U+FEFF): it is invisible, means
// nothing in an address or a name, and the application's JSON reader drops one at the start of a
// text, so an account holding one would not read back as it was saved.
QString cleaned(QString text) {
    text.remove(QChar(0xFEFF));
    return text.trimmed();
}

} // namespace

std::optional<Fields> parse(const QByteArray& body) {
    Fields fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const auto name = decode(equals < 0 ? pair : pair.first(equals));
        const auto value = decode(equals < 0 ? QByteArray() : pair.sliced(equals + 1));
        if (!name || !value)
            return std::nullopt;
        if (*name == QLatin1String("email"))
            fields.email = *value;
        else if (*name == QLatin1String("name"))
            fields.name = *value;
        else if (*name == QLatin1String("organization"))
            fields.organization = *value;
        else if (*name == QLatin1String("event"))
            fields.event = *value;
    }
    return fields;
}

std::variant<Account, QString> validate(const Fields& raw) {
    const Fields f{cleaned(raw.email), cleaned(raw.name), cleaned(raw.organization), cleaned(raw.event)};
    for (const QString* field : {&f.email, &f.name, &f.organization, &f.event}) {
        if (field->size() > longestField)
            return QStringLiteral("Keep each field under %1 characters.").arg(longestField);
        if (hasControlCharacter(*field))
            return QStringLiteral("Remove line breaks and other control characters.");
    }
    const qsizetype at = f.email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == f.email.size() - 1 || f.email.contains(QLatin1Char(' ')))
        return QStringLiteral("Enter the e-mail address of your Kivu account.");
    Account account;
    account.user_email = f.email;
    account.user_name = optionalText(f.name);
    account.organization_name = optionalText(f.organization);
    account.event_name = optionalText(f.event);
    return account;
}

} // namespace SignInForm
