#include "JobSummary.h"

namespace JobSummary {

namespace {

// Values quoted from the job stay on their line, so that no line of ours can be taken for another.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

} // namespace

QByteArray render(const JobDefinition& job) {
    QString text = QStringLiteral("\tprogram = %1\n").arg(oneLine(job.programArguments.first()));
    text += QStringLiteral("\targuments = %1\n").arg(oneLine(job.programArguments.join(QLatin1Char(' '))));
    if (!job.workingDirectory.isEmpty())
        text += QStringLiteral("\tworking directory = %1\n").arg(oneLine(job.workingDirectory));
    if (!job.standardOutPath.isEmpty())
        text += QStringLiteral("\tstdout path = %1\n").arg(oneLine(job.standardOutPath));
    if (!job.standardErrorPath.isEmpty())
        text += QStringLiteral("\tstderr path = %1\n").arg(oneLine(job.standardErrorPath));
    text += QStringLiteral("\tkeepalive = %1\n").arg(job.keepAlive ? 1 : 0);
    return text.toLocal8Bit();
}

} // namespace JobSummary
