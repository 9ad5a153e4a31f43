/*
 * Starts the application and ties the main and settings windows to one shared model. exec()
 * creates the QApplication, gathers the services, looks for a copy already running, and then
 * builds the object that owns the model and the windows. A later copy's request arrives as a
 * signal and ends in reopen().
 */
#include "KivuRFIDBridgeApp.h"

#include "MainWindow.h"
#include "Menus.h"
#include "MoveToAppsPrompt.h"
#include "SettingsWindow.h"
#include "SingleInstance.h"
#include "model/BridgeModel.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

// The model is built from m_services because the parameter has been moved from. The windows take
// the model's pointer, so the members must be declared in this same order.
KivuRFIDBridgeApp::KivuRFIDBridgeApp(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_model(std::make_unique<BridgeModel>(m_services))
    , m_mainWindow(std::make_unique<MainWindow>(m_model.get()))
    , m_settingsWindow(std::make_unique<SettingsWindow>(m_model.get())) {
    Menus::install(m_mainWindow.get(), m_model.get(), *m_services.desktop,
                   {[this] { openSettings(); },
                    [] {
                        QCoreApplication::quit();
                    }});
}

// Defined where the owned types are complete, which unique_ptr needs in order to delete them.
KivuRFIDBridgeApp::~KivuRFIDBridgeApp() = default;

void KivuRFIDBridgeApp::reopen() {
    m_mainWindow->open();
}

void KivuRFIDBridgeApp::openSettings() {
    m_settingsWindow->open();
}

int KivuRFIDBridgeApp::exec(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivu RFID Bridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kivu RFID Bridge"));
    // The model, its timer and its supervision of the agent outlive the window.
    QApplication::setQuitOnLastWindowClosed(false);

    Services services = Services::live();
    const QString icon = services.desktop->bundlePath() + QStringLiteral("/Contents/Resources/AppIcon.svg");
    // Without this file the window icon is left as it was.
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));

    // Asked before the model and windows exist, so a second copy ends without building them.
    // Listening starts once no other copy has answered.
    SingleInstance instance(SingleInstance::defaultName());
    if (instance.askRunningInstanceToReopen())
        return 0;
    instance.listen();

    // Declared after application and instance, so it is destroyed before them.
    KivuRFIDBridgeApp app(std::move(services));
    QObject::connect(&instance, &SingleInstance::reopenRequested, &app, &KivuRFIDBridgeApp::reopen);
    app.reopen();
    // At the end of launching, as a Mac application's delegate would.
    QTimer::singleShot(0, &app, [&app] {
        // The zero delay holds this back until the event loop runs, when the main window has
        // already been opened.
        MoveToAppsPrompt::runIfNeeded(app.m_services.desktop->bundlePath(), app.mainWindow());
    });
    return QApplication::exec();
}
