/*
 * Each access opens its own short-lived QSettings on the same user-scope store. The two switches
 * are read from it once, at construction, and answered from members afterwards. Their setters
 * ignore an unchanged value, otherwise update the member, write it through and then emit
 * changed(), so a slot already reads the new value. The window geometry has no member and no
 * signal: it is read from the store each time.
 */
#include "Preferences.h"

#include <QSettings>

namespace {

const QString organization = QStringLiteral("Kivu");
const QString application = QStringLiteral("Kivu RFID Bridge");

const QString mainWindowGeometryKey = QStringLiteral("mainWindowGeometry");

} // namespace

Preferences::Preferences(QObject* parent)
    : QObject(parent) {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    m_notify = settings.value(QLatin1String(notifyKey), true).toBool();
    // No default is given here: a missing key yields an invalid QVariant, which leaves the
    // optional empty and keeps "not chosen yet" apart from false.
    const QVariant start = settings.value(QLatin1String(startWithDesktopKey));
    if (start.isValid())
        m_startWithDesktop = start.toBool();
}

QByteArray Preferences::mainWindowGeometry() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    return settings.value(mainWindowGeometryKey).toByteArray();
}

void Preferences::setMainWindowGeometry(const QByteArray& geometry) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    if (settings.value(mainWindowGeometryKey).toByteArray() != geometry)
        settings.setValue(mainWindowGeometryKey, geometry);
}

void Preferences::setNotifyWhenAttentionNeeded(bool on) {
    if (on == m_notify)
        return;
    m_notify = on;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    settings.setValue(QLatin1String(notifyKey), on);
    Q_EMIT changed();
}

void Preferences::setStartWithDesktop(bool on) {
    // An empty optional equals neither true nor false, so a first choice of false is still stored
    // and announced.
    if (m_startWithDesktop == on)
        return;
    m_startWithDesktop = on;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organization, application);
    settings.setValue(QLatin1String(startWithDesktopKey), on);
    Q_EMIT changed();
}
