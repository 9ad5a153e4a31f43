#pragma once

#include <QUrl>

// The service's web site, chosen once for the whole application.
namespace WebAddresses {

inline QUrl site() {
    return QUrl(QStringLiteral("https://kivu.app/"));
}
inline QUrl downloads() {
    return site().resolved(QUrl(QStringLiteral("/downloads/rfid-bridge")));
}

} // namespace WebAddresses
