#include "LaunchState.h"

#include "ChildProcess.h"
#include "Locations.h"
#include "PropertyList.h"
#include "QuietChild.h"
#include "SmallFile.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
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
    bool delivered = false;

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

    // The child is heard from once, when it has ended: its start and its output cost the thread
    // that runs the window no wake-up of their own, every two seconds. The application object
    // owns it only so that a probe still out when the application ends is cleaned up with it,
    // rather than left behind.
    QObject* owner = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread())
        owner = nullptr;
    auto* child = new QuietChild(owner);
    if (!child->start(tool, {"print", QFile::encodeName(target)}, probeOutputLimit)) {
        // A tool that cannot be started (missing, not executable, no memory to fork) says nothing
        // about the job either; answered as a probe that ran would be, after this call returns.
        delete child;
        QTimer::singleShot(0, [probe] { probe->deliver(LaunchState::noAnswer()); });
        return;
    }
    probe->leader = child->pid();
    const auto giveUp = [leader = probe->leader] {
        // The pid cannot belong to anyone else until the child has been reaped, which would have
        // delivered the answer first.
        killProcessTree(leader);
        ::kill(static_cast<pid_t>(leader), SIGKILL);
    };

    // A tool that does not end in time is no answer, and is ended.
    auto* limit = new QTimer(child);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, child, [probe, giveUp] {
        giveUp();
        probe->deliver(LaunchState::noAnswer());
    });
    QObject::connect(child, &QuietChild::ended, child, [child, probe, limit](bool normalExit, int exitCode) {
        limit->stop();
        // Nothing the tool started may outlive it.
        killProcessGroup(probe->leader);
        if (!normalExit)
            probe->deliver(LaunchState::noAnswer());
        else if (exitCode != 0)
            probe->deliver({});
        else
            probe->deliver({true, pidFromPrintOutput(child->output())});
    });
    if (context) {
        QObject::connect(context, &QObject::destroyed, child, [probe, giveUp] {
            if (!probe->delivered)
                giveUp();
        });
    }
    limit->start(timeoutMs);
}

std::optional<QString> launchAgentProgramIn(const QString& plistPath) {
    const auto data = Agent::readSmallFile(plistPath);
    return data ? PropertyList::firstStringOfArray(*data, "ProgramArguments") : std::nullopt;
}

std::optional<QString> launchAgentProgram() {
    return launchAgentProgramIn(launchAgentPlist());
}

} // namespace Agent
