#pragma once

#include "JobState.h"
#include "LabelLock.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The files that make up one loaded job inside the per-user state folder:
//   LABEL.state  the JobState as "key=value" lines, replaced atomically on every change
//   LABEL.plist  the property list as it was bootstrapped, which the supervisor runs from
//   LABEL.summary the lines print shows from the property list, written when it is bootstrapped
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

    // Creates the folder, readable by its owner only, when it is missing; its missing parents 0755.
    [[nodiscard]] bool createDirectory() const;

    // Absent when there is no record. A damaged record reads with no supervisor, so that it is
    // cleared like any record whose supervisor has gone.
    [[nodiscard]] std::optional<JobState> readState() const;
    [[nodiscard]] bool writeState(const JobState& state) const;

    [[nodiscard]] std::optional<QByteArray> readDefinition() const;
    [[nodiscard]] bool writeDefinition(const QByteArray& data) const;

    // What print shows of the definition, rendered once so that printing needs no parser.
    [[nodiscard]] QByteArray readSummary() const; // empty when there is none
    [[nodiscard]] bool writeSummary(const QByteArray& text) const;

    // Why the folder, the record or the stored definition cannot be trusted (FileTrust), as the
    // line that refuses it; nothing when they can be or are not there yet.
    [[nodiscard]] std::optional<QString> untrusted() const;

    // Unloads: removes the record, the definition and its summary.
    void remove() const;

    [[nodiscard]] LabelLock lock() const { return LabelLock(path(".lock")); }

private:
    [[nodiscard]] QString path(const char* suffix) const;
    [[nodiscard]] std::optional<QByteArray> read(const char* suffix) const;

    QString m_directory;
    QString m_label;
};
