/*
 * Shows two switches that mirror state held elsewhere, in Preferences and DesktopStart. A click
 * goes to the setter of the object concerned, whose changed signal leads back to sync, which
 * rereads both values. The switches therefore follow changes made from other places too.
 */
#include "NotificationSettings.h"

#include "model/DesktopStart.h"
#include "model/Preferences.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/Theme.h"
#include "ui/controls/ToggleSwitch.h"
#include "ui/views/SettingsView.h"

#include <QEvent>
#include <QVBoxLayout>

// Neither object is owned here, and sync reads both through plain pointers, so they must outlive
// this widget.
NotificationSettings::NotificationSettings(Preferences* preferences, DesktopStart* start, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_start(start) {
    setObjectName(QStringLiteral("notificationSettings"));
    setFont(Theme::font(TextStyle::body));
    // A plain child widget lets its parent's background show through; this one paints its own,
    // from the palette set below.
    setAutoFillBackground(true);
    auto* section =
        new FormSection(QStringLiteral("Notifications"),
                        QStringLiteral("After 10 seconds of trouble, and again once it is ready."), this);
    section->setObjectName(QStringLiteral("notificationsSection"));
    m_switch = new ToggleSwitch(QStringLiteral("Notify when the reader needs attention"), section);
    m_switch->setObjectName(QStringLiteral("notifySwitch"));
    section->addRow(m_switch);
    connect(m_switch, &ToggleSwitch::clicked, preferences, &Preferences::setNotifyWhenAttentionNeeded);
    connect(preferences, &Preferences::changed, this, &NotificationSettings::sync);

    auto* desktop =
        new FormSection(QStringLiteral("Desktop"),
                        QStringLiteral("At login, the app waits in the tray without its window."), this);
    desktop->setObjectName(QStringLiteral("desktopSection"));
    m_startSwitch = new ToggleSwitch(QStringLiteral("Start with the desktop"), desktop);
    m_startSwitch->setObjectName(QStringLiteral("startWithDesktopSwitch"));
    desktop->addRow(m_startSwitch);
    connect(m_startSwitch, &ToggleSwitch::clicked, start, &DesktopStart::setOn);
    connect(start, &DesktopStart::changed, this, &NotificationSettings::sync);

    // Continues the form above: the same side margins and the same gap between sections.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 8);
    layout->setSpacing(10);
    layout->addWidget(section);
    layout->addWidget(desktop);
    setFixedWidth(SettingsView::scaledFormWidth());
    setPalette(Theme(Theme::systemAppearance()).palette());
    // Gives the switches their first state, since changed reports only later changes. Both must
    // exist by now.
    sync();
}

// Reacts to the application's palette only. setPalette sends this widget a PaletteChange, so
// answering that event the same way could call itself again.
void NotificationSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        setPalette(Theme(Theme::systemAppearance()).palette());
}

// Rereads both values whichever object changed, so one slot serves both signals.
void NotificationSettings::sync() {
    m_switch->setChecked(m_preferences->notifyWhenAttentionNeeded());
    m_startSwitch->setChecked(m_start->isOn());
}
