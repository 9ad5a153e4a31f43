#include "Preferences.h"

#include <QSettings>

namespace {

const QString organization = QStringLiteral("Kivu");
const QString application = QStringLiteral("Kivu RFID Bridge");

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent) {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    m_notify = settings.value(QLatin1String(notifyKey), true).toBool();
}

void Preferences::setNotifyWhenAttentionNeeded(bool on) {
    if (on == m_notify)
        return;
    m_notify = on;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    settings.setValue(QLatin1String(notifyKey), on);
    Q_EMIT changed();
}
