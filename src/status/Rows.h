/*
 * Describes a status row as a tone, a short badge and a longer detail, and declares the functions
 * that compute one from a RowInputs.
 */
#pragma once

#include "BridgeStatus.h"

#include <QMap>
#include <QString>

#include <optional>

enum class Tone { good, waiting, bad, neutral, info };

struct Row {
    Tone tone = Tone::neutral;
    QString badge;
    QString detail;
    friend bool operator==(const Row&, const Row&) = default;
};

// What the rows are computed from: the model's status, account and configuration.
struct RowInputs {
    // These are references, not copies, so the three objects must outlive the RowInputs, and a
    // later change to them shows in the next row computed from it.
    const std::optional<BridgeStatus>& status;
    const std::optional<Account>& account;
    const QMap<QString, QString>& config;

    [[nodiscard]] bool signedOut() const;
    [[nodiscard]] bool manualToken() const;
};

namespace Rows {

[[nodiscard]] Row bridgeRow(const RowInputs& in);
[[nodiscard]] Row readerRow(const RowInputs& in);
[[nodiscard]] Row eventRow(const RowInputs& in);
[[nodiscard]] Row accountRow(const RowInputs& in);
[[nodiscard]] Row overall(const RowInputs& in);

} // namespace Rows
