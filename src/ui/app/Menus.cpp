#include "Menus.h"

#include "EditCommands.h"
#include "WebAddresses.h"
#include "model/BridgeModel.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace Menus {

void install(QMainWindow* window, BridgeModel* model, Desktop& desktop, const Actions& actions) {
    QMenuBar* bar = window->menuBar();

    QMenu* app = bar->addMenu(QStringLiteral("Kivu RFID Bridge"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    QAction* about = app->addAction(QStringLiteral("About Kivu RFID Bridge"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, window, actions.showAbout);
    QAction* check = app->addAction(QStringLiteral("Check for Updates…"));
    check->setObjectName(QStringLiteral("checkForUpdatesAction"));
    check->setMenuRole(QAction::ApplicationSpecificRole);
    QObject::connect(check, &QAction::triggered, model, &BridgeModel::checkForUpdates);
    const auto followCheck = [check, model] {
        check->setEnabled(!model->checkingForUpdates());
    };
    QObject::connect(model, &BridgeModel::changed, check, followCheck);
    followCheck();
    app->addSeparator();
    QAction* settings = app->addAction(QStringLiteral("Settings…"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setMenuRole(QAction::PreferencesRole);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Settings and Quit answer from every window of the application, as their menu items would.
    settings->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(settings, &QAction::triggered, window, actions.openSettings);
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("Quit Kivu RFID Bridge"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setMenuRole(QAction::QuitRole);
    // Spelt out: some desktops define no standard key for Quit or Close.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, window, actions.quit);

    // Closing is the only window command: no item creates a second main window.
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* close = file->addAction(QStringLiteral("Close Window"));
    close->setObjectName(QStringLiteral("closeWindowAction"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    EditCommands::fill(edit);

    QMenu* windows = bar->addMenu(QStringLiteral("Window"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    QAction* minimize = windows->addAction(QStringLiteral("Minimize"));
    minimize->setObjectName(QStringLiteral("minimizeAction"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    minimize->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(minimize, &QAction::triggered, window, [window] {
        QWidget* active = QApplication::activeWindow();
        (active ? active : window)->showMinimized();
    });
    // The windows are as big as their content: there is nothing to zoom to.
    QAction* zoom = windows->addAction(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("zoomAction"));
    zoom->setEnabled(false);
    windows->addSeparator();
    QAction* mainItem = windows->addAction(QStringLiteral("Kivu RFID Bridge"));
    mainItem->setObjectName(QStringLiteral("mainWindowAction"));
    QObject::connect(mainItem, &QAction::triggered, window, actions.showMainWindow);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* helpItem = help->addAction(QStringLiteral("Kivu RFID Bridge Help"));
    helpItem->setObjectName(QStringLiteral("helpAction"));
    QObject::connect(helpItem, &QAction::triggered, window,
                     [&desktop] { desktop.openUrl(WebAddresses::downloads()); });
    QAction* log = help->addAction(QStringLiteral("Show Log"));
    log->setObjectName(QStringLiteral("showLogAction"));
    QObject::connect(log, &QAction::triggered, model, &BridgeModel::showLog);
    help->addSeparator();
    QAction* site = help->addAction(QStringLiteral("Open Kivu"));
    site->setObjectName(QStringLiteral("openKivuAction"));
    QObject::connect(site, &QAction::triggered, window,
                     [&desktop] { desktop.openUrl(WebAddresses::site()); });
}

} // namespace Menus
