#pragma once

#include <QWidget>

class Preferences;
class ToggleSwitch;

// The Settings window's last section: the application's own notification preference, in the
// same form as the agent's settings above it.
class NotificationSettings : public QWidget {
    Q_OBJECT

public:
    explicit NotificationSettings(Preferences* preferences, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    Preferences* m_preferences;
    ToggleSwitch* m_switch;
};
