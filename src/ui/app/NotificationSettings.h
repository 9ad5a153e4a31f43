#pragma once

#include <QWidget>

class DesktopStart;
class Preferences;
class ToggleSwitch;

// The Settings window's last sections: the application's own preferences (its notifications, and
// whether it starts with the desktop), in the same form as the agent's settings above them.
class NotificationSettings : public QWidget {
    Q_OBJECT

public:
    NotificationSettings(Preferences* preferences, DesktopStart* start, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    Preferences* m_preferences;
    DesktopStart* m_start;
    ToggleSwitch* m_switch;
    ToggleSwitch* m_startSwitch;
};
