#include "NotificationSettings.h"

#include "model/Preferences.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/Theme.h"
#include "ui/controls/ToggleSwitch.h"
#include "ui/views/SettingsView.h"

#include <QEvent>
#include <QVBoxLayout>

NotificationSettings::NotificationSettings(Preferences* preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences) {
    setObjectName(QStringLiteral("notificationSettings"));
    setFont(Theme::font(TextStyle::body));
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

    // Continues the form above: the same side margins and the same gap between sections.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 8);
    layout->addWidget(section);
    setFixedWidth(SettingsView::scaledFormWidth());
    setPalette(Theme(Theme::systemAppearance()).palette());
    sync();
}

void NotificationSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        setPalette(Theme(Theme::systemAppearance()).palette());
}

void NotificationSettings::sync() {
    m_switch->setChecked(m_preferences->notifyWhenAttentionNeeded());
}
