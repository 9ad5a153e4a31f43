/*
 * Runs a program without blocking and reports through callbacks, in two ways: runProgram collects
 * the output and hands it over once at the end, while streamProgram passes on each JSON object as
 * its line arrives. run and stream do the same with the agent's own executable. Signals drive
 * everything after start(), so the caller's thread needs a running event loop. Each process object
 * is created without a parent and deletes itself after it finishes or fails to start.
 */
#include "CommandRunner.h"

#include "ChildProcess.h"
#include "LineSplitter.h"
#include "Locations.h"
#include "TextRules.h"

#include <QPointer>
#include <QProcess>

namespace Agent {

namespace {

QProcess* makeChild(const QByteArray& program, const QStringList& arguments) {
    auto* process = new QProcess;
    prepareChild(*process, program, arguments);
    // Discarded at the source, so error text neither mixes with the output nor piles up in a
    // buffer no one reads.
    process->setStandardErrorFile(QProcess::nullDevice());
    // Standard input is inherited, like environment and working directory.
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    return process;
}

class LiveCommand final : public RunningCommand {
public:
    explicit LiveCommand(QProcess* process)
        : m_process(process) {}
    void terminate() override {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->terminate();
    }

private:
    // Becomes null when the process object deletes itself, so a handle kept after the end makes
    // terminate() do nothing. Dropping the handle does not stop the child.
    QPointer<QProcess> m_process;
};

} // namespace

void runProgram(const QByteArray& program, const QStringList& arguments, const QObject* context,
                RunCallback done) {
    QProcess* process = makeChild(program, arguments);
    // Callers read the last lines of the output; a child that never stops printing keeps only
    // its most recent megabyte or so, cut at a line feed.
    auto output = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
        output->append(process->readAllStandardOutput());
        // Trimming waits for twice the limit, so the costly move of bytes does not happen on every
        // read. The search starts one limit before the end and cuts after the first line feed
        // found there; without one, exactly the limit is kept.
        if (output->size() > 2 * runOutputLimit) {
            const qsizetype cut = output->indexOf('\n', output->size() - runOutputLimit);
            output->remove(0, cut < 0 ? output->size() - runOutputLimit : cut + 1);
        }
    });
    // A child that fails to start never emits finished, so this handler and the next cannot both
    // call done. With the context gone, neither does.
    QObject::connect(process, &QProcess::errorOccurred, context, [done](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done({-1, QString()});
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, output, done](int exitCode, QProcess::ExitStatus) {
                         // For a child ended by a signal, exitCode holds the signal number.
                         output->append(process->readAllStandardOutput());
                         done({exitCode, TextRules::decodeUtf8Lenient(*output)});
                     });
    // The process object cleans up after itself whether or not the context is still there.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
}

std::shared_ptr<RunningCommand> streamProgram(const QByteArray& program, const QStringList& arguments,
                                              LineCallback onLine, ExitCallback onExit,
                                              StartFailureCallback onStartFailure) {
    QProcess* process = makeChild(program, arguments);
    // Shared by both copies of deliver below, so a line split between two reads is joined, even
    // when its rest arrives only at exit.
    auto splitter = std::make_shared<JsonLineSplitter>();
    const auto deliver = [process, splitter, onLine] {
        const QByteArray bytes = process->readAllStandardOutput();
        for (const QJsonObject& object : splitter->feed(bytes))
            onLine(object);
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, deliver);
    QObject::connect(process, &QProcess::finished, process,
                     [process, deliver, onExit](int exitCode, QProcess::ExitStatus) {
                         // Complete lines still in the pipe come first; an unterminated last line is dropped.
                         deliver();
                         // Deletion waits for the event loop, so the process is still there while
                         // the exit callback runs.
                         process->deleteLater();
                         onExit(exitCode);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, onStartFailure](QProcess::ProcessError error) {
                         // Other errors are left alone: a crash, for one, is also followed by
                         // finished, and reporting it here would tell the caller twice.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         onStartFailure();
                     });
    // Started only once the handlers are connected, so that even an early failure is reported.
    process->start();
    return std::make_shared<LiveCommand>(process);
}

void run(const QStringList& arguments, const QObject* context, RunCallback done) {
    runProgram(agentExecutableNative(), arguments, context, std::move(done));
}

std::shared_ptr<RunningCommand> stream(const QStringList& arguments, LineCallback onLine, ExitCallback onExit,
                                       StartFailureCallback onStartFailure) {
    return streamProgram(agentExecutableNative(), arguments, std::move(onLine), std::move(onExit),
                         std::move(onStartFailure));
}

} // namespace Agent
