#pragma once

#include "ui/controls/Theme.h"

#include <QWidget>

#include <optional>
#include <vector>

class BridgeModel;
class FormSection;
class QLabel;
class QLineEdit;
class QPushButton;
class ToggleSwitch;

// The content of the settings window: the agent's settings as switches, and an access token that
// can stand in for a sign-in. Every change goes through the model's setConfig, which updates the
// model's copy at once, so the switches and the token row follow immediately. Hidden, it leaves
// the model's changes alone and catches up when it is shown again.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 480;
    // The width at the present text scale.
    [[nodiscard]] static int scaledFormWidth() { return Theme::scaled(formWidth); }

    explicit SettingsView(BridgeModel* model, QWidget* parent = nullptr);

    // Draws in the given appearance whatever the desktop uses; absent follows the desktop.
    void setAppearance(std::optional<Appearance> appearance);

    // Brings every switch and the token row up to the model's present state at once.
    void syncNow();
    // Brings it up to date if the model changed while it was hidden; for just before showing.
    void catchUp();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ToggleSwitch* addSwitch(FormSection* section, const QString& text, const char* key, const QString& name);
    void applyAppearance();
    void useToken();
    void modelChanged();

    BridgeModel* m_model;
    std::optional<Appearance> m_forcedAppearance;
    struct Setting {
        ToggleSwitch* toggle;
        QString key;
    };
    std::vector<Setting> m_switches;
    ToggleSwitch* m_equipmentBrowser = nullptr;
    QWidget* m_tokenEntry = nullptr;
    QLineEdit* m_token = nullptr;
    QPushButton* m_useToken = nullptr;
    QPushButton* m_stopToken = nullptr;
    QWidget* m_tokenInUse = nullptr;
    // Which form of the token row is laid out; only a change of it moves anything.
    std::optional<bool> m_measuredForManualToken;
    bool m_behind = false;
};
