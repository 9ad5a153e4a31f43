#include "MoveToAppsPrompt.h"

#include "MoveToApplications.h"
#include "ui/views/AlertView.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace MoveToAppsPrompt {

void runIfNeeded(const QString& bundlePath, QWidget* window, std::function<void()> beforeHandover) {
    MoveToApplications::Environment e;
    e.source = bundlePath;
    e.home = QDir::homePath();
    // The alerts cover the window's content, not its menu bar.
    auto* main = qobject_cast<QMainWindow*>(window);
    QWidget* covered = main && main->centralWidget() ? main->centralWidget() : window;
    e.confirm = [covered] {
        AlertView alert(QStringLiteral("Move Kivu RFID Bridge to Applications?"),
                        QStringLiteral("It needs to be in the Applications folder to run when this "
                                       "Mac starts and to keep itself up to date."),
                        covered);
        alert.setObjectName(QStringLiteral("moveToApplicationsAlert"));
        QPushButton* move =
            alert.addButton(QStringLiteral("Move to Applications"), AlertView::Role::defaultAction);
        alert.addButton(QStringLiteral("Quit"), AlertView::Role::cancel);
        return alert.run() == move;
    };
    e.showError = [covered](const QString& error) {
        AlertView alert(error, QString(), covered);
        alert.setObjectName(QStringLiteral("moveToApplicationsError"));
        alert.addButton(QStringLiteral("OK"), AlertView::Role::defaultAction);
        alert.run();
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
