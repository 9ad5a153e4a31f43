#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace Agent {

using Config = QMap<QString, QString>;

// The agent's settings from "config.env" in the support directory; empty when it cannot be read.
[[nodiscard]] Config readConfig();
[[nodiscard]] Config readConfigFile(const QString& path);

// The forgiving KEY=VALUE parser behind readConfig(). Never fails: what it cannot read it leaves out.
[[nodiscard]] Config parseConfig(const QByteArray& bytes);

} // namespace Agent
