#include "WindowEntry.h"

#include "RepaintsOverTheConnection.h"
#include "VersionGate.h"
#include "WindowSystemGuard.h"
#include "agent/Locations.h"
#include "platform/FontWarmUp.h"
#include "platform/Platform.h"
#include "previews/Previews.h"
#include "ui/app/KivuRFIDBridgeApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstring>

int kivuWindowMain(int argc, char** argv) {
    // Where this program lives is read now, once: an update may replace the file later, and a
    // relaunch must still find the new copy at the same place.
    (void)Platform::executableNativePath();

    if (!Platform::meetsMinimumSystemVersion())
        return Entry::showVersionAlert(argc, argv);

    if (argc >= 3 && std::strcmp(argv[1], "--render-previews") == 0) {
        // The folder is taken before Qt sees the arguments: a folder named like one of Qt's own
        // options ("-reverse") must not be read as one.
        const QByteArray folder = argv[2];
        int qtArgc = 1;
        // Previews need no display: draw off screen whatever this machine has.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(qtArgc, argv);
        KivuRFIDBridgeApp::useApplicationIcon(Agent::mainBundle());
        Previews::render(QDir::current().absoluteFilePath(QFile::decodeName(folder)));
        return 0;
    }

    // A bad -platform or -display gets a line that says so, not Qt's abort.
    const WindowSystemGuard guard(argc, argv);
    const auto repaints = RepaintsOverTheConnection::choose();
    Platform::warmUpFonts([repaints] { repaints->readersDone(); });
    return KivuRFIDBridgeApp::exec(argc, argv, [repaints] { repaints->connectionMade(); });
}
