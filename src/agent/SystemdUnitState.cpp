/*
 * Reads meaning out of property values that a systemd manager has already returned, without bus
 * calls or state of its own. One function reduces three state strings to a yes or no; the other
 * walks a D-Bus array to the path of its first command.
 */
#include "SystemdUnitState.h"

#include <QDBusArgument>
#include <QStringList>

namespace Agent::Systemd {

bool countsAsLoaded(const QString& loadState, const QString& unitFileState, const QString& activeState) {
    const bool startsAtLogin =
        unitFileState == QLatin1String("enabled") || unitFileState == QLatin1String("enabled-runtime") ||
        unitFileState == QLatin1String("linked") || unitFileState == QLatin1String("linked-runtime");
    return loadState == QLatin1String("loaded") && startsAtLogin && activeState != QLatin1String("failed");
}

std::optional<QString> firstExecPath(const QVariant& execStart) {
    if (execStart.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto argument = execStart.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    std::optional<QString> path;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString program;
        QStringList arguments;
        bool ignoreFailure = false;
        qulonglong startRealtime = 0, startMonotonic = 0, exitRealtime = 0, exitMonotonic = 0;
        quint32 pid = 0;
        qint32 code = 0, status = 0;
        argument.beginStructure();
        // Extraction follows the signature field by field (s, as, b, four t, u, two i), so the
        // unused fields must be read too, in this order and with these widths.
        argument >> program >> arguments >> ignoreFailure >> startRealtime >> startMonotonic >>
            exitRealtime >> exitMonotonic >> pid >> code >> status;
        argument.endStructure();
        // Later commands are read through but not kept; an empty array leaves the result absent.
        if (!path)
            path = program;
    }
    argument.endArray();
    return path;
}

} // namespace Agent::Systemd
