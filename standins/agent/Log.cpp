/*
 * Writes timestamped lines, information to standard output and errors to standard error.
 */
#include "Log.h"

#include <QDateTime>

#include <cstdio>

namespace Log {

namespace {

void write(FILE* stream, const QString& line) {
    const QString stamped =
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    const QByteArray bytes = stamped.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // A redirected stream is usually block-buffered, so without this lines would show up late.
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
