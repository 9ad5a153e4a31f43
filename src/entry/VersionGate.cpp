/*
 * Shows one modal message box, under an application object that lives just for this call, and
 * returns 0 once it is closed.
 */
#include "VersionGate.h"

#include <QApplication>
#include <QMessageBox>

namespace Entry {

int showVersionAlert(int argc, char** argv) {
    QApplication application(argc, argv);
    QMessageBox alert;
    alert.setText(QStringLiteral("Kivu RFID Bridge needs macOS 13 or later"));
    alert.setInformativeText(
        QStringLiteral("The reader keeps working on this Mac, but its window needs macOS Ventura or newer."));
    alert.exec();
    return 0;
}

} // namespace Entry
