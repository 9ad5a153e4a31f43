#pragma once

#include "model/AttentionAlerts.h"
#include "status/Rows.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class BridgeModel;
class Preferences;
class QAction;
class QMenu;

// The application's presence while its window is closed, where the desktop has a tray: the
// icon with a dot in the verdict's colour, a tooltip with the verdict and the first row that is
// not green, a click that opens the window, and a menu that starts with the same status line.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> openSettings;
        std::function<void()> about;
        std::function<void()> quit;
    };

    TrayIcon(BridgeModel* model, Preferences* preferences, Actions actions, QObject* parent = nullptr);
    ~TrayIcon() override;

    // The application icon with the verdict's dot; "Ready" shows the plain icon.
    [[nodiscard]] static QImage image(const QIcon& base, Tone tone, int size);
    [[nodiscard]] static bool showsDot(Tone tone) { return tone != Tone::good; }
    // "Needs attention · Reader: Not connected"; the verdict alone when every row is green.
    [[nodiscard]] static QString statusLine(const Verdict& verdict);

    [[nodiscard]] QSystemTrayIcon* tray() const { return m_tray; }
    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    [[nodiscard]] Tone tone() const { return m_tone; }

private:
    void sync();
    void activated(QSystemTrayIcon::ActivationReason reason);

    BridgeModel* m_model;
    Preferences* m_preferences;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_tray;
    QAction* m_status;
    QAction* m_signIn;
    QAction* m_signOut;
    QAction* m_checkForUpdates;
    QAction* m_notify;
    Tone m_tone = Tone::neutral;
    bool m_toneShown = false;
};
