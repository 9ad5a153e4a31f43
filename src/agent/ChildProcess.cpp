#include "ChildProcess.h"

#include <QFile>

#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace Agent {

namespace {

// Everything the child needs, laid out before fork: the child may not allocate.
struct ExactExec {
    std::vector<QByteArray> strings;
    std::vector<char*> argv;
};

std::shared_ptr<ExactExec> exactExec(const QByteArray& program, const QStringList& arguments) {
    auto exec = std::make_shared<ExactExec>();
    exec->strings.push_back(program);
    for (const QString& argument : arguments)
        exec->strings.push_back(argument.toLocal8Bit());
    for (QByteArray& string : exec->strings)
        exec->argv.push_back(string.data());
    exec->argv.push_back(nullptr);
    return exec;
}

} // namespace

void prepareChild(QProcess& process, const QByteArray& program, const QStringList& arguments,
                  ChildOptions options) {
    const QString decoded = QFile::decodeName(program);
    process.setProgram(decoded);
    process.setArguments(arguments);
    const bool exact = QFile::encodeName(decoded) != program;
    if (!exact && !options.ownProcessGroup)
        return;
    const std::shared_ptr<ExactExec> exec = exact ? exactExec(program, arguments) : nullptr;
    process.setChildProcessModifier([exec, options] {
        if (options.ownProcessGroup)
            ::setpgid(0, 0);
        // On success this never returns; on failure QProcess's own attempt fails the same way
        // and reports it.
        if (exec)
            ::execv(exec->argv.front(), exec->argv.data());
    });
}

void killProcessGroup(qint64 leader) {
    if (leader > 1)
        ::kill(-static_cast<pid_t>(leader), SIGKILL);
}

} // namespace Agent
