#include "Log.h"

#include "LogRotation.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace Log {

namespace {

void write(FILE* stream, const QString& line) {
    const QString stamped =
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    const QByteArray bytes = stamped.toUtf8() + '\n';
    // The reader loop logs from its own thread; one rotation at a time, and no line between.
    static std::mutex rotating;
    const std::lock_guard lock(rotating);
    std::fflush(stream);
    LogRotation::rotateIfFull(fileno(stream), {STDOUT_FILENO, STDERR_FILENO}, bytes.size(),
                              LogRotation::limit);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void info(const QString& line) {
    write(stdout, line);
}
void error(const QString& line) {
    write(stderr, line);
}

} // namespace Log
