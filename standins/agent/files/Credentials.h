#pragma once

#include "status/BridgeStatus.h"

#include <QString>

#include <optional>

// credentials.json: the account this reader is signed in with. The application reads it with its
// own strict decoder, so the agent reads it the same way: a file that would not decode there
// counts as no account here either.
namespace Credentials {

[[nodiscard]] std::optional<Account> read();

// Written owner-only and atomically. Empty fields are left out of the file.
[[nodiscard]] bool write(const Account& account, QString* error);

// True when no credentials file is left afterwards.
[[nodiscard]] bool remove(QString* error);

} // namespace Credentials
