#pragma once

#include "TrayIcon.h"
#include "model/Services.h"

#include <QObject>

class AttentionAlerts;
class BridgeModel;
class DesktopNotifications;
class Preferences;
class QWidget;

// Where the application meets a Linux desktop beyond its windows: the notification preference
// and its place at the end of the Settings window, the notices when the reader needs attention,
// and the tray icon where the desktop has a tray. Without a tray, the tray is simply left out.
class DesktopPresence : public QObject {
    Q_OBJECT

public:
    DesktopPresence(BridgeModel* model, const Services& services, const TrayIcon::Actions& actions,
                    QObject* parent = nullptr);
    ~DesktopPresence() override;

    // Adds the notification preference at the end of the Settings window, once it is built.
    void addSettingsTo(QWidget* settingsWindow);

    [[nodiscard]] Preferences* preferences() const { return m_preferences; }
    [[nodiscard]] TrayIcon* trayIcon() const { return m_tray; }

private:
    Preferences* m_preferences;
    AttentionAlerts* m_alerts;
    DesktopNotifications* m_notifications;
    TrayIcon* m_tray = nullptr;
};
