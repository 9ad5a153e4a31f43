// Renders every surface of the application, light and dark, into a folder:
//   kivu_screens docs/screens
#include "Screens.h"
#include "ui/app/KivuRFIDBridgeApp.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStyleFactory>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kivu_screens FOLDER\n", stderr);
        return 2;
    }
    // Headless, with the same metrics on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_SCALE_FACTOR", "1");
    // The application's own preferences are read from a scratch store, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    KivuRFIDBridgeApp::useApplicationFont();
    KivuRFIDBridgeApp::useApplicationIcon(QString());
    Screens::writeAll(QString::fromLocal8Bit(argv[1]));
    return 0;
}
