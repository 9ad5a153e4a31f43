#pragma once

#include <functional>

#include "model/Services.h"

#include <QObject>

#include <memory>

class AboutBox;
class BridgeModel;
class DesktopPresence;
class MainWindow;
class SettingsWindow;

// The window application: owns the one model for the life of the process, the main window,
// the settings window and the menus.
class KivuRFIDBridgeApp : public QObject {
    Q_OBJECT

public:
    // When the desktop presence (tray, notices, login entry) is added: with everything else, or
    // once the main window has painted its first frame, which the user then sees sooner.
    enum class Presence { withTheWindow, afterFirstFrame };

    explicit KivuRFIDBridgeApp(Services services, Presence presence = Presence::withTheWindow,
                               QObject* parent = nullptr);
    ~KivuRFIDBridgeApp() override;

    [[nodiscard]] BridgeModel* model() const { return m_model.get(); }
    [[nodiscard]] MainWindow* mainWindow() const { return m_mainWindow.get(); }
    // Built the first time it is asked for: most runs never open it.
    [[nodiscard]] SettingsWindow* settingsWindow();
    [[nodiscard]] bool hasBuiltSettingsWindow() const { return m_settingsWindow != nullptr; }
    // Absent where the platform has none, and until it is added.
    [[nodiscard]] DesktopPresence* presence() const { return m_presence.get(); }

    // What a click on the Dock icon does: open the main window, or bring it forward.
    void reopen();
    // Opens the main window as soon as the model has published its first refresh.
    void showWhenReady();
    void openSettings();
    void showAbout();
    [[nodiscard]] AboutBox* aboutBox() const { return m_about.get(); }

    // Inter at the body size for every widget of the application.
    static void useApplicationFont();
    // Grows the window's type scale with the desktop's default font; before any window is built.
    static void followDesktopTextSize();

    // Starts the application: one copy per user, the window, and the end-of-launch check.
    // Returns the process's exit status. `connected` runs once the application object has
    // connected to the window system.
    static int exec(int argc, char** argv, const std::function<void()>& connected = {});

    // Sets the application's icon, which the logo falls back to; also used when rendering previews.
    static void useApplicationIcon(const QString& bundlePath);

private:
    void addDesktopPresence();

    Services m_services;
    std::unique_ptr<BridgeModel> m_model;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<DesktopPresence> m_presence;
    std::unique_ptr<AboutBox> m_about;
};
