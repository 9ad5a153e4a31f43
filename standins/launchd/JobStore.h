#pragma once

#include "LabelLock.h"
#include "ProcessIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What is known about a loaded job, as its supervisor last published it.
struct JobState {
    ProcessIdentity supervisor;
    ProcessIdentity job; // pid 0 while the job's program is not running
    int runs = 0;        // how many times the program has been started
    std::optional<int> lastExitCode;
    std::optional<int> lastSignal; // set instead of lastExitCode when a signal ended the program

    friend bool operator==(const JobState&, const JobState&) = default;
};

// The files that make up one loaded job inside the per-user state folder:
//   LABEL.state  the JobState as "key=value" lines, replaced atomically on every change
//   LABEL.plist  the property list as it was bootstrapped, which the supervisor runs from
//   LABEL.lock   the file whose flock serialises changes; it stays, so that the lock always
//                lives on one file
// A job is loaded while its state file exists and names a supervisor that still runs.
class JobStore {
public:
    JobStore(QString directory, QString label);

    // $XDG_RUNTIME_DIR/kivu-launchd, else ~/Library/Application Support/kivu-launchd.
    [[nodiscard]] static QString defaultDirectory();

    [[nodiscard]] const QString& directory() const { return m_directory; }
    [[nodiscard]] const QString& label() const { return m_label; }

    // Creates the folder, readable by its owner only, when it is missing.
    [[nodiscard]] bool createDirectory() const;

    // Absent when there is no record. A damaged record reads with no supervisor, so that it is
    // cleared like any record whose supervisor has gone.
    [[nodiscard]] std::optional<JobState> readState() const;
    [[nodiscard]] bool writeState(const JobState& state) const;

    [[nodiscard]] std::optional<QByteArray> readDefinition() const;
    [[nodiscard]] bool writeDefinition(const QByteArray& data) const;

    // Why the folder, the record or the stored definition cannot be trusted (FileTrust), as the
    // line that refuses it; nothing when they can be or are not there yet.
    [[nodiscard]] std::optional<QString> untrusted() const;

    // Unloads: removes the record and the definition.
    void remove() const;

    [[nodiscard]] LabelLock lock() const { return LabelLock(path(".lock")); }

private:
    [[nodiscard]] QString path(const char* suffix) const;

    QString m_directory;
    QString m_label;
};
