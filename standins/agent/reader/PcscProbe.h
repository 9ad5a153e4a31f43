#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// One look at the smart-card service, for the self-test: the readers it knows, or why it
// could not be asked.
namespace PcscProbe {

[[nodiscard]] std::variant<QStringList, QString> readers();

} // namespace PcscProbe
