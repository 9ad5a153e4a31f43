#pragma once

#include "SignInForm.h"

#include <QByteArray>
#include <QString>

// The pages a person sees while connecting the reader. Everything that came from a request or a
// file is escaped before it goes into a page.
namespace SignInPage {

[[nodiscard]] QString escaped(const QString& text);

// The form, posting back to action; with the values already typed and a problem to fix, if any.
[[nodiscard]] QByteArray form(const QByteArray& action, const SignInForm::Fields& values = {},
                              const QString& problem = {});

[[nodiscard]] QByteArray connected(const QString& target, const QString& email);
[[nodiscard]] QByteArray failed(const QString& reason);

} // namespace SignInPage
