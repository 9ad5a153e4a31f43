#pragma once

#include <QString>

// The agent's own log. Under the job runner, standard output and standard error are the two log
// files, so every line carries its time and is flushed at once: a crash must not eat the lines
// that explain it.
namespace Log {

void info(const QString& line);  // standard output
void error(const QString& line); // standard error

} // namespace Log
