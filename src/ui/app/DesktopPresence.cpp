/*
 * Builds the desktop services in one constructor and wires them with Qt signals: a preference
 * change switches the alerts, an alert becomes a notification, and activating a notification runs
 * the open action. The tray icon comes later, when the tray host signals that it is ready. One
 * preferences object serves the alerts, the login entry, the tray icon and the settings section.
 */
#include "DesktopPresence.h"

#include "NotificationSettings.h"
#include "agent/Locations.h"
#include "model/AttentionAlerts.h"
#include "model/BridgeModel.h"
#include "model/DesktopStart.h"
#include "model/Preferences.h"
#include "platform/DesktopNotifications.h"
#include "platform/Platform.h"
#include "platform/TrayHost.h"

#include <QDBusConnection>
#include <QLayout>
#include <QUrl>
#include <QWidget>

namespace {

// Only the application started from its own bundle puts itself in the login session; a program
// that merely hosts the window (a test, a preview) has no place there.
DesktopStart::Launch launchFor(const QString& bundlePath) {
    const QString executable = Platform::executablePath();
    // The slash after Contents limits the match to whole path components: for a bundle at /opt/K,
    // /opt/K/Contents/bin/k is inside and /opt/K/Contents2/k is not.
    const bool inBundle =
        !bundlePath.isEmpty() && executable.startsWith(bundlePath + QStringLiteral("/Contents/"));
    std::optional<QString> label;
    // Without the variable the label stays nullopt instead of taking whatever Agent::label() would
    // return.
    if (qEnvironmentVariableIsSet(Agent::labelVariable))
        label = Agent::label();
    return {inBundle ? executable : QString(), QStringLiteral(KIVU_DESKTOP_ID), label};
}

} // namespace

DesktopPresence::DesktopPresence(BridgeModel* model, const Services& services,
                                 const TrayIcon::Actions& actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(actions)
    , m_preferences(new Preferences(this))
    , m_alerts(new AttentionAlerts(services.clock, services.scheduler, this)) {
    const QString icon = services.desktop->bundlePath() + QStringLiteral("/Contents/Resources/AppIcon.svg");
    m_notifications =
        new DesktopNotifications(QDBusConnection::sessionBus(),
                                 {QStringLiteral("Kivu RFID Bridge"), QUrl::fromLocalFile(icon).toString(),
                                  QStringLiteral(KIVU_DESKTOP_ID)},
                                 this);
    connect(m_alerts, &AttentionAlerts::alert, m_notifications, [this](const AttentionAlerts::Alert& alert) {
        m_notifications->show(alert.title, alert.body,
                              alert.kind == AttentionAlerts::Alert::Kind::attention
                                  ? DesktopNotifications::Urgency::critical
                                  : DesktopNotifications::Urgency::normal);
    });
    connect(m_alerts, &AttentionAlerts::withdrawn, m_notifications, &DesktopNotifications::withdraw);
    // Copies the callback, because actions is a reference that may be gone once the constructor
    // returns.
    connect(m_notifications, &DesktopNotifications::activated, this, [open = actions.open] { open(); });
    const auto follow = [this] {
        m_alerts->setEnabled(m_preferences->notifyWhenAttentionNeeded());
    };
    connect(m_preferences, &Preferences::changed, this, follow);
    // Applies the stored choice before watch() starts; the connection above only covers later
    // changes.
    follow();
    m_alerts->watch(model);

    m_start = new DesktopStart(model, m_preferences, launchFor(services.desktop->bundlePath()), this);

    m_trayHost = new TrayHost(QDBusConnection::sessionBus(), this);
    // Connected before start(), so a ready signal sent during that call is not lost.
    connect(m_trayHost, &TrayHost::ready, this, &DesktopPresence::addTray);
    m_trayHost->start();
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::addTray() {
    // A repeated ready signal must not create a second icon.
    if (m_tray)
        return;
    m_tray = new TrayIcon(m_model, m_preferences, m_actions, this);
    m_tray->tray()->show();
    Q_EMIT trayAdded();
}

// Each call appends another section, so call it once per window; a window without a layout is left
// unchanged.
void DesktopPresence::addSettingsTo(QWidget* settingsWindow) {
    if (QLayout* layout = settingsWindow->layout()) {
        // The section brings its own top margin, the same gap as between the sections above.
        layout->setSpacing(0);
        layout->addWidget(new NotificationSettings(m_preferences, m_start, settingsWindow));
    }
}
