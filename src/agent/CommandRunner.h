#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Agent {

struct RunResult {
    int status = -1; // exit code, or the signal number that ended the child; -1 when it never started
    QString output;  // standard output, invalid UTF-8 replaced by U+FFFD
};

using RunCallback = std::function<void(const RunResult&)>;
using LineCallback = std::function<void(const QJsonObject&)>;
using ExitCallback = std::function<void(int status)>;
using StartFailureCallback = std::function<void()>;

// A running streamed command that its owner may end early.
class RunningCommand {
public:
    virtual ~RunningCommand() = default;
    virtual void terminate() = 0;
};

// Output that run() keeps at least of a command that prints without end.
inline constexpr qsizetype runOutputLimit = 1024 * 1024;

// Runs program (a path in the file system's bytes) to completion without blocking the event
// loop. `done` runs on the thread of `context` once the child has exited, and never if `context`
// is gone by then.
void runProgram(const QByteArray& program, const QStringList& arguments, const QObject* context,
                RunCallback done);

// Starts program and hands every JSON-object line of its output to onLine, then its exit status to
// onExit, all on the calling thread. Never waits for the child to start: when it cannot start,
// onStartFailure runs instead, later, and neither of the others ever does.
[[nodiscard]] std::shared_ptr<RunningCommand> streamProgram(const QByteArray& program,
                                                            const QStringList& arguments, LineCallback onLine,
                                                            ExitCallback onExit,
                                                            StartFailureCallback onStartFailure);

// The same, with the bundle's agent executable as the program.
void run(const QStringList& arguments, const QObject* context, RunCallback done);
[[nodiscard]] std::shared_ptr<RunningCommand> stream(const QStringList& arguments, LineCallback onLine,
                                                     ExitCallback onExit,
                                                     StartFailureCallback onStartFailure);

} // namespace Agent
