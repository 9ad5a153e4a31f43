#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The property list of the agent's login job, in XML.
namespace JobPlist {

struct Job {
    QString label;
    QString program; // this copy's agent executable, exactly as its path reads
    QString standardOutPath;
    QString standardErrorPath;
    std::optional<QString> labelOverride; // KIVU_RFID_LABEL, passed on so that the job uses the same label
};

// Runs "program run" at load and keeps it alive, with its output in the two log files.
[[nodiscard]] QByteArray xml(const Job& job);

} // namespace JobPlist
