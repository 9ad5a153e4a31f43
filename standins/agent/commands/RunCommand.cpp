#include "Commands.h"

#include "JsonOutput.h"
#include "bridge/Bridge.h"
#include "bridge/Log.h"
#include "bridge/SignalWatcher.h"
#include "files/FileLock.h"
#include "files/PrivateFiles.h"
#include "files/SupportFiles.h"

#include "agent/Locations.h"

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

namespace Commands {

int run(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("run takes no arguments."));
        return exitBadArgument;
    }
    if (const auto refused = SupportFiles::refusal()) {
        Log::error(*refused);
        return exitFailure;
    }
    // Two bridges would fight over the reader and overwrite each other's status.
    const FileLock instance(SupportFiles::runLockFile(), FileLock::Wait::DontWait);
    if (!instance.isHeld()) {
        Log::error(QStringLiteral("Another bridge agent is already running for %1.").arg(Agent::label()));
        return exitFailure;
    }

    QString folderError;
    if (!SupportFiles::makeFolders(&folderError))
        Log::error(folderError);
    // Under the job runner our output is the log files, which name the people who tapped.
    for (const QString& log : Agent::logFiles()) {
        PrivateFiles::narrowIfSame(STDOUT_FILENO, log);
        PrivateFiles::narrowIfSame(STDERR_FILENO, log);
    }

    SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, qApp, [](int number) {
        Log::info(QStringLiteral("Stopping on signal %1.").arg(number));
        QCoreApplication::exit(exitOk);
    });

    Bridge bridge;
    bridge.start();
    Log::info(QStringLiteral("Kivu RFID Bridge Agent " KIVU_AGENT_VERSION " running as %1 (pid %2).")
                  .arg(Agent::label())
                  .arg(QCoreApplication::applicationPid()));
    const int status = QCoreApplication::exec();
    if (!bridge.stop()) {
        // Everything on disk is complete; only a stuck PC/SC call is left, which must not keep
        // the process from ending.
        Log::error(QStringLiteral("The reader loop did not stop in time; leaving it behind."));
        std::_Exit(status);
    }
    return status;
}

} // namespace Commands
