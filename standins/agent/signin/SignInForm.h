#pragma once

#include "status/BridgeStatus.h"

#include <QByteArray>
#include <QString>

#include <variant>

// The sign-in page's form as the browser posts it (application/x-www-form-urlencoded): the
// fields email, name, organization and event.
namespace SignInForm {

struct Fields {
    QString email;
    QString name;
    QString organization;
    QString event;
};

inline constexpr qsizetype longestField = 200;

// The fields of a posted body; unknown fields are ignored, missing ones are empty. Absent when
// the body is not valid form data in UTF-8.
[[nodiscard]] std::optional<Fields> parse(const QByteArray& body);

// The account the fields describe, or what the person must correct, in words for them.
[[nodiscard]] std::variant<Account, QString> validate(const Fields& fields);

} // namespace SignInForm
