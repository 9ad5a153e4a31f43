#include "SignInForm.h"

#include "agent/TextRules.h"

#include <QList>

namespace SignInForm {

namespace {

std::optional<QString> decode(QByteArray encoded) {
    encoded.replace('+', ' '); // a literal plus sign arrives as %2B
    return TextRules::decodeUtf8Strict(QByteArray::fromPercentEncoding(encoded));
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
    const Fields f{raw.email.trimmed(), raw.name.trimmed(), raw.organization.trimmed(), raw.event.trimmed()};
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
