#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which service manager keeps the agent running. The application and the agent decide alike,
// from the same facts, so that both talk to the same one.
namespace Agent {

enum class JobRunnerKind { launchd, systemd };

inline constexpr char jobRunnerVariable[] = "KIVU_SERVICE_MANAGER";

// KIVU_SERVICE_MANAGER=systemd or =launchd forces one (tests, support); anything else forces none.
[[nodiscard]] std::optional<JobRunnerKind> forcedJobRunner();
[[nodiscard]] std::optional<JobRunnerKind> jobRunnerNamed(const QString& name);
[[nodiscard]] QString jobRunnerName(JobRunnerKind kind);

// Whether a systemd unit can run this agent at all: a platform with user managers, a label that
// can name a unit, and an agent path that a unit can start.
[[nodiscard]] bool systemdCanRun(const QString& label, const QByteArray& agentNativePath);

// The choice: what is forced, where systemd can be used at all; else systemd whenever it can run
// the agent and a user manager answers on the session bus; else the launchd job runner.
[[nodiscard]] JobRunnerKind chooseJobRunner(std::optional<JobRunnerKind> forced, bool platformHasSystemd,
                                            bool systemdCanRunAgent, bool managerAnswers);

// How long either side waits for the user manager to answer before deciding it does not.
inline constexpr int managerQuestionTimeoutMs = 3000;

} // namespace Agent
