#include "SystemdUnitFile.h"

#include "agent/SystemdNames.h"

#include <QFile>

namespace SystemdUnitFile {

namespace {

// A value that runs to the end of its line: no line breaks or other control characters.
bool fitsOnALine(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> service(const Jobs::Job& job) {
    using Agent::Systemd::escapeSpecifiers;
    if (!Agent::Systemd::isUnitProgram(QFile::encodeName(job.program)) || !fitsOnALine(job.outputLog) ||
        !fitsOnALine(job.errorLog) || (job.labelOverride && !Agent::Systemd::isUnitLabel(*job.labelOverride)))
        return std::nullopt;
    QByteArray text;
    text += "# Written by Kivu RFID Bridge Agent (\"ensure\"); removed by its \"uninstall\".\n";
    text += "[Unit]\n";
    text += "Description=Kivu RFID Bridge Agent\n";
    text += "Wants=" + Agent::Systemd::timerUnit(job.label).toUtf8() + "\n";
    text += "StartLimitIntervalSec=" + QByteArray::number(startLimitSeconds) + "s\n";
    text += "StartLimitBurst=1\n";
    text += "\n[Service]\n";
    // The agent itself is the main process, so its pid is the unit's MainPID.
    text += "Type=exec\n";
    // Quoted, since bundle paths have spaces; "$" stays as it is in a program's path.
    text += "ExecStart=\"" + escapeSpecifiers(job.program).toUtf8() + "\" run\n";
    if (job.labelOverride)
        text += "Environment=\"KIVU_RFID_LABEL=" + escapeSpecifiers(*job.labelOverride).toUtf8() + "\"\n";
    text += "Restart=always\n";
    text += "RestartSec=" + QByteArray::number(restartSeconds) + "s\n";
    text += "TimeoutStopSec=10s\n";
    // Files, not the journal: not every user manager has one, and the logs are opened as files.
    text += "StandardOutput=append:" + escapeSpecifiers(job.outputLog).toUtf8() + "\n";
    text += "StandardError=append:" + escapeSpecifiers(job.errorLog).toUtf8() + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=default.target\n";
    return text;
}

QByteArray timer(const Jobs::Job& job) {
    QByteArray text;
    text += "# Written by Kivu RFID Bridge Agent (\"ensure\"); removed by its \"uninstall\".\n";
    text += "[Unit]\n";
    text += "Description=Kivu RFID Bridge Agent, started again after a crash loop\n";
    text += "PartOf=" + Agent::Systemd::serviceUnit(job.label).toUtf8() + "\n";
    text += "\n[Timer]\n";
    text += "OnUnitInactiveSec=" + QByteArray::number(retrySeconds) + "s\n";
    text += "AccuracySec=1s\n";
    return text;
}

} // namespace SystemdUnitFile
