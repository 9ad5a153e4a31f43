#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Calls of the launchctl tool that controls the agent's login job, each bounded in time.
namespace Launchctl {

struct Result {
    int status = -1; // -1: the tool could not be run, or did not end in time
    QByteArray output;
    QString error; // what it said on standard error, or why it could not be run
};

[[nodiscard]] Result call(const QStringList& arguments);

// "gui/UID", the user's own domain.
[[nodiscard]] QString domain();

// The job's program in the output of "print": the line "program = PATH", when there is one.
[[nodiscard]] std::optional<QString> programIn(const QByteArray& printOutput);

} // namespace Launchctl
