#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A service manager that keeps the agent's bridge running: launchd (on Linux, the bundle's
// stand-in for it) or a systemd user manager. Each call prints nothing; what went wrong is
// returned in words for a person.
namespace Jobs {

// What the job runs: this copy of the agent with "run", its output in the two log files.
struct Job {
    QString label;
    QString program;
    QString outputLog;
    QString errorLog;
    std::optional<QString> labelOverride; // KIVU_RFID_LABEL, passed on so that the job uses the same label
};

struct JobState {
    bool loaded = false;
    std::optional<qint64> pid;
    std::optional<QString> program; // what the job starts, as the manager has it
    QString detail;                 // the manager's own words for the state, when it has some
};

class Backend {
public:
    virtual ~Backend() = default;

    [[nodiscard]] virtual QString name() const = 0;

    // Installs the job for `job` and makes sure it runs exactly that: loads it when it is not,
    // reloads it when what runs is out of date. Returns an error, or nothing on success.
    [[nodiscard]] virtual std::optional<QString> ensure(const Job& job) = 0;
    // Replaces the job's process with a new one.
    [[nodiscard]] virtual std::optional<QString> restart() = 0;
    // Stops the job and removes everything of it; no process of the job is left.
    [[nodiscard]] virtual std::optional<QString> uninstall() = 0;

    // The job as the manager sees it; absent, with why, when the manager cannot be asked.
    [[nodiscard]] virtual std::optional<JobState> state(QString* error) = 0;
    // Whether anything of the job is there under this manager: its file, or the loaded job.
    [[nodiscard]] virtual bool hasJob() = 0;

    // One line for selftest: whether the manager can be used, and how.
    struct Check {
        bool passed = false;
        QString detail;
    };
    [[nodiscard]] virtual Check check() = 0;
};

} // namespace Jobs
