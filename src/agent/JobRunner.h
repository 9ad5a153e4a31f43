#pragma once

#include "LaunchState.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace Agent {

// What the application asks of the service manager that keeps the agent running: how the job
// stands, and which program it starts. launchd (or its stand-in) and a systemd user manager
// answer alike.
class JobRunner {
public:
    virtual ~JobRunner() = default;

    // Asks without blocking; `done` runs on the thread of `context`, exactly once and never after
    // `context` is gone, with the answer or with LaunchState::noAnswer() / away().
    virtual void probe(const QObject* context, LaunchStateCallback done) = 0;

    // The program the job starts, as the job runner has it now; absent when it has none.
    [[nodiscard]] virtual std::optional<QString> program() = 0;

    // From now on `changed` runs soon after the job may have changed, where the job runner tells;
    // an empty function stops it.
    virtual void onChanged(std::function<void()> changed) = 0;

    [[nodiscard]] virtual QString name() const = 0;
};

} // namespace Agent
