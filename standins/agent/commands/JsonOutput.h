#pragma once

#include <QJsonObject>
#include <QString>

// What commands print. The application reads the agent's standard output line by line as the
// lines arrive, so every line is flushed as soon as it is complete.
namespace Output {

// One JSON object on one line.
void jsonLine(const QJsonObject& object);

// Plain text for people; a line feed is added.
void line(const QString& text);
void errorLine(const QString& text); // on standard error

} // namespace Output
