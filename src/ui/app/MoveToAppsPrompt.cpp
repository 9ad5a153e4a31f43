/*
 * Supplies the callbacks that MoveToApplications::run works through. The alerts block until
 * answered, but the handover does not: run returns while the quarantine command may still be
 * going, and the copy is started later from the event loop. Two shared values link the callbacks,
 * the command kept for later and a flag that tells terminate to leave quitting to the handover.
 * They are shared pointers because the environment is gone by then.
 */
#include "MoveToAppsPrompt.h"

#include "MoveToApplications.h"
#include "ui/views/AlertView.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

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
        // Any result other than the move button counts as a refusal, after which run ends the
        // application.
        return alert.run() == move;
    };
    e.showError = [covered](const QString& error) {
        AlertView alert(error, QString(), covered);
        alert.setObjectName(QStringLiteral("moveToApplicationsError"));
        alert.addButton(QStringLiteral("OK"), AlertView::Role::defaultAction);
        alert.run();
    };
    // The main thread never waits on the quarantine tool: the command is kept, and the copy is
    // opened, and this instance quits, once the tool has finished or could not start. A tool
    // that hangs gets 30 seconds.
    auto pending = std::make_shared<std::optional<Platform::Command>>();
    auto handingOver = std::make_shared<bool>(false);
    e.runAndWait = [pending](const Platform::Command& command) {
        *pending = command;
    };
    e.openInstalledCopy = [pending, handingOver, beforeHandover](const QString& destination) {
        *handingOver = true;
        auto done = std::make_shared<bool>(false);
        const auto handOver = [done, beforeHandover, destination] {
            // The tool's end, its failure to start and the time limit can each call this; the
            // first one wins and later calls do nothing.
            if (std::exchange(*done, true))
                return;
            beforeHandover();
            const Platform::Command open = Platform::openBundleCommand(destination);
            // Detached, so the installed copy lives on when this process ends.
            QProcess::startDetached(open.program, open.arguments);
            // A quit requested before the event loop runs has no effect, so it is queued for the
            // loop's next pass.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        };
        // Nothing was kept when run had no quarantine command to give, so the handover happens at
        // once.
        if (!*pending) {
            handOver();
            return;
        }
        auto* process = new QProcess(qApp);
        QObject::connect(process, &QProcess::finished, qApp, handOver);
        // A process that fails to start never emits finished. Other errors are left alone: a crash
        // is followed by finished, and a hang by the timer.
        QObject::connect(process, &QProcess::errorOccurred, qApp, [handOver](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                handOver();
        });
        QTimer::singleShot(30'000, qApp, handOver);
        process->start((*pending)->program, (*pending)->arguments);
    };
    // run calls this straight after openInstalledCopy too, when quitting would cut the wait for
    // the tool short. Only a refusal or an error quits from here.
    e.terminate = [handingOver] {
        if (!*handingOver)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    MoveToApplications::run(e);
}

} // namespace MoveToAppsPrompt
