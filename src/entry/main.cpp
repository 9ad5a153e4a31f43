#include "Forwarding.h"
#include "VersionGate.h"
#include "agent/Locations.h"
#include "platform/Platform.h"
#include "previews/Previews.h"
#include "ui/app/KivuRFIDBridgeApp.h"

#include <QApplication>
#include <QDir>

#include <cstring>

int main(int argc, char** argv) {
    // The front door comes first, before anything of Qt exists, so the agent inherits a clean process.
    if (argc >= 2 && Entry::isAgentCommand(argv[1]))
        Entry::forwardToAgent(argc, argv);

    if (!Platform::meetsMinimumSystemVersion())
        return Entry::showVersionAlert(argc, argv);

    if (argc >= 3 && std::strcmp(argv[1], "--render-previews") == 0) {
        // Previews need no display: draw off screen whatever this machine has.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        KivuRFIDBridgeApp::useApplicationIcon(Agent::mainBundle());
        Previews::render(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2])));
        return 0;
    }

    return KivuRFIDBridgeApp::exec(argc, argv);
}
