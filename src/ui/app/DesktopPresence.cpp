#include "DesktopPresence.h"

#include "NotificationSettings.h"
#include "model/AttentionAlerts.h"
#include "model/BridgeModel.h"
#include "model/Preferences.h"
#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QLayout>
#include <QUrl>
#include <QWidget>

DesktopPresence::DesktopPresence(BridgeModel* model, const Services& services,
                                 const TrayIcon::Actions& actions, QObject* parent)
    : QObject(parent)
    , m_preferences(new Preferences(this))
    , m_alerts(new AttentionAlerts(services.clock, services.scheduler, this)) {
    const QString icon = services.desktop->bundlePath() + QStringLiteral("/Contents/Resources/AppIcon.svg");
    m_notifications =
        new DesktopNotifications(QDBusConnection::sessionBus(),
                                 {QStringLiteral("Kivu RFID Bridge"), QUrl::fromLocalFile(icon).toString(),
                                  QStringLiteral(KIVU_DESKTOP_ID)},
                                 this);
    connect(m_alerts, &AttentionAlerts::alert, m_notifications,
            [this](const AttentionAlerts::Alert& alert) { m_notifications->show(alert.title, alert.body); });
    connect(m_notifications, &DesktopNotifications::activated, this, [open = actions.open] { open(); });
    const auto follow = [this] {
        m_alerts->setEnabled(m_preferences->notifyWhenAttentionNeeded());
    };
    connect(m_preferences, &Preferences::changed, this, follow);
    follow();
    m_alerts->watch(model);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new TrayIcon(model, m_preferences, actions, this);
        m_tray->tray()->show();
    }
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::addSettingsTo(QWidget* settingsWindow) {
    if (QLayout* layout = settingsWindow->layout()) {
        // The section brings its own top margin, the same gap as between the sections above.
        layout->setSpacing(0);
        layout->addWidget(new NotificationSettings(m_preferences, settingsWindow));
    }
}
