/*
 * Runs launchctl, waiting for it to end, and finds the program path in what it prints. call()
 * turns each way of getting no exit code into status -1 with a sentence in error, so callers can
 * tell a tool that gave no answer from one that answered with a failure.
 */
#include "Launchctl.h"

#include "files/Installation.h"

#include "agent/TextRules.h"

#include <QProcess>

#include <unistd.h>

namespace Launchctl {

namespace {
constexpr int timeoutMs = 20000;
}

Result call(const QStringList& arguments) {
    QProcess process;
    process.setProgram(Installation::launchctl());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Starting and finishing each get timeoutMs, so a call can take about 40 seconds before the
    // tool is killed.
    if (!process.waitForStarted(timeoutMs))
        return {-1, {}, QStringLiteral("Can't run %1: %2").arg(process.program(), process.errorString())};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished(-1);
        return {-1,
                {},
                QStringLiteral("%1 %2 did not finish in time.")
                    .arg(process.program(), arguments.join(QLatin1Char(' ')))};
    }
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAllStandardOutput(), QStringLiteral("%1 crashed.").arg(process.program())};
    return {process.exitCode(), process.readAllStandardOutput(), error};
}

QString domain() {
    return QStringLiteral("gui/") + QString::number(static_cast<qulonglong>(getuid()));
}

std::optional<QString> programIn(const QByteArray& printOutput) {
    static const QLatin1String prefix("program = ");
    const QString text = QString::fromUtf8(printOutput);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView trimmed = TextRules::trimHorizontal(line);
        // The first line that begins with the prefix wins: "program = /opt/agent" gives
        // "/opt/agent".
        if (trimmed.startsWith(prefix))
            return trimmed.sliced(prefix.size()).toString();
    }
    return std::nullopt;
}

} // namespace Launchctl
