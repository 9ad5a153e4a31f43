#pragma once

// For targets that write the agent's own files: a home of the fuzzing process's own, with the
// agent's folders made, set before the first run.
#include "files/SupportFiles.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>
#include <unistd.h>

inline void useAgentHomeOfOwn() {
    const QByteArray home = QDir::tempPath().toUtf8() + "/kivu-fuzz-home-" + QByteArray::number(getpid());
    setenv("HOME", home.constData(), 1);
    QString error;
    if (!QDir().mkpath(QString::fromUtf8(home)) || !SupportFiles::makeFolders(&error))
        std::abort(); // nothing to fuzz without a writable home
}
