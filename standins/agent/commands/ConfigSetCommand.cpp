/*
 * Stores or removes one setting in the configuration file. The argument is checked first, then the
 * support folder, then the lock is taken, and only then is the file read, changed and replaced.
 * Each failure before the replacement prints its reason on standard error and returns with the
 * file untouched: exitBadArgument for a bad argument, exitFailure for the rest.
 */
#include "Commands.h"

#include "JsonOutput.h"
#include "files/AtomicFile.h"
#include "files/ConfigEdit.h"
#include "files/FileLock.h"
#include "files/SupportFiles.h"

#include <QFile>

namespace Commands {

namespace {
constexpr qint64 largestConfigFile = 1024 * 1024;
}

int configSet(const QStringList& arguments) {
    if (arguments.size() != 1) {
        Output::errorLine(QStringLiteral("Usage: config-set KEY=VALUE (an empty VALUE removes the key)"));
        return exitBadArgument;
    }
    const auto parsed = ConfigEdit::parseAssignment(arguments.front());
    // The result holds a message when the argument is refused. It is tested before std::get, which
    // throws when the variant holds the other alternative.
    if (const auto* problem = std::get_if<QString>(&parsed)) {
        Output::errorLine(*problem);
        return exitBadArgument;
    }
    const auto& assignment = std::get<ConfigEdit::Assignment>(parsed);
    if (const auto refused = SupportFiles::refusal()) {
        Output::errorLine(*refused);
        return exitFailure;
    }

    // Read, change and replace under one lock, so that two overlapping calls never write a
    // file that lacks the other's change.
    const FileLock lock(SupportFiles::configLockFile(), FileLock::Wait::Block);
    // Even a blocking lock can fail, and the settings are neither read nor written without it.
    if (!lock.isHeld()) {
        Output::errorLine(QStringLiteral("Can't lock the settings: %1").arg(lock.error()));
        return exitFailure;
    }
    const QString path = SupportFiles::configFile();
    QByteArray current;
    // A missing file is no error: current stays empty and the assignment is applied to that.
    if (QFile::exists(path)) {
        const auto content = AtomicFile::read(path, largestConfigFile);
        if (!content) {
            // Never replace a file we could not read: its other settings would be lost.
            Output::errorLine(QStringLiteral("Can't read %1.").arg(path));
            return exitFailure;
        }
        current = *content;
    }
    QString error;
    if (!AtomicFile::write(path, ConfigEdit::applied(current, assignment), AtomicFile::ownerOnly, &error)) {
        Output::errorLine(error);
        return exitFailure;
    }
    // The wording follows the request, not the file: an empty value reports "removed" whether or
    // not the key was set before.
    Output::line(assignment.value.isEmpty() ? QStringLiteral("%1 removed.").arg(assignment.key)
                                            : QStringLiteral("%1 set.").arg(assignment.key));
    return exitOk;
}

} // namespace Commands
