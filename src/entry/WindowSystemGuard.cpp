#include "WindowSystemGuard.h"

#include "WindowSystemChoice.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// The arguments as given: Qt removes the options it reads from argv before it gives up.
QStringList givenArguments;
QtMessageHandler previousHandler = nullptr;
std::atomic<bool> guarding = false;

void stopGuarding() {
    if (guarding.exchange(false))
        qInstallMessageHandler(previousHandler);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The only fatal message before the window system is up is Qt giving up on every platform it
    // tried; what it printed before (which plugin, which display) stays on standard error.
    if (type == QtFatalMsg && guarding.load()) {
        const QString line = WindowSystemChoice::failure(
            WindowSystemChoice::choose(givenArguments, WindowSystemChoice::Environment::current()),
            WindowSystemChoice::availableIn(message));
        std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        // The application object is half built: nothing of it may run on the way out.
        std::_Exit(WindowSystemGuard::exitStatus);
    }
    previousHandler(type, context, message);
}

} // namespace

WindowSystemGuard::WindowSystemGuard(int argc, char** argv) {
    givenArguments.clear();
    for (int i = 0; i < argc; ++i)
        givenArguments.append(QString::fromLocal8Bit(argv[i]));
    previousHandler = qInstallMessageHandler(onMessage);
    guarding = true;
    // Called by the application object once its window system is up.
    qAddPreRoutine(stopGuarding);
}

WindowSystemGuard::~WindowSystemGuard() {
    stopGuarding();
}
