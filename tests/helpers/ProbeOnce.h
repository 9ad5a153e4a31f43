#pragma once

#include "agent/LaunchState.h"
#include "agent/SystemdJob.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>

// One job probe, waited for in a local event loop: for tests and benchmarks, which may wait
// where the window never does.
inline Agent::LaunchState probeOnce(const QString& tool, const QString& target,
                                    int timeoutMs = Agent::launchStateTimeoutMs) {
    QObject context;
    QEventLoop loop;
    Agent::LaunchState answer = Agent::LaunchState::noAnswer();
    Agent::probeLaunchState(
        QFile::encodeName(tool), target, &context,
        [&](const Agent::LaunchState& state) {
            answer = state;
            loop.quit();
        },
        timeoutMs);
    loop.exec();
    return answer;
}

// The same, of a unit in the user manager on this process's session bus.
inline Agent::LaunchState probeSystemdOnce(const QString& label,
                                           int timeoutMs = Agent::launchStateTimeoutMs) {
    QObject context;
    QEventLoop loop;
    Agent::LaunchState answer = Agent::LaunchState::noAnswer();
    Agent::SystemdJob job(label, timeoutMs);
    job.probe(&context, [&](const Agent::LaunchState& state) {
        answer = state;
        loop.quit();
    });
    loop.exec();
    return answer;
}
