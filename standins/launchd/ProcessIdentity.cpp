#include "ProcessIdentity.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

struct ProcStat {
    char state = 0;
    quint64 startTime = 0;
};

std::optional<ProcStat> readProcStat(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // The command name in parentheses may itself hold spaces and parentheses; the last ')' ends it.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // fields[0] is the line's field 3 (the state), so field 22 (the start time) is fields[19].
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcStat{fields[0].at(0), startTime};
}

} // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid) {
    const auto stat = readProcStat(pid);
    if (!stat)
        return std::nullopt;
    return ProcessIdentity{pid, stat->startTime};
}

bool ProcessIdentity::isRunning() const {
    const auto stat = readProcStat(pid);
    return stat && stat->startTime == startTime && stat->state != 'Z' && stat->state != 'X';
}
