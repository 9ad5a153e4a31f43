/*
 * Reads each process's state, parent, start time and environment from /proc. Processes may end
 * between being listed and being read; their files then fail to open and they are passed over.
 */
#include "ProcessScan.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace ProcessScan {

namespace {

// Fields 3 onwards of /proc/PID/stat; fields[0] is the state.
QList<QByteArray> statFields(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The name is in parentheses and may itself hold spaces or ')', so the last ')' ends it: "7
    // (a) b) S 1" gives "S" and "1".
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>() : line.mid(nameEnd + 2).split(' ');
}

QList<pid_t> allPids() {
    QList<pid_t> pids;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        if (ok)
            pids.append(pid);
    }
    return pids;
}

} // namespace

bool isRunning(pid_t pid) {
    const QList<QByteArray> fields = statFields(pid);
    return !fields.isEmpty() && fields[0] != "Z" && fields[0] != "X";
}

std::optional<quint64> startTime(pid_t pid) {
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    // fields[0] is field 3, so field 22 is at index 19.
    const quint64 value = fields.size() > 19 ? fields[19].toULongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

QList<pid_t> withEnvironmentEntry(const QByteArray& entry) {
    QList<pid_t> matches;
    for (const pid_t pid : allPids()) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        // Compares whole NUL-separated entries, so A=1 does not match A=10.
        if (file.open(QIODevice::ReadOnly) && file.readAll().split('\0').contains(entry) && isRunning(pid))
            matches.append(pid);
    }
    return matches;
}

void reapAdoptedChildren() {
    const QByteArray self = QByteArray::number(::getpid());
    for (const pid_t pid : allPids()) {
        const QList<QByteArray> fields = statFields(pid);
        // fields[1] is the parent's pid. This takes any zombie child, even one a QProcess has yet
        // to collect, so call it when none is pending.
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ::waitpid(pid, nullptr, WNOHANG);
    }
}

} // namespace ProcessScan
