#include "LiveJobRunner.h"

#include "JobRunnerChoice.h"
#include "LaunchdJob.h"
#include "SystemdJob.h"
#include "platform/Platform.h"

namespace Agent {

LiveJobRunner::LiveJobRunner(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup)) {
    const bool platformHasSystemd = Platform::hasUserServiceManagers();
    const std::optional<JobRunnerKind> forced = forcedJobRunner();
    const bool canRun = systemdCanRun(m_setup.label, m_setup.agentExecutable);
    // Whether a manager answers matters only where nothing else has decided already.
    const JobRunnerKind withoutManager = chooseJobRunner(forced, platformHasSystemd, canRun, false);
    const JobRunnerKind withManager = chooseJobRunner(forced, platformHasSystemd, canRun, true);
    if (withoutManager == withManager && withManager == JobRunnerKind::launchd) {
        choose(false);
        return;
    }
    m_systemd = std::make_unique<SystemdJob>(m_setup.label, m_setup.timeoutMs);
    if (withoutManager == withManager) {
        choose(true);
        return;
    }
    // A bus that never finishes greeting must not hold the window up: no answer by then is the
    // same as a manager that does not answer, which is also what the agent will find.
    m_choiceLimit.setSingleShot(true);
    connect(&m_choiceLimit, &QTimer::timeout, this, [this] { choose(false); });
    m_choiceLimit.start(2 * managerQuestionTimeoutMs);
    m_systemd->whenKnown([this](bool answers) {
        if (!m_chosen)
            choose(answers);
    });
}

LiveJobRunner::~LiveJobRunner() = default;

void LiveJobRunner::choose(bool systemd) {
    if (m_chosen)
        return;
    m_choiceLimit.stop();
    if (systemd) {
        m_chosen = m_systemd.get();
    } else {
        // Called from within the manager's answer: it goes once that has returned.
        if (m_systemd)
            m_systemd.release()->deleteLater();
        m_launchd =
            std::make_unique<LaunchdJob>(m_setup.launchctl, m_setup.target, m_setup.plist, m_setup.timeoutMs);
        m_chosen = m_launchd.get();
    }
    m_chosen->onChanged(m_changed);
    for (Waiting& waiting : std::exchange(m_waiting, {})) {
        if (waiting.context)
            m_chosen->probe(waiting.context, std::move(waiting.done));
    }
}

void LiveJobRunner::probe(const QObject* context, LaunchStateCallback done) {
    if (m_chosen)
        m_chosen->probe(context, std::move(done));
    else
        m_waiting.push_back({context, std::move(done)});
}

std::optional<QString> LiveJobRunner::program() {
    return m_chosen ? m_chosen->program() : std::nullopt;
}

void LiveJobRunner::onChanged(std::function<void()> changed) {
    m_changed = std::move(changed);
    if (m_chosen)
        m_chosen->onChanged(m_changed);
}

QString LiveJobRunner::name() const {
    return m_chosen ? m_chosen->name() : QString();
}

} // namespace Agent
