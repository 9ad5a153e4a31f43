#pragma once

#include "TrayIcon.h"
#include "model/Services.h"

#include <QObject>

class AttentionAlerts;
class BridgeModel;
class DesktopNotifications;
class DesktopStart;
class Preferences;
class QWidget;
class TrayHost;

// Where the application meets a Linux desktop beyond its windows: its preferences and their
// place at the end of the Settings window, the notices when the reader needs attention, its own
// login entry, and the tray icon, added once the desktop's tray can take it without making the
// window wait. Without a tray, the tray is simply left out.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    DesktopPresence(BridgeModel* model, const Services& services, const TrayIcon::Actions& actions,
                    QObject* parent = nullptr);
    ~DesktopPresence() override;

    // Adds the application's own settings at the end of the Settings window, once it is built.
    void addSettingsTo(QWidget* settingsWindow);

    [[nodiscard]] Preferences* preferences() const { return m_preferences; }
    [[nodiscard]] DesktopStart* desktopStart() const { return m_start; }
    // Absent until the desktop's tray has answered, and for good where there is none.
    [[nodiscard]] TrayIcon* trayIcon() const { return m_tray; }

Q_SIGNALS:
    void trayAdded();

private:
    void addTray();

    BridgeModel* m_model;
    TrayIcon::Actions m_actions;
    Preferences* m_preferences;
    AttentionAlerts* m_alerts;
    DesktopNotifications* m_notifications;
    DesktopStart* m_start;
    TrayHost* m_trayHost;
    TrayIcon* m_tray = nullptr;
};
