#include "LaunchState.h"

#include "ChildProcess.h"
#include "Locations.h"
#include "PropertyList.h"
#include "SmallFile.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace Agent {

std::optional<qint64> pidFromPrintOutput(const QByteArray& output) {
    const QString text = TextRules::decodeUtf8Lenient(output);
    static const QLatin1String prefix("pid = ");
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView trimmed = TextRules::trimHorizontal(line);
        if (!trimmed.startsWith(prefix))
            continue;
        if (const auto pid = TextRules::parseInt64(trimmed.sliced(prefix.size())))
            return pid;
    }
    return std::nullopt;
}

QString serviceTarget() {
    return QStringLiteral("gui/") + QString::number(static_cast<qulonglong>(getuid())) + QLatin1Char('/') +
           label();
}

namespace {

// A probe's answer: enough of launchctl's output to find a pid line in, however much it prints.
constexpr qsizetype probeOutputLimit = 256 * 1024;

struct Probe {
    QPointer<const QObject> context;
    LaunchStateCallback done;
    qint64 leader = 0;
    QByteArray output;
    bool delivered = false;

    void keep(const QByteArray& chunk) {
        if (output.size() < probeOutputLimit)
            output.append(chunk.first(std::min(chunk.size(), probeOutputLimit - output.size())));
    }

    void deliver(const LaunchState& state) {
        if (delivered)
            return;
        delivered = true;
        if (context)
            done(state);
    }
};

} // namespace

void probeLaunchState(const QByteArray& tool, const QString& target, const QObject* context,
                      LaunchStateCallback done, int timeoutMs) {
    auto probe = std::make_shared<Probe>();
    probe->context = context;
    probe->done = std::move(done);

    // It goes once the child has been reaped, never while it runs, since destroying a running
    // QProcess waits for it. The application object owns it only so that a probe still out when
    // the application ends is cleaned up with it, rather than left behind.
    QObject* owner = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread())
        owner = nullptr;
    auto* process = new QProcess(owner);
    prepareChild(*process, tool, {QStringLiteral("print"), target}, {.ownSession = true});
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);

    // The child's pid from the fork, before it is reported started; until the child has been
    // reaped, which would have delivered an answer, the pid cannot belong to anyone else.
    const auto leader = [probe, process] {
        return probe->leader ? probe->leader : process->processId();
    };
    const auto giveUp = [leader] {
        const qint64 pid = leader();
        killProcessTree(pid);
        if (pid > 1)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    };

    // The limit counts from now, not from the reported start: a start that never completes is
    // no answer too, and must not hold refreshing up.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    limit->setInterval(timeoutMs);
    QObject::connect(limit, &QTimer::timeout, process, [probe, giveUp] {
        giveUp();
        probe->deliver(LaunchState::noAnswer());
    });

    QObject::connect(process, &QProcess::started, process,
                     [process, probe] { probe->leader = process->processId(); });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, probe] { probe->keep(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, probe, limit](int exitCode, QProcess::ExitStatus exitStatus) {
                         limit->stop();
                         probe->keep(process->readAllStandardOutput());
                         // Nothing the tool started may outlive it.
                         killProcessGroup(probe->leader);
                         if (exitStatus != QProcess::NormalExit)
                             probe->deliver(LaunchState::noAnswer());
                         else if (exitCode != 0)
                             probe->deliver({});
                         else
                             probe->deliver({true, pidFromPrintOutput(probe->output)});
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, probe, limit](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         // A tool that cannot be started (not executable, no memory to fork)
                         // says nothing about the job either.
                         limit->stop();
                         probe->deliver(LaunchState::noAnswer());
                         process->deleteLater();
                     });
    if (context) {
        QObject::connect(context, &QObject::destroyed, process, [probe, giveUp] {
            if (!probe->delivered)
                giveUp();
        });
    }
    limit->start();
    process->start();
}

std::optional<QString> launchAgentProgramIn(const QString& plistPath) {
    const auto data = Agent::readSmallFile(plistPath);
    return data ? PropertyList::firstStringOfArray(*data, "ProgramArguments") : std::nullopt;
}

std::optional<QString> launchAgentProgram() {
    return launchAgentProgramIn(launchAgentPlist());
}

} // namespace Agent
