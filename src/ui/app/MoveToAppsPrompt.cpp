#include "MoveToAppsPrompt.h"

#include "MoveToApplications.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace MoveToAppsPrompt {

void runIfNeeded(const QString& bundlePath, QWidget* window, std::function<void()> beforeHandover) {
    MoveToApplications::Environment e;
    e.source = bundlePath;
    e.home = QDir::homePath();
    e.confirm = [window] {
        QMessageBox box(window);
        box.setObjectName(QStringLiteral("moveToApplicationsAlert"));
        box.setText(QStringLiteral("Move Kivu RFID Bridge to Applications?"));
        box.setInformativeText(QStringLiteral("It needs to be in the Applications folder to run when this "
                                              "Mac starts and to keep itself up to date."));
        QPushButton* move = box.addButton(QStringLiteral("Move to Applications"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
        box.setDefaultButton(move);
        if (window) {
            window->raise();
            window->activateWindow();
        }
        box.exec();
        return box.clickedButton() == move;
    };
    e.showError = [window](const QString& error) {
        QMessageBox::critical(window, QStringLiteral("Kivu RFID Bridge"), error);
    };
    e.runAndWait = [](const Platform::Command& command) {
        QProcess process;
        process.start(command.program, command.arguments);
        if (process.waitForStarted())
            process.waitForFinished(-1);
    };
    e.openInstalledCopy = [beforeHandover](const QString& destination) {
        beforeHandover();
        const Platform::Command open = Platform::openBundleCommand(destination);
        QProcess::startDetached(open.program, open.arguments);
    };
    e.terminate = [] {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    MoveToApplications::run(e);
}

} // namespace MoveToAppsPrompt
