#pragma once

// What the bench programs share besides their statistics: the wall clock the application's own
// logs are stamped with, and a file read whole.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>

// Now, in milliseconds since the epoch, as the frame and rows logs write it.
inline double nowMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1000.0;
}

// The file's bytes; none when it cannot be read.
inline QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
