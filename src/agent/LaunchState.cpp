#include "LaunchState.h"

#include "Locations.h"
#include "PropertyList.h"
#include "SmallFile.h"
#include "TextRules.h"
#include "platform/Platform.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <unistd.h>

namespace Agent {

std::optional<qint64> pidFromPrintOutput(const QByteArray& output) {
    const QString text = QString::fromUtf8(output);
    static const QLatin1String prefix("pid = ");
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView trimmed = TextRules::trimHorizontal(line);
        if (!trimmed.startsWith(prefix))
            continue;
        if (const auto pid = TextRules::parseInt64(trimmed.sliced(prefix.size())))
            return pid;
    }
    return std::nullopt;
}

QString serviceTarget() {
    return QStringLiteral("gui/") + QString::number(static_cast<qulonglong>(getuid())) + QLatin1Char('/') +
           label();
}

LaunchState launchStateFrom(const QString& tool, const QString& target, int timeoutMs) {
    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("print"), target});
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // One deadline for starting and finishing together.
    const QDeadlineTimer deadline(timeoutMs);
    process.start();
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime())))
        return {false, std::nullopt, process.error() == QProcess::Timedout};
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(1000);
        return {false, std::nullopt, true};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return {true, pidFromPrintOutput(process.readAllStandardOutput())};
}

LaunchState launchState() {
    return launchStateFrom(Platform::launchctlPath(mainBundle()), serviceTarget());
}

std::optional<QString> launchAgentProgramIn(const QString& plistPath) {
    const auto data = Agent::readSmallFile(plistPath);
    return data ? PropertyList::firstStringOfArray(*data, "ProgramArguments") : std::nullopt;
}

std::optional<QString> launchAgentProgram() {
    return launchAgentProgramIn(launchAgentPlist());
}

} // namespace Agent
